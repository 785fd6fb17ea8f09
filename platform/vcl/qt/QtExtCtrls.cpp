// The windows of the splitter and the panels: panels and bevels as frames,
// the splitter bar the user drags, and images.
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

#include "../ExtCtrls.h"
#include "QtWidgetSetInt.h"

using namespace qt_internal;

namespace {

class TPanelAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl&, QWidget* parent, TWSHandle&) override { return new QFrame(parent); }
  void ApplyColor(TControl& control, TWSHandle& h) override { SetColors(h.Widget, control, false, true); }
  void ApplyStyle(TControl& control, TWSHandle& h) override {
    auto& panel = static_cast<TCustomPanel&>(control);
    auto* f = static_cast<QFrame*>(h.Widget.data());
    f->setFrameShape(panel.BevelOuter() == bvNone && panel.BorderStyle() == bsNone ? QFrame::NoFrame : QFrame::Panel);
    f->setFrameShadow(panel.BevelOuter() == bvLowered ? QFrame::Sunken : QFrame::Raised);
    f->setLineWidth(panel.BevelWidth());
  }
};

class TBevelAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl&, QWidget* parent, TWSHandle&) override { return new QFrame(parent); }
  void ApplyStyle(TControl& control, TWSHandle& h) override {
    auto& bevel = static_cast<TBevel&>(control);
    auto* f = static_cast<QFrame*>(h.Widget.data());
    switch (bevel.Shape()) {
      case bsTopLine:
      case bsBottomLine: f->setFrameShape(QFrame::HLine); break;
      case bsLeftLine:
      case bsRightLine: f->setFrameShape(QFrame::VLine); break;
      case bsSpacer: f->setFrameShape(QFrame::NoFrame); break;
      default: f->setFrameShape(QFrame::Box); break;
    }
    f->setFrameShadow(bevel.Style() == bsLowered ? QFrame::Sunken : QFrame::Raised);
  }
};

// A splitter bar that the user drags: a child of its form's client area,
// resizing the control it borders while the mouse moves, as the bar itself
// follows the new alignment.
class TSplitterWidget : public QFrame {
 public:
  TSplitterWidget(TSplitter* splitter, QWidget* parent) : QFrame(parent), FSplitter(splitter) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    FDragging = true;
    FStart = Along(event->globalPosition().toPoint());
    FApplied = 0;
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (FDragging) Follow(Along(event->globalPosition().toPoint()));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!FDragging || event->button() != Qt::LeftButton) return;
    Follow(Along(event->globalPosition().toPoint()));
    FDragging = false;
  }

 private:
  bool Vertical() const { return FSplitter->Align() == alTop || FSplitter->Align() == alBottom; }
  int Along(QPoint point) const { return Vertical() ? point.y() : point.x(); }
  // The pointer is `position`: the bordered control takes the part of the
  // move it has not taken yet. What the control really took is counted, so
  // a drag past its smallest size does not run ahead of the pointer.
  void Follow(int position) {
    int step = position - FStart - FApplied;
    if (step == 0 || Dying(FSplitter)) return;
    TControl* control = FSplitter->FindControl();
    int before = control ? (Vertical() ? control->Height() : control->Width()) : 0;
    Guard(FSplitter, [&] { FSplitter->WSDragged(step); });
    if (Dying(FSplitter) || !control) return;
    int after = Vertical() ? control->Height() : control->Width();
    bool grows = FSplitter->Align() == alTop || FSplitter->Align() == alLeft;
    FApplied += grows ? after - before : before - after;
  }

  TSplitter* FSplitter;
  bool FDragging = false;
  int FStart = 0;
  int FApplied = 0;
};

class TSplitterAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl& control, QWidget* parent, TWSHandle&) override {
    return new TSplitterWidget(static_cast<TSplitter*>(&control), parent);
  }
  void ApplyStyle(TControl& control, TWSHandle& h) override {
    auto& splitter = static_cast<TSplitter&>(control);
    auto* f = static_cast<QFrame*>(h.Widget.data());
    f->setFrameShape(splitter.Beveled() ? QFrame::Panel : QFrame::NoFrame);
    f->setFrameShadow(QFrame::Raised);
    f->setCursor(splitter.Align() == alTop || splitter.Align() == alBottom ? Qt::SplitVCursor : Qt::SplitHCursor);
  }
  // The bar keeps the sizing cursor of its direction unless the control
  // names another.
  void ApplyCursor(TControl& control, TWSHandle& h) override {
    if (control.Cursor() != crDefault) h.Widget->setCursor(ToQCursor(control.Cursor()));
  }
};

class TImageAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl&, QWidget* parent, TWSHandle&) override { return new QLabel(parent); }
  void ApplyStyle(TControl& control, TWSHandle& h) override {
    auto& image = static_cast<TImage&>(control);
    auto* l = static_cast<QLabel*>(h.Widget.data());
    l->setScaledContents(image.Stretch());
    l->setAlignment(image.Center() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
  }
  void ApplyContents(TControl& control, TWSHandle& h) override {
    QPixmap pixmap;
    const TBytes& data = static_cast<TImage&>(control).Picture().Data();
    if (!data.empty()) pixmap.loadFromData(data.data(), static_cast<uint>(data.size()));
    static_cast<QLabel*>(h.Widget.data())->setPixmap(pixmap);
  }
};

}  // namespace

namespace qt_internal {

TQtAdapter* ExtCtrlsAdapterFor(TControl& control) {
  static TPanelAdapter panel;
  static TBevelAdapter bevel;
  static TSplitterAdapter splitter;
  static TImageAdapter image;
  if (dynamic_cast<TCustomPanel*>(&control)) return &panel;
  if (dynamic_cast<TBevel*>(&control)) return &bevel;
  if (dynamic_cast<TSplitter*>(&control)) return &splitter;
  if (dynamic_cast<TImage*>(&control)) return &image;
  return nullptr;
}

}  // namespace qt_internal
