// The adapter base and what every adapter of the Qt widget set shares: the
// conversions of texts, colours, fonts and cursors to Qt's, text positions,
// the palette of a control, and the dialog keys.
#include <QApplication>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCursor>
#include <QKeyEvent>
#include <QPalette>
#include <algorithm>

#include "QtWidgetSetInt.h"

namespace qt_internal {

String S(const QString& text) {
  QByteArray bytes = text.toUtf8();
  return String(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QColor ToQColor(TColor color) {
  TColor rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QFont ToQFont(const TFont& font) {
  QFont f(Q(font.Name()));
  bool fixed = font.Pitch() == fpFixed || font.Name().find("Courier") != String::npos;
  if (fixed) {
    f.setStyleHint(QFont::TypeWriter);
    f.setFamilies({Q(font.Name()), "DejaVu Sans Mono", "Monospace"});
  } else {
    f.setStyleHint(QFont::SansSerif);
    f.setFamilies({Q(font.Name()), "DejaVu Sans", "Sans Serif"});
  }
  // Heights from a resource are outside input: kept to what a screen shows.
  int height = std::clamp(font.Height(), -1000, 1000);
  f.setPixelSize(std::max(height < 0 ? -height : height * 4 / 5, 1));
  f.setBold(font.Style().Contains(fsBold));
  f.setItalic(font.Style().Contains(fsItalic));
  f.setUnderline(font.Style().Contains(fsUnderline));
  f.setStrikeOut(font.Style().Contains(fsStrikeOut));
  return f;
}

Qt::CursorShape ToQCursor(TCursor cursor) {
  switch (cursor) {
    case crArrow: return Qt::ArrowCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crSQLWait: return Qt::BusyCursor;
    case crAppStart: return Qt::BusyCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragMoveCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crNone: return Qt::BlankCursor;
    default: return Qt::ArrowCursor;
  }
}

int OurPosition(const QString& qtText, int qtPosition) {
  QString prefix = qtText.left(qtPosition);
  int breaks = static_cast<int>(prefix.count(QChar('\n')));
  int chars = static_cast<int>(prefix.toUcs4().size());
  return chars + breaks;
}

int QtPosition(const QString& qtText, int ourPosition) {
  int ours = 0;
  for (int i = 0; i < qtText.size(); ++i) {
    if (ours >= ourPosition) return i;
    QChar c = qtText[i];
    if (c.isHighSurrogate()) continue;  // counted with its low half
    ours += c == QChar('\n') ? 2 : 1;
  }
  return static_cast<int>(qtText.size());
}

QString ExpandTabs(const QString& text) {
  QString out;
  for (QChar c : text) {
    if (c == QChar('\t'))
      do out += QChar(' '); while (out.size() % 8 != 0);
    else
      out += c;
  }
  return out;
}

QWidget* ClientOf(const TControl* control) {
  TWSHandle* handle = HandleOf(control);
  return handle ? (handle->Client ? handle->Client.data() : handle->Widget.data()) : nullptr;
}

void SetColors(QWidget* widget, TControl& control, bool base, bool fills) {
  QPalette palette = widget->palette();
  QColor background = ToQColor(control.Color());
  QColor text = ToQColor(control.Font().Color());
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::ButtonText, text);
  if (base) {
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, text);
  }
  widget->setPalette(palette);
  widget->setAutoFillBackground(fills);
}

Word ToVirtualKey(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_F2: return VK_F2;
    default: return key >= 0x20 && key < 0x7F ? static_cast<Word>(key) : 0;
  }
}

bool HandleKey(TControl* control, QKeyEvent* key) {
  auto* windowed = dynamic_cast<TWinControl*>(control);
  if (!windowed || Dying(control)) return false;
  Word vk = ToVirtualKey(key->key());
  // Tab and the editing keys stay Qt's; Enter and Escape are dialog keys.
  if (vk != VK_RETURN && vk != VK_ESCAPE) return false;
  TShiftState shift;
  if (key->modifiers() & Qt::ShiftModifier) shift.Include(ssShift);
  if (key->modifiers() & Qt::ControlModifier) shift.Include(ssCtrl);
  bool used = false;
  Guard(control, [&] { used = windowed->WSKeyDown(vk, shift); });
  return used;
}

}  // namespace qt_internal

using namespace qt_internal;

QWidget* TQtAdapter::MakeWidget(TControl&, QWidget* parent, TWSHandle&) { return new QWidget(parent); }

void TQtAdapter::ApplyBounds(TControl& control, TWSHandle& h) {
  h.Widget->setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
}

void TQtAdapter::ApplyVisible(TControl& control, TWSHandle& h) { h.Widget->setVisible(control.Visible()); }

void TQtAdapter::ApplyColor(TControl& control, TWSHandle& h) { SetColors(h.Widget, control, false, false); }

void TQtAdapter::ApplyCursor(TControl& control, TWSHandle& h) {
  // A scrolling view shows its own cursor over its viewport.
  QWidget* target = h.Widget;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(h.Widget.data())) target = area->viewport();
  if (control.Cursor() == crDefault)
    target->unsetCursor();
  else
    target->setCursor(ToQCursor(control.Cursor()));
}

void TQtAdapter::Repaint(TControl& control, TWSHandle& h) {
  // A control repainted after every change of a long loop is painted at
  // most once a frame: each paint costs far more than the change itself,
  // and no eye sees more. A repaint within the frame becomes a paint when
  // the event loop runs again.
  if (WithinRepaintFrame(h)) {
    h.Widget->update();
    return;
  }
  // The text that waited goes to the window first, while the frame is over.
  if (h.TextPending) ApplyText(control, h);
  h.LastRepaint = std::chrono::steady_clock::now();
  if (auto* view = qobject_cast<QAbstractItemView*>(h.Widget.data()))
    view->viewport()->repaint();
  else
    h.Widget->repaint();
}

namespace qt_internal {

TQtAdapter& PlainAdapter() {
  static TQtAdapter adapter;
  return adapter;
}

}  // namespace qt_internal
