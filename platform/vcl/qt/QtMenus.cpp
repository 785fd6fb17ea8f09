// Menus and tool bars: a form's menu bar and pop-up menus built from the
// menu items, and tool bars with their tool buttons and the buttons'
// pictures from the bar's image list.
#include <QAction>
#include <QFrame>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "../ComCtrls.h"
#include "../ImgList.h"
#include "../Menus.h"
#include "QtWidgetSetInt.h"

using namespace qt_internal;

namespace {

// Picks the button's picture in three steps: the image list's own entry at ImageIndex when it
// decodes, else a cell cut from the list's strip bitmap, else a drawn 16x16 tile. A negative index
// gives an empty icon even when the list has pictures.
QIcon ToolIcon(TToolButton& tool) {
  TToolBar* bar = tool.ToolBar();
  TCustomImageList* images = bar ? bar->Images() : nullptr;
  int index = tool.ImageIndex();
  if (images && index >= 0) {
    QPixmap pixmap;
    if (index < images->Count() &&
        pixmap.loadFromData(images->Image(index).data(), static_cast<uint>(images->Image(index).size())))
      return QIcon(pixmap);
    // The strip is read as cells of Width pixels side by side. For example, with Width 16 and
    // index 2 the cell is x 32 to 47, and it is used only when the strip is at least 48 pixels
    // wide.
    if (!images->Bitmap().empty() &&
        pixmap.loadFromData(images->Bitmap().data(), static_cast<uint>(images->Bitmap().size())) &&
        (index + 1) * images->Width() <= pixmap.width())
      return QIcon(pixmap.copy(index * images->Width(), 0, images->Width(), images->Height()));
  }
  // When there is no list, or no picture for the index, a button with a non-negative index still
  // gets the tile below.
  if (index < 0) return QIcon();
  // No picture: the first letter of the hint on a plain tile.
  QPixmap tile(16, 16);
  tile.fill(Qt::transparent);
  QPainter painter(&tile);
  painter.setPen(QColor(60, 60, 60));
  painter.drawRect(1, 1, 13, 13);
  QString letter = Q(tool.Hint()).left(1).toUpper();
  // With an empty hint the tile shows the index number instead, so such buttons stay apart.
  painter.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, letter.isEmpty() ? QString::number(index) : letter);
  return QIcon(tile);
}

class TToolBarAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl&, QWidget* parent, TWSHandle&) override { return new QFrame(parent); }
  void ApplyColor(TControl& control, TWSHandle& h) override { SetColors(h.Widget, control, false, true); }
  void ApplyStyle(TControl& control, TWSHandle& h) override {
    auto* f = static_cast<QFrame*>(h.Widget.data());
    // The frame is drawn only when EdgeBorders names at least one edge.
    f->setFrameShape(static_cast<TToolBar&>(control).EdgeBorders().Empty() ? QFrame::NoFrame : QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Raised);
  }
  // Re-sets the icon of each button that already has a window, so a change to the bar's image list
  // reaches its buttons. Buttons without a window get their icon from their own ApplyContents.
  void ApplyContents(TControl& control, TWSHandle&) override {
    auto& bar = static_cast<TToolBar&>(control);
    for (int i = 0; i < bar.ButtonCount(); ++i)
      if (TWSHandle* bh = HandleOf(bar.Buttons(i)); bh && bh->Widget)
        static_cast<QToolButton*>(bh->Widget.data())->setIcon(ToolIcon(*bar.Buttons(i)));
  }
};

class TToolButtonAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl& control, QWidget* parent, TWSHandle&) override {
    auto* tool = static_cast<TToolButton*>(&control);
    auto* w = new QToolButton(parent);
    w->setAutoRaise(true);
    QObject::connect(w, &QToolButton::clicked, [tool] {
      // Dying is tested before Guard, so a click that arrives while the control is going away is
      // dropped.
      if (!Dying(tool)) Guard(tool, [&] { tool->Click(); });
    });
    return w;
  }
  void ApplyText(TControl& control, TWSHandle& h) override {
    // The control's parent must be a TToolBar. The caption reaches the button only while that bar
    // shows captions.
    if (static_cast<TToolBar*>(control.Parent())->ShowCaptions())
      static_cast<QToolButton*>(h.Widget.data())->setText(Q(control.Caption()));
  }
  void ApplyStyle(TControl& control, TWSHandle& h) override {
    auto& tool = static_cast<TToolButton&>(control);
    auto* b = static_cast<QToolButton*>(h.Widget.data());
    b->setCheckable(tool.Style() == tbsCheck);
    b->setEnabled(!tool.IsSeparator() && tool.Enabled());
    // A separator is disabled and drawn with no icon.
    if (tool.IsSeparator()) b->setAutoRaise(true), b->setIcon(QIcon());
  }
  void ApplyContents(TControl& control, TWSHandle& h) override {
    auto* b = static_cast<QToolButton*>(h.Widget.data());
    b->setIcon(ToolIcon(static_cast<TToolButton&>(control)));
    b->setIconSize(QSize(16, 16));
  }
  void ApplySelection(TControl& control, TWSHandle& h) override {
    // The previous Applying value is saved and put back, so a call nested inside another apply
    // does not clear the outer one's flag.
    bool was = h.Applying;
    h.Applying = true;
    static_cast<QToolButton*>(h.Widget.data())->setChecked(static_cast<TToolButton&>(control).Down());
    h.Applying = was;
  }
};

}  // namespace

namespace qt_internal {

// Returns one shared static adapter per kind, or nullptr for any other control.
TQtAdapter* ToolBarAdapterFor(TControl& control) {
  static TToolBarAdapter bar;
  static TToolButtonAdapter button;
  if (dynamic_cast<TToolBar*>(&control)) return &bar;
  if (dynamic_cast<TToolButton*>(&control)) return &button;
  return nullptr;
}

// Builds the menu from the item's visible children. Line items become separators, items with
// children become submenus filled by recursion, and the rest become actions wired to Click.
void FillMenu(QMenu* target, TMenuItem* item) {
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
      // An action is made checkable only while its item is checked.
      action->setCheckable(child->Checked());
      action->setChecked(child->Checked());
      QObject::connect(action, &QAction::triggered, [child] { Guard(child, [&] { child->Click(); }); });
    }
  }
}

// Without a form menu, any bar is deleted and the handle cleared. Otherwise a single bar is kept
// and rebuilt from the visible top-level entries.
void ApplyMenuBar(TCustomForm& form, TWSHandle& h) {
  if (!form.Menu()) {
    if (h.MenuBar) {
      delete h.MenuBar.data();
      h.MenuBar = nullptr;
    }
    return;
  }
  if (!h.MenuBar) h.MenuBar = new QMenuBar(h.Widget);
  // The bar is emptied first, or every apply would add its entries again.
  h.MenuBar->clear();
  TMenuItem* root = form.Menu()->Items();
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
}

void PopupMenuAt(TPopupMenu& menu, int x, int y) {
  QMenu popup;
  FillMenu(&popup, menu.Items());
  // exec blocks until the menu closes. The menu is local, so its actions are gone on return.
  popup.exec(QPoint(x, y));
}

}  // namespace qt_internal
