// The windows of grids: a table view over a model that reads the cells from
// the grid's own store. Changes to the cells, the shape and the style
// (column widths, options) are gathered and passed on at most once a frame,
// so a fill of many rows, each with its width rules, tells the view rarely;
// rows added at the end reach it as inserted rows, not as a new model.
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "../Grids.h"
#include "QtWidgetSetInt.h"

using namespace qt_internal;

namespace {

// How long the view waits at least between two updates.
constexpr qint64 FrameMs = 16;

// The cells of a grid, read from its store, and the gathering of the
// grid's changes for its view.
class TGridModel : public QAbstractTableModel {
 public:
  TGridModel(TCustomGrid* grid, QTableView* view) : FGrid(grid), FView(view) {
    FFrame.setSingleShot(true);
    QObject::connect(&FFrame, &QTimer::timeout, [this] { Flush(); });
  }
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FRows; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FCols; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return Q(TGridAccess::CellText(*FGrid, index.column(), index.row()));
    if (role == Qt::BackgroundRole && (index.row() < FGrid->FixedRows() || index.column() < FGrid->FixedCols()))
      return ToQColor(clBtnFace);
    return {};
  }
  // Asks for an update of the cells (and of the style): at the next turn of
  // the event loop, or once a frame has passed since the last one.
  void Want(bool style) {
    FStyleWanted = FStyleWanted || style;
    if (FFrame.isActive()) return;
    const qint64 since = FLastFlush.isValid() ? FLastFlush.elapsed() : FrameMs;
    FFrame.start(static_cast<int>(since >= FrameMs ? 0 : FrameMs - since));
  }
  // Brings the view up to date at once.
  void Flush() {
    FFrame.stop();
    SyncShape();
    if (FStyleWanted) ApplyStyle();
    FStyleWanted = false;
    FLastFlush.start();
  }

 private:
  // Follows the grid's shape: rows added or removed at the end reach the
  // view as such, a new column count resets it; new texts repaint it.
  void SyncShape() {
    // The view measures its length in int pixels: it shows at most as many
    // rows and columns as fit (the grid itself keeps all of them).
    int rowHeight = std::max(FGrid->DefaultRowHeight(), 1);
    int rows = std::min(FGrid->RowCount(), std::numeric_limits<int>::max() / (rowHeight + 1));
    int cols = std::min(FGrid->ColCount(), 100000);
    if (FCols != cols) {
      beginResetModel();
      FRows = rows;
      FCols = cols;
      endResetModel();
      FStyleWanted = true;  // a reset view forgets its column widths
      return;
    }
    if (rows > FRows) {
      beginInsertRows(QModelIndex(), FRows, rows - 1);
      FRows = rows;
      endInsertRows();
    } else if (rows < FRows) {
      beginRemoveRows(QModelIndex(), rows, FRows - 1);
      FRows = rows;
      endRemoveRows();
    }
    if (FRows > 0 && FCols > 0) emit dataChanged(index(0, 0), index(FRows - 1, FCols - 1));
  }
  void ApplyStyle() {
    TCustomGrid& grid = *FGrid;
    QTableView* v = FView;
    v->verticalHeader()->setDefaultSectionSize(std::clamp(grid.DefaultRowHeight(), 1, 10000));
    for (int c = 0; c < FCols; ++c) {
      const int width = std::clamp(grid.ColWidths(c), 0, 100000);
      if (v->columnWidth(c) != width) v->setColumnWidth(c, width);
    }
    v->setShowGrid(grid.Options().Contains(goVertLine) || grid.Options().Contains(goHorzLine));
    v->setSelectionBehavior(grid.Options().Contains(goRowSelect) ? QAbstractItemView::SelectRows
                                                                  : QAbstractItemView::SelectItems);
    v->setSelectionMode(grid.Options().Contains(goRangeSelect) ? QAbstractItemView::ContiguousSelection
                                                                : QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->horizontalHeader()->setSectionResizeMode(grid.Options().Contains(goColSizing) ? QHeaderView::Interactive
                                                                                      : QHeaderView::Fixed);
  }

  TCustomGrid* FGrid;
  QTableView* FView;
  int FRows = 0;
  int FCols = 0;
  bool FStyleWanted = false;
  QTimer FFrame;
  QElapsedTimer FLastFlush;
};

class TGridAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl& control, QWidget* parent, TWSHandle& handle) override {
    auto* grid = static_cast<TCustomGrid*>(&control);
    auto* w = new QTableView(parent);
    auto* model = new TGridModel(grid, w);
    model->setParent(w);
    w->setModel(model);
    model->Want(true);
    model->Flush();
    w->horizontalHeader()->hide();
    w->verticalHeader()->hide();
    w->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    w->verticalHeader()->setMinimumSectionSize(1);
    w->horizontalHeader()->setMinimumSectionSize(1);
    QObject::connect(w->selectionModel(), &QItemSelectionModel::currentChanged,
                     [grid, &handle](const QModelIndex& current) {
                       if (!handle.Applying && !Dying(grid))
                         Guard(grid, [&] { grid->WSCellSelected(current.column(), current.row()); });
                     });
    return w;
  }
  void ApplyColor(TControl& control, TWSHandle& h) override { SetColors(h.Widget, control, true, false); }
  // Gathered with the cells: setting a width on every row costs the view
  // one update a frame.
  void ApplyStyle(TControl&, TWSHandle& h) override { Model(h)->Want(true); }
  void ApplyContents(TControl&, TWSHandle& h) override { Model(h)->Want(false); }
  void ApplySelection(TControl& control, TWSHandle& h) override {
    auto& grid = static_cast<TCustomGrid&>(control);
    auto* v = View(h);
    Model(h)->Flush();  // the current cell may be a row the view has not heard of
    bool was = h.Applying;
    h.Applying = true;
    QModelIndex current = v->model()->index(grid.Row(), grid.Col());
    if (current.isValid()) v->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    h.Applying = was;
  }
  void Repaint(TControl&, TWSHandle& h) override {
    Model(h)->Flush();
    View(h)->viewport()->repaint();
  }

 private:
  static QTableView* View(TWSHandle& h) { return static_cast<QTableView*>(h.Widget.data()); }
  static TGridModel* Model(TWSHandle& h) { return static_cast<TGridModel*>(View(h)->model()); }
};

}  // namespace

namespace qt_internal {

TQtAdapter* GridAdapterFor(TControl& control) {
  static TGridAdapter adapter;
  return dynamic_cast<TCustomGrid*>(&control) ? &adapter : nullptr;
}

}  // namespace qt_internal
