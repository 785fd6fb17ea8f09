// The Qt widget set: a Qt widget for each control, created when its form's
// window is, fed from the control's state, and reporting the user's actions
// back through the control's WS... entry points. Every call from Qt into
// control code is guarded: an exception goes to the application's handler,
// never through Qt's event loop. Texts become UTF-16 only here.
//
// Large views read their rows on demand: the list box and the string grid
// are shown through models over the controls' own stores, and changes to a
// grid's cells are gathered and passed on once per turn of the event loop.
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QAbstractScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextBlock>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>

#include "../CheckLst.h"
#include "../ComCtrls.h"
#include "../DialogSeam.h"
#include "../Dialogs.h"
#include "../ExtCtrls.h"
#include "../Forms.h"
#include "../Grids.h"
#include "../Menus.h"
#include "../Printers.h"
#include "../StdCtrls.h"
#include "../WidgetSetInt.h"
#include "MessageBoxSeam.h"
#include "Thread.h"
#include "WindowMessages.h"

// The window of a control.
struct TWSHandle {
  TControl* Control = nullptr;
  QPointer<QWidget> Widget;
  QPointer<QWidget> Client;  // where child controls go (a form's client area)
  QPointer<QMenuBar> MenuBar;
  bool Applying = false;  // the widget is being updated from the control
};

namespace {

QString Q(const String& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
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

// Runs a step of control code from a Qt callback; an exception goes to the
// application's handler.
template <class F>
void Guard(TObject* sender, F step) {
  try {
    step();
  } catch (...) {
    Application->HandleException(sender);
  }
}

bool Dying(const TControl* control) {
  return !control || control->ComponentState().Contains(csDestroying);
}

// Our text positions count characters with CR LF line breaks; Qt's plain
// text has one '\n' per break and counts UTF-16 units.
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

TWSHandle* HandleOf(const TControl* control) { return control ? control->WSHandle() : nullptr; }

QWidget* ClientOf(const TControl* control) {
  TWSHandle* handle = HandleOf(control);
  return handle ? (handle->Client ? handle->Client.data() : handle->Widget.data()) : nullptr;
}

// ---------------------------------------------------------------------------
// Widgets that need events of their own

// The window of a form.
class TFormWindow : public QWidget {
 public:
  explicit TFormWindow(TCustomForm* form) : FForm(form) { setAttribute(Qt::WA_DeleteOnClose, false); }
  TCustomForm* FForm;
  bool FUpdating = false;
  // Where the window was, and the size of its inside, before it was
  // maximised: what it goes back to when it is restored.
  QRect FNormal;

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // The size the window got on its way to the screen reaches the form.
    Report();
  }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (!Dying(FForm)) Guard(FForm, [&] { FForm->WSCloseRequested(); });
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::ActivationChange && !Dying(FForm) && isVisible()) {
      Guard(FForm, [&] {
        if (isActiveWindow())
          FForm->WSActivated();
        else
          FForm->WSDeactivated();
      });
    }
    QWidget::changeEvent(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    Report();
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    Report();
  }
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Report();
};

// A splitter bar that the user drags.
class TSplitterWidget : public QFrame {
 public:
  explicit TSplitterWidget(TSplitter* splitter) : FSplitter(splitter) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override { FStart = event->globalPosition().toPoint(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QPoint delta = event->globalPosition().toPoint() - FStart;
    bool vertical = FSplitter->Align() == alTop || FSplitter->Align() == alBottom;
    if (!Dying(FSplitter)) Guard(FSplitter, [&] { FSplitter->WSDragged(vertical ? delta.y() : delta.x()); });
  }

 private:
  TSplitter* FSplitter;
  QPoint FStart;
};

// The rows of a list box, read from its items.
class TListModel : public QAbstractListModel {
 public:
  explicit TListModel(TCustomListBox* box) : FBox(box), FRows(box->Count()) {}
  // The rows the view was last told of; between a control's change and
  // the model's begin/end pair the control's count runs ahead of it.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FRows; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= FBox->Count()) return {};
    if (role == Qt::DisplayRole) return Q(FBox->Items()[index.row()]);
    if (role == Qt::CheckStateRole)
      if (auto* check = dynamic_cast<TCheckListBox*>(FBox))
        return check->Checked(index.row()) ? Qt::Checked : Qt::Unchecked;
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    if (dynamic_cast<TCheckListBox*>(FBox)) f |= Qt::ItemIsUserCheckable;
    return f;
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    auto* check = dynamic_cast<TCheckListBox*>(FBox);
    if (role != Qt::CheckStateRole || !check || Dying(FBox)) return false;
    Guard(FBox, [&] { check->WSCheckToggled(index.row(), value.toInt() == Qt::Checked); });
    emit dataChanged(index, index);
    return true;
  }
  void Reset() {
    beginResetModel();
    FRows = FBox->Count();
    endResetModel();
  }
  // Rows [first, first + count) were inserted into / deleted from the
  // control; false when the model was out of step (the caller resets).
  bool Inserted(int first, int count) {
    if (first < 0 || first > FRows || FRows + count != FBox->Count()) return false;
    beginInsertRows(QModelIndex(), first, first + count - 1);
    FRows += count;
    endInsertRows();
    return true;
  }
  bool Deleted(int first, int count) {
    if (first < 0 || first + count > FRows || FRows - count != FBox->Count()) return false;
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    FRows -= count;
    endRemoveRows();
    return true;
  }
  void RowsChanged(int first, int count) {
    int last = std::min(first + count, FRows) - 1;
    if (first >= 0 && last >= first) emit dataChanged(index(first, 0), index(last, 0));
  }
 private:
  TCustomListBox* FBox;
  int FRows;
};

// A list-box row is one line: its line-break characters are drawn as
// spaces, not as breaks that would run into the rows below.
QString OneLine(QString text) {
  for (QChar& c : text)
    if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
        c == u'\v' || c == u'\f' || c == QChar(0x85))
      c = u' ';
  return text;
}

// Paints a list-box line with the box's tab stops.
class TTabDelegate : public QStyledItemDelegate {
 public:
  TTabDelegate(TCustomListBox* box, QObject* parent) : QStyledItemDelegate(parent), FBox(box) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QString text = OneLine(opt.text);
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
    textOption.setTabStopDistance(TabStop(opt.font));
    textOption.setWrapMode(QTextOption::NoWrap);
    painter->save();
    painter->setClipRect(opt.rect, Qt::IntersectClip);
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    painter->drawText(QRectF(rect), text, textOption);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(FBox->ItemHeight());
    QFontMetrics metrics(option.font);
    QString text = OneLine(index.data().toString());
    size.setWidth(std::max(size.width(), metrics.horizontalAdvance(ExpandTabs(text)) + 8));
    return size;
  }

 private:
  // The box's tab stops in pixels, measured again only when the font or the
  // tab width changes, not for every row painted.
  qreal TabStop(const QFont& font) const {
    if (FTabPixels < 0 || font != FTabFont || FBox->TabWidth() != FTabWidth) {
      FTabFont = font;
      FTabWidth = FBox->TabWidth();
      FTabPixels = FBox->TabStopPixels();
    }
    return FTabPixels;
  }
  TCustomListBox* FBox;
  mutable QFont FTabFont;
  mutable int FTabWidth = 0;
  mutable int FTabPixels = -1;
};

// The window of a list box. Every row has the box's item height, so a row's
// place is its number times that height: the view lays out, paints, hit-tests
// and scrolls by arithmetic and touches only the rows in sight. QListView's
// own layout, which places every row of the model again after each insert
// or removal, is never run; its selection and keyboard handling stay.
//
// Changes the program makes to the rows reach the screen once a frame: the
// scroll ranges, the scroll to the current row and the repaint of a run of
// changes happen together, at most every FrameInterval, so that a list fed
// line by line faster than a screen refreshes draws each frame once rather
// than each line. What the user does is drawn at once, by Qt.
class TListRowsView : public QListView {
 public:
  static constexpr int FrameInterval = 16;  // milliseconds

  explicit TListRowsView(TCustomListBox* box, QWidget* parent) : QListView(parent), FBox(box) {
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    FFrame.setSingleShot(true);
    connect(&FFrame, &QTimer::timeout, this, [this] { Frame(); });
  }
  // Hooks the model's row announcements up to the scroll ranges.
  void Watch(QAbstractItemModel* model) {
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { RequestFrame(false); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { updateGeometries(); });
  }
  // Asks for the next frame; with `scroll`, the frame brings the box's
  // current row into sight.
  void RequestFrame(bool scroll) {
    FScrollWanted = FScrollWanted || scroll;
    if (FFrame.isActive()) return;
    qint64 since = FLastFrame.isValid() ? FLastFrame.elapsed() : FrameInterval;
    FFrame.start(static_cast<int>(std::clamp<qint64>(FrameInterval - since, 0, FrameInterval)));
  }
  int RowHeight() const { return std::clamp(FBox->ItemHeight(), 1, 10000); }
  // The item height or the horizontal extent changed: ranges and rows now.
  void Relayout() {
    UpdateRanges();
    viewport()->update();
  }

  QRect visualRect(const QModelIndex& index) const override {
    if (!index.isValid() || index.row() >= RowCount()) return QRect();
    return QRect(-horizontalOffset(), RowTop(index.row()) - verticalOffset(), ContentWidth(), RowHeight());
  }
  QModelIndex indexAt(const QPoint& point) const override {
    int row = RowAt(point.y());
    if (row < 0 || row >= RowCount() || point.x() + horizontalOffset() >= ContentWidth()) return QModelIndex();
    return model()->index(row, 0, rootIndex());
  }
  void scrollTo(const QModelIndex& index, ScrollHint hint) override {
    if (!index.isValid() || index.row() >= RowCount()) return;
    UpdateRanges();
    int top = RowTop(index.row());
    int bottom = top + RowHeight();
    int height = viewport()->height();
    int value = verticalOffset();
    switch (hint) {
      case PositionAtTop: value = top; break;
      case PositionAtBottom: value = bottom - height; break;
      case PositionAtCenter: value = top - (height - RowHeight()) / 2; break;
      case EnsureVisible:
        if (top < value) value = top;
        else if (bottom > value + height) value = bottom - height;
        break;
    }
    verticalScrollBar()->setValue(value);
  }
  void doItemsLayout() override { QAbstractItemView::doItemsLayout(); }
  void reset() override {
    QListView::reset();
    updateGeometries();
  }

 protected:
  int horizontalOffset() const override { return horizontalScrollBar()->value(); }
  int verticalOffset() const override { return verticalScrollBar()->value(); }
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers) override {
    int count = RowCount();
    if (count == 0) return QModelIndex();
    QModelIndex current = currentIndex();
    if (!current.isValid()) return model()->index(0, 0, rootIndex());
    int row = current.row();
    int page = std::max(viewport()->height() / RowHeight() - 1, 1);
    switch (action) {
      case MoveUp:
      case MovePrevious: --row; break;
      case MoveDown:
      case MoveNext: ++row; break;
      case MovePageUp: row -= page; break;
      case MovePageDown: row += page; break;
      case MoveHome: row = 0; break;
      case MoveEnd: row = count - 1; break;
      default: break;
    }
    return model()->index(std::clamp(row, 0, count - 1), 0, rootIndex());
  }
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override {
    QRect area = rect.normalized();
    int first = std::max(RowAt(area.top()), 0);
    int last = std::min(RowAt(area.bottom()), RowCount() - 1);
    QItemSelection selection;
    if (first <= last && area.bottom() + verticalOffset() >= 0 && area.left() + horizontalOffset() < ContentWidth())
      selection.select(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
    selectionModel()->select(selection, command);
  }
  QRegion visualRegionForSelection(const QItemSelection& selection) const override {
    QRegion region;
    QRect sight = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
      if (range.parent() != rootIndex() || range.left() > 0) continue;
      QRect top = visualRect(model()->index(range.top(), 0, rootIndex()));
      QRect bottom = visualRect(model()->index(range.bottom(), 0, rootIndex()));
      region += top.united(bottom).intersected(sight);
    }
    return region;
  }
  void updateGeometries() override {
    UpdateRanges();
    QAbstractItemView::updateGeometries();
  }
  QSize viewportSizeHint() const override { return QSize(ContentWidth(), RowCount() * RowHeight()); }
  void rowsInserted(const QModelIndex& parent, int start, int end) override {
    QAbstractItemView::rowsInserted(parent, start, end);
    RequestFrame(false);
  }
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override {
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
  }
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
  }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractItemView::resizeEvent(event);
    UpdateRanges();
  }
  void scrollContentsBy(int dx, int dy) override { QAbstractItemView::scrollContentsBy(dx, dy); }
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base = option.state & ~(QStyle::State_Selected | QStyle::State_HasFocus);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    QRect dirty = event->rect();
    int first = std::max(RowAt(dirty.top()), 0);
    int last = std::min(RowAt(dirty.bottom()), RowCount() - 1);
    for (int row = first; row <= last; ++row) {
      QModelIndex index = model()->index(row, 0, rootIndex());
      option.rect = visualRect(index);
      option.state = base;
      if (selectionModel() && selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
      if (focused && index == current) option.state |= QStyle::State_HasFocus;
      itemDelegateForIndex(index)->paint(&painter, option, index);
    }
  }

 private:
  int RowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }
  // Row tops in content pixels, kept inside an int for any row count.
  int RowTop(int row) const {
    return static_cast<int>(std::min<long long>(static_cast<long long>(row) * RowHeight(), std::numeric_limits<int>::max() / 2));
  }
  int RowAt(int viewportY) const {
    long long y = static_cast<long long>(viewportY) + verticalOffset();
    return y < 0 ? -1 : static_cast<int>(std::min<long long>(y / RowHeight(), std::numeric_limits<int>::max()));
  }
  // The width the rows are drawn across: the box's horizontal extent when
  // it scrolls sideways, else the view's own width.
  int ContentWidth() const { return std::max(FBox->HorizontalExtent(), viewport()->width()); }
  void UpdateRanges() {
    int height = viewport()->height();
    int width = viewport()->width();
    verticalScrollBar()->setSingleStep(RowHeight());
    verticalScrollBar()->setPageStep(std::max(height, 1));
    verticalScrollBar()->setRange(0, std::max(RowTop(RowCount()) - height, 0));
    horizontalScrollBar()->setSingleStep(8);
    horizontalScrollBar()->setPageStep(std::max(width, 1));
    horizontalScrollBar()->setRange(0, std::max(FBox->HorizontalExtent() - width, 0));
  }
  void Frame() {
    FLastFrame.start();
    UpdateRanges();
    int current = FBox->ItemIndex();
    if (FScrollWanted && !Dying(FBox) && current >= 0 && current < RowCount())
      scrollTo(model()->index(current, 0, rootIndex()), EnsureVisible);
    FScrollWanted = false;
    viewport()->update();
  }

  TCustomListBox* FBox;
  QTimer FFrame;
  QElapsedTimer FLastFrame;
  bool FScrollWanted = false;
};

// The cells of a grid, read from its store.
class TGridModel : public QAbstractTableModel {
 public:
  explicit TGridModel(TCustomGrid* grid) : FGrid(grid) {}
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FRows; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FCols; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return Q(TGridAccess::CellText(*FGrid, index.column(), index.row()));
    if (role == Qt::BackgroundRole && (index.row() < FGrid->FixedRows() || index.column() < FGrid->FixedCols()))
      return ToQColor(clBtnFace);
    return {};
  }
  // Follows the grid: a new shape resets the view, new texts repaint it.
  void Sync() {
    FPending = false;
    // The view measures its length in int pixels: it shows at most as many
    // rows and columns as fit (the grid itself keeps all of them).
    int rowHeight = std::max(FGrid->DefaultRowHeight(), 1);
    int rows = std::min(FGrid->RowCount(), std::numeric_limits<int>::max() / (rowHeight + 1));
    int cols = std::min(FGrid->ColCount(), 100000);
    if (FRows != rows || FCols != cols) {
      beginResetModel();
      FRows = rows;
      FCols = cols;
      endResetModel();
    } else if (FRows > 0 && FCols > 0) {
      emit dataChanged(index(0, 0), index(FRows - 1, FCols - 1));
    }
  }
  bool FPending = false;

 private:
  TCustomGrid* FGrid;
  int FRows = 0;
  int FCols = 0;
};

// Events every control's widget reports.
class TEventFilter : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override;
};

TEventFilter* Filter() {
  static auto* filter = new TEventFilter;
  return filter;
}

TControl* ControlOf(QObject* object) {
  QVariant value = object->property("vclControl");
  return value.isValid() ? static_cast<TControl*>(value.value<void*>()) : nullptr;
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

void TFormWindow::keyPressEvent(QKeyEvent* event) {
  if (!HandleKey(FForm, event)) QWidget::keyPressEvent(event);
}

void TFormWindow::Report() {
  if (FUpdating || Dying(FForm) || !isVisible()) return;
  TWSHandle* handle = FForm->WSHandle();
  int menu = handle && handle->MenuBar && !handle->MenuBar->isHidden() ? handle->MenuBar->height() : 0;
  // The menu bar spans the window's width, whoever sized the window.
  if (menu > 0 && handle->MenuBar->width() != width()) handle->MenuBar->setGeometry(0, 0, width(), menu);
  if (handle && handle->Client) handle->Client->setGeometry(0, menu, width(), std::max(height() - menu, 0));
  Guard(FForm, [&] { FForm->WSMovedOrResized(x(), y(), width(), std::max(height() - menu, 0)); });
}

bool TEventFilter::eventFilter(QObject* object, QEvent* event) {
  // Most events concern no control code: the control is looked up (a
  // property lookup by name) only for the few that do.
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::KeyPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::ContextMenu: break;
    default: return false;
  }
  TControl* control = ControlOf(object);
  if (!control || Dying(control)) return false;
  switch (event->type()) {
    case QEvent::FocusIn:
      if (auto* windowed = dynamic_cast<TWinControl*>(control))
        Guard(control, [&] { windowed->WSFocused(); });
      return false;
    case QEvent::KeyPress:
      return HandleKey(control, static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonDblClick:
      Guard(control, [&] { control->WSDblClick(); });
      return false;
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      bool plain = dynamic_cast<TLabel*>(control) || dynamic_cast<TImage*>(control) ||
                   dynamic_cast<TCustomPanel*>(control) || dynamic_cast<TBevel*>(control);
      auto* widget = static_cast<QWidget*>(object);
      if (plain && mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint()))
        Guard(control, [&] { control->Click(); });
      return false;
    }
    case QEvent::ContextMenu:
      if (TPopupMenu* menu = control->PopupMenu()) {
        QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
        Guard(control, [&] {
          menu->SetPopupComponent(control);
          menu->Popup(at.x(), at.y());
        });
        return true;
      }
      return false;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Print jobs

class TQtPrintJob : public TPrintJob {
 public:
  explicit TQtPrintJob(const TPrintJobSettings& settings) : FPrinter(QPrinter::HighResolution) {
    FPrinter.setDocName(Q(settings.Title));
    if (!settings.OutputFile.empty()) {
      FPrinter.setOutputFormat(QPrinter::PdfFormat);
      FPrinter.setOutputFileName(Q(settings.OutputFile));
    } else if (!settings.PrinterName.empty()) {
      FPrinter.setPrinterName(Q(settings.PrinterName));
    }
    FPrinter.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    if (!FPainter.begin(&FPrinter))
      throw EInOutError("Cannot print to " +
                        (settings.OutputFile.empty() ? String("the printer") : settings.OutputFile));
    QFont font = ToQFont(settings.Font);
    // Points at the printer's resolution: the screen font's size on paper.
    font.setPointSizeF(std::max(std::abs(settings.Font.Height()) * 72.0 / ScreenPixelsPerInch, 6.0));
    FPainter.setFont(font);
    QFontMetrics metrics(FPainter.font(), &FPrinter);
    FLineHeight = metrics.lineSpacing();
    FAscent = metrics.ascent();
    FPageHeight = FPrinter.pageLayout().paintRectPixels(FPrinter.resolution()).height();
  }
  ~TQtPrintJob() override {
    if (FPainter.isActive()) {
      // A job dropped without Finish still ends its document cleanly.
      FPainter.end();
    }
  }
  void WriteLine(const String& line) override {
    if (FY + FLineHeight > FPageHeight && FY > 0) NewPage();
    FPainter.drawText(0, FY + FAscent, ExpandTabs(Q(line)));
    FY += FLineHeight;
  }
  void NewPage() override {
    if (!FPrinter.newPage()) throw EInOutError("The printer could not begin a new page");
    ++FPage;
    FY = 0;
  }
  int PageNumber() const override { return FPage; }
  void Finish() override {
    if (!FPainter.end()) throw EInOutError("The print job could not be completed");
  }

 private:
  QPrinter FPrinter;
  QPainter FPainter;
  int FLineHeight = 1;
  int FAscent = 0;
  int FPageHeight = 1;
  int FY = 0;
  int FPage = 1;
};

// ---------------------------------------------------------------------------
// The widget set

class TQtWidgetSet : public TWidgetSet {
 public:
  bool Active() const override { return true; }
  void CreateHandle(TControl& control) override;
  void DestroyHandle(TControl& control) override;
  void Changed(TControl& control, TWSChange change) override;
  void RowsChanged(TControl& control, TWSRowChange change, int first, int count) override;
  void SetFocus(TWinControl& control) override {
    if (TWSHandle* h = control.WSHandle(); h && h->Widget) h->Widget->setFocus(Qt::OtherFocusReason);
  }
  void SendKey(TWinControl& control, Word key, bool shift) override;
  void BringToFront(TCustomForm& form) override {
    if (TWSHandle* h = form.WSHandle(); h && h->Widget) {
      h->Widget->raise();
      h->Widget->activateWindow();
    }
  }
  void RunUntil(const std::function<bool()>& done) override;
  void WakeUp() override {
    if (auto* dispatcher = QAbstractEventDispatcher::instance(qApp->thread())) dispatcher->wakeUp();
  }
  void ProcessMessages() override {
    QCoreApplication::processEvents();
    if (IsMainThread()) CheckSynchronize(0);
  }
  int TextWidth(const TFont& font, const String& text) override {
    return QFontMetrics(ToQFont(font)).horizontalAdvance(Q(text));
  }
  int TextHeight(const TFont& font, const String&) override { return QFontMetrics(ToQFont(font)).height(); }
  void SetScreenCursor(TCursor cursor) override {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    if (cursor != crDefault) QApplication::setOverrideCursor(QCursor(ToQCursor(cursor)));
  }
  int ScreenWidth() override {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 1024;
  }
  int ScreenHeight() override {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 768;
  }
  String ClipboardText() override { return S(QGuiApplication::clipboard()->text()); }
  void SetClipboardText(const String& text) override { QGuiApplication::clipboard()->setText(Q(text)); }
  void MenuChanged(TMenu& menu) override;
  void Popup(TPopupMenu& menu, int x, int y) override;
  bool ExecuteDialog(TCommonDialog& dialog) override;
  int ShowMessageBox(const TMessageBoxRequest& box) override;
  void Beep(UINT) override { QApplication::beep(); }
  std::unique_ptr<TPrintJob> StartPrintJob(const TPrintJobSettings& settings) override {
    return std::make_unique<TQtPrintJob>(settings);
  }
  std::vector<String> PrinterNames() override {
    std::vector<String> names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(S(name));
    return names;
  }

 private:
  QWidget* MakeWidget(TControl& control, QWidget* parent, TWSHandle& handle);
  void Connect(TControl& control, TWSHandle& handle);
  void ApplyAll(TControl& control);
  void ApplyBounds(TControl& control, TWSHandle& h);
  void ApplyVisible(TControl& control, TWSHandle& h);
  void ApplyText(TControl& control, TWSHandle& h);
  void ApplyColor(TControl& control, TWSHandle& h);
  void ApplyStyle(TControl& control, TWSHandle& h);
  void ApplyContents(TControl& control, TWSHandle& h);
  void ApplySelection(TControl& control, TWSHandle& h);
  void ApplyListCurrent(TCustomListBox& list, TWSHandle& h);
  void ApplyTabOrder(TControl& control, TWSHandle& h);
  void ApplyMenu(TControl& control, TWSHandle& h);
  void Maximise(TCustomForm& form, TWSHandle& h);
  void Restore(TCustomForm& form, TWSHandle& h);
  void ApplyCursor(TControl& control, TWSHandle& h);
  void FillMenu(QMenu* target, TMenuItem* item);
};

TQtWidgetSet& QtWidgetSet() {
  static auto* widgetSet = new TQtWidgetSet;
  return *widgetSet;
}

QWidget* TQtWidgetSet::MakeWidget(TControl& control, QWidget* parent, TWSHandle& handle) {
  if (auto* form = dynamic_cast<TCustomForm*>(&control)) {
    auto* window = new TFormWindow(form);
    window->setWindowFlag(Qt::Window);
    handle.Client = new QWidget(window);
    return window;
  }
  if (dynamic_cast<TLabel*>(&control)) return new QLabel(parent);
  if (auto* button = dynamic_cast<TButton*>(&control)) {
    auto* w = new QPushButton(parent);
    w->setAutoDefault(false);
    QObject::connect(w, &QPushButton::clicked, [button] {
      if (!Dying(button)) Guard(button, [&] { button->Click(); });
    });
    return w;
  }
  if (auto* box = dynamic_cast<TCheckBox*>(&control)) {
    auto* w = new QCheckBox(parent);
    QObject::connect(w, &QCheckBox::toggled, [box, &handle](bool on) {
      if (!Dying(box) && !handle.Applying) Guard(box, [&] { box->WSToggled(on); });
    });
    return w;
  }
  if (auto* radio = dynamic_cast<TRadioButton*>(&control)) {
    auto* w = new QRadioButton(parent);
    w->setAutoExclusive(false);
    QObject::connect(w, &QRadioButton::toggled, [radio, &handle](bool on) {
      if (!Dying(radio) && !handle.Applying) Guard(radio, [&] { radio->WSToggled(on); });
    });
    return w;
  }
  if (dynamic_cast<TCustomGroupBox*>(&control)) return new QGroupBox(parent);
  if (dynamic_cast<TCustomPanel*>(&control) || dynamic_cast<TBevel*>(&control) ||
      dynamic_cast<TToolBar*>(&control))
    return new QFrame(parent);
  if (auto* splitter = dynamic_cast<TSplitter*>(&control)) return new TSplitterWidget(splitter);
  if (dynamic_cast<TImage*>(&control)) return new QLabel(parent);
  if (auto* tool = dynamic_cast<TToolButton*>(&control)) {
    auto* w = new QToolButton(parent);
    w->setAutoRaise(true);
    QObject::connect(w, &QToolButton::clicked, [tool] {
      if (!Dying(tool)) Guard(tool, [&] { tool->Click(); });
    });
    return w;
  }
  if (auto* memo = dynamic_cast<TCustomMemo*>(&control)) {
    auto* w = new QPlainTextEdit(parent);
    QObject::connect(w, &QPlainTextEdit::textChanged, [memo, w, &handle] {
      if (handle.Applying || Dying(memo)) return;
      Guard(memo, [&] { memo->WSTextEdited(S(w->toPlainText())); });
    });
    QObject::connect(w, &QPlainTextEdit::selectionChanged, [memo, w, &handle] {
      if (handle.Applying || Dying(memo)) return;
      QTextCursor cursor = w->textCursor();
      QString text = w->toPlainText();
      int start = OurPosition(text, cursor.selectionStart());
      int end = OurPosition(text, cursor.selectionEnd());
      memo->WSSelectionChanged(start, end - start);
    });
    return w;
  }
  if (auto* edit = dynamic_cast<TCustomEdit*>(&control)) {
    auto* w = new QLineEdit(parent);
    QObject::connect(w, &QLineEdit::textEdited, [edit](const QString& text) {
      if (!Dying(edit)) Guard(edit, [&] { edit->WSTextEdited(S(text)); });
    });
    QObject::connect(w, &QLineEdit::selectionChanged, [edit, w, &handle] {
      if (handle.Applying || Dying(edit)) return;
      int start = w->hasSelectedText() ? w->selectionStart() : w->cursorPosition();
      edit->WSSelectionChanged(OurPosition(w->text(), start),
                               static_cast<int>(w->selectedText().toUcs4().size()));
    });
    return w;
  }
  if (auto* combo = dynamic_cast<TCustomComboBox*>(&control)) {
    auto* w = new QComboBox(parent);
    QObject::connect(w, &QComboBox::activated, [combo](int index) {
      if (!Dying(combo)) Guard(combo, [&] { combo->WSItemSelected(index); });
    });
    QObject::connect(w, &QComboBox::editTextChanged, [combo, &handle](const QString& text) {
      if (!handle.Applying && !Dying(combo)) Guard(combo, [&] { combo->WSTextEdited(S(text)); });
    });
    return w;
  }
  if (auto* list = dynamic_cast<TCustomListBox*>(&control)) {
    auto* w = new TListRowsView(list, parent);
    auto* model = new TListModel(list);
    model->setParent(w);
    w->setModel(model);
    w->Watch(model);
    w->setItemDelegate(new TTabDelegate(list, w));  // freed with its view
    w->setProperty("vclModel", QVariant::fromValue<void*>(model));
    QObject::connect(w->selectionModel(), &QItemSelectionModel::selectionChanged, [list, w, &handle] {
      if (handle.Applying || Dying(list)) return;
      std::vector<int> rows;
      for (const QModelIndex& index : w->selectionModel()->selectedIndexes()) rows.push_back(index.row());
      std::sort(rows.begin(), rows.end());
      Guard(list, [&] { list->WSSelectionChanged(rows, w->currentIndex().isValid() ? w->currentIndex().row() : -1); });
    });
    return w;
  }
  if (auto* grid = dynamic_cast<TCustomGrid*>(&control)) {
    auto* w = new QTableView(parent);
    auto* model = new TGridModel(grid);
    model->setParent(w);
    model->Sync();
    w->setModel(model);
    w->horizontalHeader()->hide();
    w->verticalHeader()->hide();
    w->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    w->verticalHeader()->setMinimumSectionSize(1);
    w->horizontalHeader()->setMinimumSectionSize(1);
    w->setProperty("vclModel", QVariant::fromValue<void*>(model));
    QObject::connect(w->selectionModel(), &QItemSelectionModel::currentChanged,
                     [grid, &handle](const QModelIndex& current) {
                       if (!handle.Applying && !Dying(grid))
                         Guard(grid, [&] { grid->WSCellSelected(current.column(), current.row()); });
                     });
    return w;
  }
  return new QWidget(parent);
}

void TQtWidgetSet::CreateHandle(TControl& control) {
  QWidget* parent = control.Parent() ? ClientOf(control.Parent()) : nullptr;
  auto* handle = new TWSHandle;
  handle->Control = &control;
  QWidget* widget = MakeWidget(control, parent, *handle);
  handle->Widget = widget;
  widget->setProperty("vclControl", QVariant::fromValue<void*>(&control));
  widget->installEventFilter(Filter());
  // Mouse events of a scrolling view (memo, list, grid) reach its viewport.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
    area->viewport()->setProperty("vclControl", QVariant::fromValue<void*>(&control));
    area->viewport()->installEventFilter(Filter());
  }
  control.SetWSHandle(handle);
  ApplyAll(control);
}

void TQtWidgetSet::DestroyHandle(TControl& control) {
  TWSHandle* handle = control.WSHandle();
  control.SetWSHandle(nullptr);
  if (!handle) return;
  if (QWidget* widget = handle->Widget) {
    widget->setProperty("vclControl", QVariant());
    widget->removeEventFilter(Filter());
    widget->blockSignals(true);
    for (QObject* child : widget->findChildren<QObject*>()) child->blockSignals(true);
    widget->hide();
    delete widget;
  }
  delete handle;
}

void TQtWidgetSet::ApplyAll(TControl& control) {
  TWSHandle& h = *control.WSHandle();
  h.Applying = true;
  ApplyStyle(control, h);
  ApplyText(control, h);
  ApplyColor(control, h);
  h.Widget->setFont(ToQFont(control.Font()));
  h.Widget->setToolTip(control.ShowHint() ? Q(control.Hint()) : QString());
  ApplyCursor(control, h);
  h.Widget->setEnabled(control.Enabled());
  ApplyContents(control, h);
  ApplySelection(control, h);
  ApplyBounds(control, h);
  if (dynamic_cast<TWinControl*>(&control) && !dynamic_cast<TCustomForm*>(&control)) {
    auto& windowed = static_cast<TWinControl&>(control);
    h.Widget->setFocusPolicy(windowed.TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
  } else if (!dynamic_cast<TCustomForm*>(&control)) {
    h.Widget->setFocusPolicy(Qt::NoFocus);
  }
  h.Applying = false;
  if (!dynamic_cast<TCustomForm*>(&control)) ApplyVisible(control, h);
}

void TQtWidgetSet::Changed(TControl& control, TWSChange change) {
  TWSHandle* handle = control.WSHandle();
  if (!handle || !handle->Widget) return;
  TWSHandle& h = *handle;
  h.Applying = true;
  switch (change) {
    case wcBounds: ApplyBounds(control, h); break;
    case wcVisible: h.Applying = false; ApplyVisible(control, h); break;
    case wcEnabled: h.Widget->setEnabled(control.Enabled()); break;
    case wcText: ApplyText(control, h); break;
    case wcColor: ApplyColor(control, h); break;
    case wcFont: h.Widget->setFont(ToQFont(control.Font())); ApplyColor(control, h); break;
    case wcHint: h.Widget->setToolTip(control.ShowHint() ? Q(control.Hint()) : QString()); break;
    case wcCursor: ApplyCursor(control, h); break;
    case wcTabOrder: ApplyTabOrder(control, h); break;
    case wcContents: ApplyContents(control, h); break;
    case wcSelection: ApplySelection(control, h); break;
    case wcStyle: ApplyStyle(control, h); break;
    case wcMenu: ApplyMenu(control, h); break;
    case wcRepaint:
      if (auto* view = qobject_cast<QAbstractItemView*>(h.Widget.data())) {
        if (auto* grid = dynamic_cast<TCustomGrid*>(&control)) {
          auto* model = static_cast<TGridModel*>(h.Widget->property("vclModel").value<void*>());
          model->Sync();
          (void)grid;
        }
        view->viewport()->repaint();
      } else {
        h.Widget->repaint();
      }
      break;
  }
  h.Applying = false;
}

void TQtWidgetSet::RowsChanged(TControl& control, TWSRowChange change, int first, int count) {
  TWSHandle* handle = control.WSHandle();
  auto* list = dynamic_cast<TCustomListBox*>(&control);
  if (!handle || !handle->Widget || !list) {
    Changed(control, change == rcSelection ? wcSelection : wcContents);
    return;
  }
  TWSHandle& h = *handle;
  auto* v = static_cast<QListView*>(h.Widget.data());
  auto* model = static_cast<TListModel*>(static_cast<TListRowsView*>(h.Widget.data())->model());
  bool was = h.Applying;
  h.Applying = true;
  QItemSelectionModel* selection = v->selectionModel();
  // The view answers each selection signal by measuring the rows it names,
  // which lays out the whole list first: told nothing, it repaints once.
  QSignalBlocker quiet(selection);
  auto syncRows = [&](int from, int to) {
    for (int i = std::max(from, 0); i <= std::min(to, list->Count() - 1); ++i) {
      QModelIndex row = model->index(i, 0);
      if (list->Selected(i) != selection->isSelected(row))
        selection->select(row, list->Selected(i) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    }
  };
  bool inStep = true;
  switch (change) {
    case rcInserted: inStep = model->Inserted(first, count); break;
    case rcDeleted:
      inStep = model->Deleted(first, count);
      // A view with single selection selects the neighbour it makes current
      // when the current row goes.
      if (inStep) syncRows(first - 1, first);
      break;
    case rcSelection:
      syncRows(first, first + count - 1);
      model->RowsChanged(first, count);  // check marks
      break;
  }
  h.Applying = was;
  if (!inStep) {
    Changed(control, wcContents);
    return;
  }
  // Qt moves the current row with inserts and deletes on its own, but picks
  // a neighbour for a deleted current row: the control's word stands.
  h.Applying = true;
  ApplyListCurrent(*list, h);
  h.Applying = was;
  static_cast<TListRowsView*>(v)->RequestFrame(false);
}

void TQtWidgetSet::ApplyListCurrent(TCustomListBox& list, TWSHandle& h) {
  auto* v = static_cast<TListRowsView*>(h.Widget.data());
  auto* model = static_cast<TListModel*>(static_cast<TListRowsView*>(h.Widget.data())->model());
  QModelIndex current = list.ItemIndex() >= 0 ? model->index(list.ItemIndex(), 0) : QModelIndex();
  if (v->selectionModel()->currentIndex() != current) {
    // The view reads its current row from the selection model; the next
    // frame draws it.
    QSignalBlocker quiet(v->selectionModel());
    v->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  }
  // One scroll for a burst of changes, in the next frame.
  v->RequestFrame(current.isValid());
}

void TQtWidgetSet::ApplyCursor(TControl& control, TWSHandle& h) {
  // A scrolling view shows its own cursor over its viewport.
  QWidget* target = h.Widget;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(h.Widget.data())) target = area->viewport();
  if (control.Cursor() == crDefault) {
    if (!dynamic_cast<TSplitter*>(&control)) target->unsetCursor();
  } else {
    target->setCursor(ToQCursor(control.Cursor()));
  }
}

void TQtWidgetSet::ApplyBounds(TControl& control, TWSHandle& h) {
  if (auto* form = dynamic_cast<TCustomForm*>(&control)) {
    auto* window = static_cast<TFormWindow*>(h.Widget.data());
    window->FUpdating = true;
    int menu = h.MenuBar && !h.MenuBar->isHidden() ? h.MenuBar->sizeHint().height() : 0;
    if (h.MenuBar) h.MenuBar->setGeometry(0, 0, form->ClientWidth(), menu);
    if (form->WindowState() != wsMaximized) {
      window->move(form->Left(), form->Top());
      window->resize(form->ClientWidth(), form->ClientHeight() + menu);
      if (form->BorderStyle() != bsSizeable && form->BorderStyle() != bsSizeToolWin)
        window->setFixedSize(form->ClientWidth(), form->ClientHeight() + menu);
      else
        window->setMinimumSize(0, 0), window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (h.Client) h.Client->setGeometry(0, menu, window->width(), std::max(window->height() - menu, 0));
    window->FUpdating = false;
    return;
  }
  h.Widget->setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
}

// A maximised window takes the work area of its screen itself before it
// asks for the maximised state: with no window manager to act on that state
// (a bare X server, the offscreen platform) the window would otherwise keep
// its designed size; a window manager that maximises it sizes it again. The
// form hears the size from the window's resize, and its controls follow.
void TQtWidgetSet::Maximise(TCustomForm& form, TWSHandle& h) {
  auto* window = static_cast<TFormWindow*>(h.Widget.data());
  if (!window->isMaximized()) {
    int menu = h.MenuBar && !h.MenuBar->isHidden() ? h.MenuBar->sizeHint().height() : 0;
    window->FNormal = QRect(form.Left(), form.Top(), form.ClientWidth(), form.ClientHeight() + menu);
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) window->setGeometry(screen->availableGeometry());
  }
  window->showMaximized();
}

// Back from maximised: the window returns to where it was before, whether
// or not a window manager remembered it.
void TQtWidgetSet::Restore(TCustomForm&, TWSHandle& h) {
  auto* window = static_cast<TFormWindow*>(h.Widget.data());
  window->showNormal();
  if (window->FNormal.isValid()) window->setGeometry(window->FNormal);
}

void TQtWidgetSet::ApplyVisible(TControl& control, TWSHandle& h) {
  auto* form = dynamic_cast<TCustomForm*>(&control);
  if (!form) {
    h.Widget->setVisible(control.Visible());
    return;
  }
  if (!form->Visible()) {
    h.Widget->hide();
    return;
  }
  h.Widget->setWindowModality(form->Modal() ? Qt::ApplicationModal : Qt::NonModal);
  ApplyBounds(control, h);
  if (form->WindowState() == wsMaximized)
    Maximise(*form, h);
  else if (form->WindowState() == wsMinimized)
    h.Widget->showMinimized();
  else
    h.Widget->show();
}

void TQtWidgetSet::ApplyText(TControl& control, TWSHandle& h) {
  QWidget* w = h.Widget;
  if (dynamic_cast<TCustomForm*>(&control)) {
    w->setWindowTitle(Q(control.Caption()));
  } else if (auto* label = dynamic_cast<TLabel*>(&control)) {
    static_cast<QLabel*>(w)->setText(Q(label->DisplayText()));
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    if (!dynamic_cast<TToolButton*>(&control) || static_cast<TToolBar*>(control.Parent())->ShowCaptions())
      button->setText(Q(control.Caption()));
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    group->setTitle(Q(StripHotkey(control.Caption())));
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
    auto* m = static_cast<TCustomMemo*>(&control);
    QStringList lines;
    for (const String& line : m->LinesStrings()) lines << Q(line);
    QString text = lines.join('\n');
    if (memo->toPlainText() != text) memo->setPlainText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    if (S(edit->text()) != control.Text()) edit->setText(Q(control.Text()));
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    if (combo->isEditable()) combo->setEditText(Q(control.Text()));
  } else if (auto* frame = dynamic_cast<TCustomPanel*>(&control)) {
    (void)frame;  // a panel's caption is painted by nobody here: panels of the Parts carry none
  }
}

void TQtWidgetSet::ApplyColor(TControl& control, TWSHandle& h) {
  QWidget* w = h.Widget;
  if (dynamic_cast<TCustomForm*>(&control)) w = h.Client;
  if (!w) return;
  QPalette palette = w->palette();
  QColor background = ToQColor(control.Color());
  QColor text = ToQColor(control.Font().Color());
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::ButtonText, text);
  if (dynamic_cast<TCustomEdit*>(&control) || dynamic_cast<TCustomListBox*>(&control) ||
      dynamic_cast<TCustomComboBox*>(&control) || dynamic_cast<TCustomGrid*>(&control)) {
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, text);
  }
  w->setPalette(palette);
  bool paints = dynamic_cast<TCustomForm*>(&control) || dynamic_cast<TCustomPanel*>(&control) ||
                dynamic_cast<TToolBar*>(&control) || dynamic_cast<TCustomGroupBox*>(&control) ||
                (dynamic_cast<TLabel*>(&control) && !static_cast<TLabel&>(control).Transparent());
  w->setAutoFillBackground(paints);
}

void TQtWidgetSet::ApplyStyle(TControl& control, TWSHandle& h) {
  QWidget* w = h.Widget;
  if (auto* form = dynamic_cast<TCustomForm*>(&control)) {
    Qt::WindowFlags flags = Qt::Window;
    switch (form->BorderStyle()) {
      case bsNone: flags |= Qt::FramelessWindowHint; break;
      case bsDialog: flags = Qt::Dialog; break;
      case bsToolWindow:
      case bsSizeToolWin: flags = Qt::Tool; break;
      default: break;
    }
    if (form->BorderIcons().Empty()) flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (form->FormStyle() == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
    if (w->windowFlags() != flags) {
      bool visible = w->isVisible();
      w->setWindowFlags(flags);
      if (visible) {
        h.Applying = false;
        ApplyVisible(control, h);
      }
    }
    if (w->isVisible()) {
      bool maximized = form->WindowState() == wsMaximized;
      if (maximized && !w->isMaximized())
        Maximise(*form, h);
      else if (!maximized && w->isMaximized())
        Restore(*form, h);
    }
    return;
  }
  if (auto* label = dynamic_cast<TLabel*>(&control)) {
    auto* l = static_cast<QLabel*>(w);
    Qt::Alignment align = label->Alignment() == taCenter ? Qt::AlignHCenter
                          : label->Alignment() == taRightJustify ? Qt::AlignRight
                                                                 : Qt::AlignLeft;
    align |= label->Layout() == tlCenter ? Qt::AlignVCenter : label->Layout() == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
    l->setAlignment(align);
    l->setWordWrap(label->WordWrap());
    l->setTextFormat(Qt::PlainText);
  } else if (auto* button = dynamic_cast<TButton*>(&control)) {
    static_cast<QPushButton*>(w)->setDefault(button->Default());
  } else if (auto* edit = dynamic_cast<TCustomMemo*>(&control)) {
    auto* m = static_cast<QPlainTextEdit*>(w);
    m->setReadOnly(edit->ReadOnly());
    m->setLineWrapMode(edit->WordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    auto policy = [](bool on) { return on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff; };
    m->setHorizontalScrollBarPolicy(policy(edit->ScrollBars() == ssHorizontal || edit->ScrollBars() == ssBoth));
    m->setVerticalScrollBarPolicy(policy(edit->ScrollBars() == ssVertical || edit->ScrollBars() == ssBoth));
    m->setFrameShape(edit->BorderStyle() == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
  } else if (auto* edit = dynamic_cast<TCustomEdit*>(&control)) {
    auto* e = static_cast<QLineEdit*>(w);
    e->setReadOnly(edit->ReadOnly());
    e->setEchoMode(edit->PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
    e->setFrame(edit->BorderStyle() != bsNone);
    if (edit->MaxLength() > 0) e->setMaxLength(edit->MaxLength());
  } else if (auto* combo = dynamic_cast<TCustomComboBox*>(&control)) {
    static_cast<QComboBox*>(w)->setEditable(combo->Style() == csDropDown || combo->Style() == csSimple);
    static_cast<QComboBox*>(w)->setMaxVisibleItems(std::max(combo->DropDownCount(), 1));
  } else if (auto* list = dynamic_cast<TCustomListBox*>(&control)) {
    auto* v = static_cast<QListView*>(w);
    v->setSelectionMode(!list->MultiSelect()       ? QAbstractItemView::SingleSelection
                        : list->ExtendedSelect() ? QAbstractItemView::ExtendedSelection
                                                 : QAbstractItemView::MultiSelection);
    v->setHorizontalScrollBarPolicy(list->HorizontalExtent() > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    static_cast<TListRowsView*>(v)->Relayout();
  } else if (auto* grid = dynamic_cast<TCustomGrid*>(&control)) {
    auto* v = static_cast<QTableView*>(w);
    auto* model = static_cast<TGridModel*>(w->property("vclModel").value<void*>());
    model->Sync();
    v->verticalHeader()->setDefaultSectionSize(std::clamp(grid->DefaultRowHeight(), 1, 10000));
    for (int c = 0; c < model->columnCount(QModelIndex()); ++c)
      v->setColumnWidth(c, std::clamp(grid->ColWidths(c), 0, 100000));
    v->setShowGrid(grid->Options().Contains(goVertLine) || grid->Options().Contains(goHorzLine));
    v->setSelectionBehavior(grid->Options().Contains(goRowSelect) ? QAbstractItemView::SelectRows
                                                                   : QAbstractItemView::SelectItems);
    v->setSelectionMode(grid->Options().Contains(goRangeSelect) ? QAbstractItemView::ContiguousSelection
                                                                 : QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->horizontalHeader()->setSectionResizeMode(grid->Options().Contains(goColSizing) ? QHeaderView::Interactive
                                                                                       : QHeaderView::Fixed);
  } else if (auto* panel = dynamic_cast<TCustomPanel*>(&control)) {
    auto* f = static_cast<QFrame*>(w);
    f->setFrameShape(panel->BevelOuter() == bvNone && panel->BorderStyle() == bsNone ? QFrame::NoFrame
                                                                                     : QFrame::Panel);
    f->setFrameShadow(panel->BevelOuter() == bvLowered ? QFrame::Sunken : QFrame::Raised);
    f->setLineWidth(panel->BevelWidth());
  } else if (auto* bevel = dynamic_cast<TBevel*>(&control)) {
    auto* f = static_cast<QFrame*>(w);
    switch (bevel->Shape()) {
      case bsTopLine:
      case bsBottomLine: f->setFrameShape(QFrame::HLine); break;
      case bsLeftLine:
      case bsRightLine: f->setFrameShape(QFrame::VLine); break;
      case bsSpacer: f->setFrameShape(QFrame::NoFrame); break;
      default: f->setFrameShape(QFrame::Box); break;
    }
    f->setFrameShadow(bevel->Style() == bsLowered ? QFrame::Sunken : QFrame::Raised);
  } else if (auto* bar = dynamic_cast<TToolBar*>(&control)) {
    auto* f = static_cast<QFrame*>(w);
    f->setFrameShape(bar->EdgeBorders().Empty() ? QFrame::NoFrame : QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Raised);
  } else if (auto* splitter = dynamic_cast<TSplitter*>(&control)) {
    auto* f = static_cast<QFrame*>(w);
    f->setFrameShape(splitter->Beveled() ? QFrame::Panel : QFrame::NoFrame);
    f->setFrameShadow(QFrame::Raised);
    w->setCursor(splitter->Align() == alTop || splitter->Align() == alBottom ? Qt::SplitVCursor : Qt::SplitHCursor);
  } else if (auto* tool = dynamic_cast<TToolButton*>(&control)) {
    auto* b = static_cast<QToolButton*>(w);
    b->setCheckable(tool->Style() == tbsCheck);
    b->setEnabled(!tool->IsSeparator() && tool->Enabled());
    if (tool->IsSeparator()) b->setAutoRaise(true), b->setIcon(QIcon());
  } else if (auto* image = dynamic_cast<TImage*>(&control)) {
    auto* l = static_cast<QLabel*>(w);
    l->setScaledContents(image->Stretch());
    l->setAlignment(image->Center() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
  }
}

QIcon ToolIcon(TToolButton& tool) {
  TToolBar* bar = tool.ToolBar();
  TCustomImageList* images = bar ? bar->Images() : nullptr;
  int index = tool.ImageIndex();
  if (images && index >= 0) {
    QPixmap pixmap;
    if (index < images->Count() && pixmap.loadFromData(images->Image(index).data(), static_cast<uint>(images->Image(index).size())))
      return QIcon(pixmap);
    if (!images->Bitmap().empty() &&
        pixmap.loadFromData(images->Bitmap().data(), static_cast<uint>(images->Bitmap().size())) &&
        (index + 1) * images->Width() <= pixmap.width())
      return QIcon(pixmap.copy(index * images->Width(), 0, images->Width(), images->Height()));
  }
  if (index < 0) return QIcon();
  // No picture: the first letter of the hint on a plain tile.
  QPixmap tile(16, 16);
  tile.fill(Qt::transparent);
  QPainter painter(&tile);
  painter.setPen(QColor(60, 60, 60));
  painter.drawRect(1, 1, 13, 13);
  QString letter = Q(tool.Hint()).left(1).toUpper();
  painter.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, letter.isEmpty() ? QString::number(index) : letter);
  return QIcon(tile);
}

void TQtWidgetSet::ApplyContents(TControl& control, TWSHandle& h) {
  QWidget* w = h.Widget;
  if (auto* combo = dynamic_cast<TCustomComboBox*>(&control)) {
    auto* c = static_cast<QComboBox*>(w);
    c->clear();
    for (const String& item : combo->ItemsStrings()) c->addItem(Q(item));
    ApplySelection(control, h);
  } else if (dynamic_cast<TCustomListBox*>(&control)) {
    static_cast<TListModel*>(w->property("vclModel").value<void*>())->Reset();
    ApplySelection(control, h);
  } else if (dynamic_cast<TCustomGrid*>(&control)) {
    auto* model = static_cast<TGridModel*>(w->property("vclModel").value<void*>());
    if (!model->FPending) {
      // Gathered: a fill of many cells repaints once.
      model->FPending = true;
      QPointer<QWidget> guard(w);
      QTimer::singleShot(0, w, [model, guard] {
        if (guard) model->Sync();
      });
    }
  } else if (auto* tool = dynamic_cast<TToolButton*>(&control)) {
    static_cast<QToolButton*>(w)->setIcon(ToolIcon(*tool));
    static_cast<QToolButton*>(w)->setIconSize(QSize(16, 16));
  } else if (auto* bar = dynamic_cast<TToolBar*>(&control)) {
    for (int i = 0; i < bar->ButtonCount(); ++i)
      if (TWSHandle* bh = HandleOf(bar->Buttons(i)); bh && bh->Widget)
        static_cast<QToolButton*>(bh->Widget.data())->setIcon(ToolIcon(*bar->Buttons(i)));
  } else if (auto* group = dynamic_cast<TCustomRadioGroup*>(&control)) {
    // One radio button a line for each item, in Columns columns.
    for (QRadioButton* old : w->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
      if (old->property("vclItem").isValid()) delete old;
    int count = group->Items().Count();
    int columns = std::max(group->Columns(), 1);
    int perColumn = (count + columns - 1) / std::max(columns, 1);
    int width = std::max(group->Width() - 16, 1) / columns;
    int height = perColumn > 0 ? std::max((group->Height() - 20) / perColumn, 1) : 1;
    for (int i = 0; i < count; ++i) {
      auto* radio = new QRadioButton(Q(StripHotkey(group->Items()[i])), w);
      radio->setProperty("vclItem", i);
      radio->setAutoExclusive(false);
      radio->setGeometry(8 + (i / std::max(perColumn, 1)) * width, 16 + (i % std::max(perColumn, 1)) * height,
                         width, height);
      radio->setChecked(i == group->ItemIndex());
      QObject::connect(radio, &QRadioButton::clicked, [group, i, &h] {
        if (!h.Applying && !Dying(group)) Guard(group, [&] { group->WSItemChosen(i); });
      });
      radio->show();
    }
  } else if (auto* image = dynamic_cast<TImage*>(&control)) {
    QPixmap pixmap;
    const TBytes& data = image->Picture().Data();
    if (!data.empty()) pixmap.loadFromData(data.data(), static_cast<uint>(data.size()));
    static_cast<QLabel*>(w)->setPixmap(pixmap);
  }
}

void TQtWidgetSet::ApplySelection(TControl& control, TWSHandle& h) {
  QWidget* w = h.Widget;
  bool was = h.Applying;
  h.Applying = true;
  if (auto* combo = dynamic_cast<TCustomComboBox*>(&control)) {
    auto* c = static_cast<QComboBox*>(w);
    c->setCurrentIndex(combo->ItemIndex());
    if (c->isEditable()) c->setEditText(Q(combo->Text()));
  } else if (auto* group = dynamic_cast<TCustomRadioGroup*>(&control)) {
    for (QRadioButton* radio : w->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
      if (radio->property("vclItem").isValid()) radio->setChecked(radio->property("vclItem").toInt() == group->ItemIndex());
  } else if (auto* check = dynamic_cast<TCheckBox*>(&control)) {
    static_cast<QCheckBox*>(w)->setChecked(check->Checked());
  } else if (auto* radio = dynamic_cast<TRadioButton*>(&control)) {
    static_cast<QRadioButton*>(w)->setChecked(radio->Checked());
  } else if (auto* tool = dynamic_cast<TToolButton*>(&control)) {
    static_cast<QToolButton*>(w)->setChecked(tool->Down());
  } else if (auto* list = dynamic_cast<TCustomListBox*>(&control)) {
    auto* v = static_cast<QListView*>(w);
    auto* model = v->model();
    QItemSelection selection;
    // Runs of selected rows become one range each.
    for (int i = 0; i < list->Count(); ++i) {
      if (!list->Selected(i)) continue;
      int last = i;
      while (last + 1 < list->Count() && list->Selected(last + 1)) ++last;
      selection.select(model->index(i, 0), model->index(last, 0));
      i = last;
    }
    v->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    ApplyListCurrent(*list, h);
    if (list->HorizontalPosition() == 0) v->horizontalScrollBar()->setValue(0);
    if (auto* checks = dynamic_cast<TCheckListBox*>(&control)) {
      (void)checks;
      v->viewport()->update();
    }
  } else if (auto* memo = dynamic_cast<TCustomMemo*>(&control)) {
    auto* m = static_cast<QPlainTextEdit*>(w);
    QString text = m->toPlainText();
    QTextCursor cursor = m->textCursor();
    cursor.setPosition(QtPosition(text, memo->SelStart()));
    cursor.setPosition(QtPosition(text, memo->SelStart() + memo->SelLength()), QTextCursor::KeepAnchor);
    m->setTextCursor(cursor);
  } else if (auto* edit = dynamic_cast<TCustomEdit*>(&control)) {
    auto* e = static_cast<QLineEdit*>(w);
    QString text = e->text();
    e->setSelection(QtPosition(text, edit->SelStart()), edit->SelLength());
  } else if (auto* grid = dynamic_cast<TCustomGrid*>(&control)) {
    auto* v = static_cast<QTableView*>(w);
    QModelIndex current = v->model()->index(grid->Row(), grid->Col());
    if (current.isValid()) v->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
  }
  h.Applying = was;
}

void TQtWidgetSet::ApplyTabOrder(TControl& control, TWSHandle&) {
  auto* parent = dynamic_cast<TWinControl*>(&control);
  if (!parent) return;
  QWidget* previous = nullptr;
  for (TWinControl* child : parent->TabList()) {
    QWidget* widget = HandleOf(child) ? HandleOf(child)->Widget.data() : nullptr;
    if (!widget) continue;
    widget->setFocusPolicy(child->TabStop() ? Qt::StrongFocus : Qt::ClickFocus);
    if (previous && child->TabStop()) QWidget::setTabOrder(previous, widget);
    if (child->TabStop()) previous = widget;
  }
}

void TQtWidgetSet::FillMenu(QMenu* target, TMenuItem* item) {
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* child = item->Items(i);
    if (!child->Visible()) continue;
    if (child->IsLine()) {
      target->addSeparator();
    } else if (child->Count() > 0) {
      FillMenu(target->addMenu(Q(child->Caption())), child);
    } else {
      QAction* action = target->addAction(Q(child->Caption()));
      action->setEnabled(child->Enabled());
      action->setCheckable(child->Checked());
      action->setChecked(child->Checked());
      QObject::connect(action, &QAction::triggered, [child] { Guard(child, [&] { child->Click(); }); });
    }
  }
}

void TQtWidgetSet::ApplyMenu(TControl& control, TWSHandle& h) {
  auto* form = dynamic_cast<TCustomForm*>(&control);
  if (!form) return;
  if (!form->Menu()) {
    if (h.MenuBar) {
      delete h.MenuBar.data();
      h.MenuBar = nullptr;
    }
    ApplyBounds(control, h);
    return;
  }
  if (!h.MenuBar) h.MenuBar = new QMenuBar(h.Widget);
  h.MenuBar->clear();
  TMenuItem* root = form->Menu()->Items();
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* entry = root->Items(i);
    if (!entry->Visible()) continue;
    if (entry->Count() > 0) {
      FillMenu(h.MenuBar->addMenu(Q(entry->Caption())), entry);
    } else {
      QAction* action = h.MenuBar->addAction(Q(entry->Caption()));
      action->setEnabled(entry->Enabled());
      QObject::connect(action, &QAction::triggered, [entry] { Guard(entry, [&] { entry->Click(); }); });
    }
  }
  h.MenuBar->show();
  ApplyBounds(control, h);
}

void TQtWidgetSet::MenuChanged(TMenu& menu) {
  if (TCustomForm* form = menu.Form())
    if (TWSHandle* h = form->WSHandle(); h && h->Widget) ApplyMenu(*form, *h);
}

void TQtWidgetSet::Popup(TPopupMenu& menu, int x, int y) {
  QMenu popup;
  FillMenu(&popup, menu.Items());
  popup.exec(QPoint(x, y));
}

void TQtWidgetSet::SendKey(TWinControl& control, Word key, bool shift) {
  TWSHandle* h = control.WSHandle();
  if (!h || !h->Widget) {
    InactiveWidgetSet().SendKey(control, key, shift);
    return;
  }
  int qtKey = key == VK_RETURN   ? int(Qt::Key_Return)
              : key == VK_ESCAPE ? int(Qt::Key_Escape)
              : key == VK_SPACE  ? int(Qt::Key_Space)
                                 : int(key);
  Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
  // A printable key types its character, as the keyboard would.
  QString text = key >= 0x20 && key < 0x7F ? QString(QChar(key)) : QString();
  if (key >= 'A' && key <= 'Z' && !shift) text = text.toLower();
  QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
  QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
  if (key == VK_TAB) {
    // Qt moves the focus on Tab through the window, not the widget.
    if (TCustomForm* form = control.GetParentForm()) form->SelectNext(!shift);
    return;
  }
  QApplication::sendEvent(h->Widget, &press);
  QApplication::sendEvent(h->Widget, &release);
}

void TQtWidgetSet::RunUntil(const std::function<bool()>& done) {
  // A safety tick: done() is looked at even if a wake-up were missed.
  QTimer tick;
  tick.start(100);
  while (!done()) {
    try {
      CheckSynchronize(0);
    } catch (...) {
      Application->HandleException(Application);
    }
    if (done()) break;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

QString QtFilter(const TFileFilter& filter) {
  QString patterns;
  for (const String& p : filter.Patterns) patterns += (patterns.isEmpty() ? "" : " ") + Q(p);
  QString description = Q(filter.Description);
  return description.contains('(') ? description + " (" + patterns + ")" : description + " (" + patterns + ")";
}

bool TQtWidgetSet::ExecuteDialog(TCommonDialog& dialog) {
  if (auto* open = dynamic_cast<TOpenDialog*>(&dialog)) {
    QFileDialog box(QApplication::activeWindow(), Q(open->Title()), Q(open->InitialDir()));
    box.setAcceptMode(open->IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(open->IsSaveDialog() ? QFileDialog::AnyFile
                    : open->Options().Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                    : open->Options().Contains(ofFileMustExist)  ? QFileDialog::ExistingFile
                                                                 : QFileDialog::AnyFile);
    box.setOption(QFileDialog::DontConfirmOverwrite, !open->Options().Contains(ofOverwritePrompt));
    box.setOption(QFileDialog::DontUseNativeDialog, true);
    QStringList filters;
    for (const TFileFilter& f : ParseFilter(open->Filter())) filters << QtFilter(f);
    if (!filters.isEmpty()) {
      box.setNameFilters(filters);
      int index = std::clamp(open->FilterIndex(), 1, static_cast<int>(filters.size())) - 1;
      box.selectNameFilter(filters[index]);
    }
    if (!open->FileName().empty()) box.selectFile(Q(open->FileName()));
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
    open->SetFileName(S(box.selectedFiles().first()));
    open->SetFilterIndex(static_cast<int>(filters.indexOf(box.selectedNameFilter())) + 1);
    return true;
  }
  if (dynamic_cast<TPrintDialog*>(&dialog)) {
    QPrinter printer;
    QPrintDialog box(&printer, QApplication::activeWindow());
    if (box.exec() != QDialog::Accepted) return false;
    if (!printer.outputFileName().isEmpty()) {
      Printer()->SetOutputFile(S(printer.outputFileName()));
      Printer()->SetPrinterIndex(-1);
    } else {
      Printer()->SetOutputFile(String());
      auto names = PrinterNames();
      auto it = std::find(names.begin(), names.end(), S(printer.printerName()));
      Printer()->SetPrinterIndex(it == names.end() ? -1 : static_cast<int>(it - names.begin()));
    }
    return true;
  }
  return false;
}

int TQtWidgetSet::ShowMessageBox(const TMessageBoxRequest& request) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(Q(request.Caption));
  box.setText(Q(request.Text));
  switch (request.Flags & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  struct TChoice {
    int Id;
    const char* Text;
  };
  static const std::vector<std::vector<TChoice>> kRows = {
      {{IDOK, "OK"}},
      {{IDOK, "OK"}, {IDCANCEL, "Cancel"}},
      {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}},
      {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}},
      {{IDYES, "&Yes"}, {IDNO, "&No"}},
      {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}},
      {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "&Try Again"}, {IDCONTINUE, "&Continue"}}};
  UINT type = request.Flags & MB_TYPEMASK;
  if (type >= kRows.size()) return 0;
  int fallback = MessageBoxDefaultResult(request.Flags);
  std::vector<std::pair<QPushButton*, int>> buttons;
  for (const TChoice& choice : kRows[type]) {
    QPushButton* button = box.addButton(choice.Text, QMessageBox::ActionRole);
    buttons.emplace_back(button, choice.Id);
    if (choice.Id == fallback) box.setDefaultButton(button);
    if (choice.Id == IDCANCEL || (type == MB_OK && choice.Id == IDOK)) box.setEscapeButton(button);
  }
  box.exec();
  for (auto& [button, id] : buttons)
    if (box.clickedButton() == button) return id;
  return buttons.size() == 1 ? buttons[0].second : IDCANCEL;
}

// The message box behind MessageBoxA once the windowing system runs: on the
// user-interface thread, answered by a test's recorder when one lives.
class TQtMessageBoxSeam : public TMessageBoxSeam {
 public:
  int ShowMessageBox(const TMessageBoxRequest& box) override {
    if (!IsMainThread()) {
      int result = 0;
      TThread::Synchronize(nullptr, [&] { result = ShowMessageBox(box); });
      return result;
    }
    if (TDialogRecorder* recorder = CurrentDialogRecorder()) {
      TDialogRequest request;
      request.Kind = dkMessageBox;
      request.Box = box;
      request.Caption = box.Caption;
      request.ClassName = "TMessageForm";
      return recorder->Answer(request, MessageBoxDefaultResult(box.Flags));
    }
    return WidgetSet().ShowMessageBox(box);
  }
  void Beep(UINT type) override {
    if (!IsMainThread()) {
      TThread::Synchronize(nullptr, [&] { Beep(type); });
      return;
    }
    WidgetSet().Beep(type);
  }
};

}  // namespace

// Set when the program ends: Qt's own static data may already be gone when
// the application object frees the last forms, so from then on their
// windows are left to the end of the process instead of being destroyed.
namespace {
std::atomic<bool> ShuttingDown{false};
}  // namespace

// Messages to this process's windows are read by the event loop itself:
// a sender's line reaches its handler without waking a second thread first.
void WatchWindowConnections() {
  SetWindowConnectionWatch([](TWindowConnection* connection, int fd) {
    // On the listener thread: the notifier is made on the user-interface
    // thread, in its next turn.
    QMetaObject::invokeMethod(
        qApp,
        [connection, fd] {
          auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
          QObject::connect(notifier, &QSocketNotifier::activated, notifier, [connection, notifier] {
            // Not watched while its handler runs: an event loop inside the
            // handler does not come back to the same connection.
            notifier->setEnabled(false);
            if (ServeWindowConnection(connection)) {
              notifier->setEnabled(true);
              return;
            }
            notifier->deleteLater();
            EndWindowConnection(connection);
          });
        },
        Qt::QueuedConnection);
  });
}

TWidgetSet& WidgetSet() {
  if (!ShuttingDown && QCoreApplication::instance() &&
      qobject_cast<QApplication*>(QCoreApplication::instance()))
    return QtWidgetSet();
  return InactiveWidgetSet();
}

void StartWidgetSet() {
  if (!QCoreApplication::instance()) {
    // Without a display the windows go to the offscreen platform, so a
    // program started without one still runs instead of aborting.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char* argv[] = {program_invocation_name, nullptr};
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    std::atexit([] { ShuttingDown = true; });
    WatchWindowConnections();
  }
  SetMessageBoxSeam(std::make_shared<TQtMessageBoxSeam>());
}
