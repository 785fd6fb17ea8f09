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

class TSplitterAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl& control, QWidget*, TWSHandle&) override {
    return new TSplitterWidget(static_cast<TSplitter*>(&control));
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
