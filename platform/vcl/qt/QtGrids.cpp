// The windows of grids: a table view over a model that reads the cells from
// the grid's own store. Changes to the cells are gathered and passed on once
// per turn of the event loop, so a fill of many cells repaints once.
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "../Grids.h"
#include "QtWidgetSetInt.h"

using namespace qt_internal;

namespace {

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

class TGridAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl& control, QWidget* parent, TWSHandle& handle) override {
    auto* grid = static_cast<TCustomGrid*>(&control);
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
    QObject::connect(w->selectionModel(), &QItemSelectionModel::currentChanged,
                     [grid, &handle](const QModelIndex& current) {
                       if (!handle.Applying && !Dying(grid))
                         Guard(grid, [&] { grid->WSCellSelected(current.column(), current.row()); });
                     });
    return w;
  }
  void ApplyColor(TControl& control, TWSHandle& h) override { SetColors(h.Widget, control, true, false); }
  void ApplyStyle(TControl& control, TWSHandle& h) override {
    auto& grid = static_cast<TCustomGrid&>(control);
    auto* v = View(h);
    TGridModel* model = Model(h);
    model->Sync();
    v->verticalHeader()->setDefaultSectionSize(std::clamp(grid.DefaultRowHeight(), 1, 10000));
    for (int c = 0; c < model->columnCount(QModelIndex()); ++c)
      v->setColumnWidth(c, std::clamp(grid.ColWidths(c), 0, 100000));
    v->setShowGrid(grid.Options().Contains(goVertLine) || grid.Options().Contains(goHorzLine));
    v->setSelectionBehavior(grid.Options().Contains(goRowSelect) ? QAbstractItemView::SelectRows
                                                                  : QAbstractItemView::SelectItems);
    v->setSelectionMode(grid.Options().Contains(goRangeSelect) ? QAbstractItemView::ContiguousSelection
                                                                : QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->horizontalHeader()->setSectionResizeMode(grid.Options().Contains(goColSizing) ? QHeaderView::Interactive
                                                                                      : QHeaderView::Fixed);
  }
  void ApplyContents(TControl&, TWSHandle& h) override {
    TGridModel* model = Model(h);
    if (model->FPending) return;
    // Gathered: a fill of many cells repaints once.
    model->FPending = true;
    QPointer<QWidget> guard(h.Widget);
    QTimer::singleShot(0, h.Widget, [model, guard] {
      if (guard) model->Sync();
    });
  }
  void ApplySelection(TControl& control, TWSHandle& h) override {
    auto& grid = static_cast<TCustomGrid&>(control);
    auto* v = View(h);
    bool was = h.Applying;
    h.Applying = true;
    QModelIndex current = v->model()->index(grid.Row(), grid.Col());
    if (current.isValid()) v->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    h.Applying = was;
  }
  void Repaint(TControl&, TWSHandle& h) override {
    Model(h)->Sync();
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
