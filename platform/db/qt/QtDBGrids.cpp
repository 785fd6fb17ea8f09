// The window of the data-aware grid: a table view over a model of the
// grid's shown rows (the dataset's record buffers), with the field names as
// titles, the indicator in the row headers and a scroll bar of its own that
// moves the dataset rather than the view. The keys that move the dataset
// and the mouse wheel go to the grid; typing in a cell opens its editor,
// whose text the grid writes to the field. An editor whose text the field
// refused stays open on its cell.
#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

#include "DBGrids.h"
#include "qt/QtWidgetSetInt.h"

using namespace qt_internal;

namespace {

QString IndicatorText(TGridIndicator indicator) {
  switch (indicator) {
    case giCurrent: return QStringLiteral("\u25B6");
    case giEdit: return QStringLiteral("I");
    case giInsert: return QStringLiteral("*");
    case giNone: break;
  }
  return QString();
}

class TDBGridModel : public QAbstractTableModel {
 public:
  explicit TDBGridModel(TDBGrid* grid) : FGrid(grid) {}
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FRows; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FCols; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) || Dying(FGrid)) return {};
    // Painting never raises: a value the field cannot show paints empty.
    try {
      return Q(FGrid->CellText(index.column(), index.row()));
    } catch (...) {
      return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole || Dying(FGrid)) return {};
    if (orientation == Qt::Horizontal) return Q(FGrid->TitleText(section));
    return IndicatorText(FGrid->Indicator(section));
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && !Dying(FGrid) && FGrid->CanEditCell(index.column(), index.row()))
      flags |= Qt::ItemIsEditable;
    return flags;
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid() || role != Qt::EditRole || Dying(FGrid)) return false;
    bool done = false;
    Guard(FGrid, [&] {
      FGrid->WSSetCellText(index.column(), index.row(), S(value.toString()));
      done = true;
    });
    if (!done) FRefused = true;
    return done;
  }
  // Whether the field refused a text since the last call (the refusal has
  // been shown to the user by then).
  bool TakeRefusal() { return std::exchange(FRefused, false); }
  // Follows the grid: a new set of columns resets the view; rows come and
  // go at the end (the buffers hold at most a screenful); every shown cell
  // and indicator is read again.
  // Returns whether the view was reset.
  bool Sync() {
    const int rows = FGrid->RowCount();
    const int cols = FGrid->ColumnCount();
    if (cols != FCols) {
      beginResetModel();
      FRows = rows;
      FCols = cols;
      endResetModel();
      return true;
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
    if (FRows > 0) emit headerDataChanged(Qt::Vertical, 0, FRows - 1);
    return false;
  }

 private:
  TDBGrid* FGrid;
  int FRows = 0;
  int FCols = 0;
  bool FRefused = false;
};

// The cell's text goes into its editor when the editor opens, and only
// then: every change of the dataset repaints every shown cell, which would
// otherwise put the field's text back over what the user typed. The editor
// remembers its cell.
class TDBGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (editor->property(CellProperty).isValid()) return;
    editor->setProperty(CellProperty, QPoint(index.column(), index.row()));
    QStyledItemDelegate::setEditorData(editor, index);
  }
  // The cell of an editor this delegate made: x the column, y the row.
  static QPoint CellOf(const QWidget* editor) { return editor->property(CellProperty).toPoint(); }

 private:
  static constexpr const char* CellProperty = "dbgridCell";
};

// The table view: the keys that move the dataset and the wheel go to the
// grid while no editor is open. A text the field refuses keeps its editor
// open on its cell, with the text as typed, until the field takes a text or
// the user gives up with Escape.
class TDBGridView : public QTableView {
 public:
  TDBGridView(TDBGrid* grid, QWidget* parent) : QTableView(parent), FGrid(grid) {}

  // The editor whose text the field refused, while it stays open.
  QWidget* RefusedEditor() const { return FRefusedEditor.data(); }
  // Makes the refused editor's cell current again and gives the editor the
  // focus; false when there is no such editor (any more).
  bool ReturnToRefusedEditor() {
    QWidget* editor = RefusedEditor();
    if (!editor) return false;
    const QPoint at = TDBGridDelegate::CellOf(editor);
    const QModelIndex cell = model()->index(at.y(), at.x());
    if (!cell.isValid() || !editor->isVisible()) {
      FRefusedEditor = nullptr;  // the rows it stood in are gone
      return false;
    }
    if (cell != currentIndex()) selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    editor->setFocus();
    return true;
  }

  // A dataset that left edit and insert (a Cancel from a navigator or from
  // code) holds no edit for the refused text any more: its editor goes, so
  // that a later change of focus does not commit that text again.
  void DropRefusedEditorUnless(bool editing) {
    QWidget* editor = RefusedEditor();
    if (!editor || editing) return;
    FRefusedEditor = nullptr;
    QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (state() != EditingState && !Dying(FGrid) && MovesDataSet(event)) {
      TShiftState shift;
      if (event->modifiers() & Qt::ShiftModifier) shift.Include(ssShift);
      if (event->modifiers() & Qt::ControlModifier) shift.Include(ssCtrl);
      bool used = false;
      Guard(FGrid, [&] { used = FGrid->WSKeyDown(ToVirtualKey(event->key()), shift); });
      if (used) {
        event->accept();
        return;
      }
    }
    // A click on the current cell makes Qt wait a double-click interval
    // before it opens the editor, and a key typed meanwhile would find no
    // editor: an edit asked for as on a change of the current cell ends
    // that wait, so that the key opens the editor and is its first text.
    if (state() != EditingState && IsTyping(event)) edit(currentIndex(), CurrentChanged, nullptr);
    QTableView::keyPressEvent(event);
  }
  // Qt moves to the next row whose text starts with what is typed where no
  // editor opens; in a data-aware grid typing never moves the dataset.
  void keyboardSearch(const QString&) override {}

  void commitData(QWidget* editor) override {
    // The message that shows a refusal takes the focus from the editor,
    // which commits again: that commit is the same one.
    if (FCommitting) return;
    FCommitting = true;
    QTableView::commitData(editor);
    FCommitting = false;
    const bool refused = static_cast<TDBGridModel*>(model())->TakeRefusal();
    FRefusedEditor = refused ? editor : nullptr;
  }
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    if (FCommitting) return;
    if (editor == RefusedEditor() && hint != QAbstractItemDelegate::RevertModelCache) {
      editor->setFocus();
      return;
    }
    if (editor == RefusedEditor()) FRefusedEditor = nullptr;
    QTableView::closeEditor(editor, hint);
  }
  void wheelEvent(QWheelEvent* event) override {
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0 && !Dying(FGrid)) Guard(FGrid, [&] { FGrid->WSWheel(-3 * notches); });
    event->accept();
  }

 private:
  static bool IsTyping(const QKeyEvent* event) {
    const auto modifiers = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return !event->text().isEmpty() && event->text().at(0).isPrint() && modifiers == Qt::NoModifier;
  }
  static bool MovesDataSet(const QKeyEvent* event) {
    switch (event->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Insert: return true;
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_Delete: return (event->modifiers() & Qt::ControlModifier) != 0;
      default: return false;
    }
  }
  TDBGrid* FGrid;
  bool FCommitting = false;
  QPointer<QWidget> FRefusedEditor;
};

TGridScrollCode ScrollCodeOf(int action, bool& known) {
  known = true;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return gsLineUp;
    case QAbstractSlider::SliderSingleStepAdd: return gsLineDown;
    case QAbstractSlider::SliderPageStepSub: return gsPageUp;
    case QAbstractSlider::SliderPageStepAdd: return gsPageDown;
    case QAbstractSlider::SliderToMinimum: return gsTop;
    case QAbstractSlider::SliderToMaximum: return gsBottom;
    default: known = false; return gsThumb;
  }
}

class TDBGridAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl& control, QWidget* parent, TWSHandle& handle) override {
    auto* grid = static_cast<TDBGrid*>(&control);
    auto* frame = new QWidget(parent);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* view = new TDBGridView(grid, frame);
    view->setObjectName(QStringLiteral("view"));
    auto* model = new TDBGridModel(grid);
    model->setParent(view);
    view->setModel(model);
    view->setItemDelegate(new TDBGridDelegate(view));
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFocusPolicy(Qt::StrongFocus);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setFixedWidth(14);
    view->horizontalHeader()->setMinimumSectionSize(1);
    auto* bar = new QScrollBar(Qt::Vertical, frame);
    bar->setObjectName(QStringLiteral("rows"));
    layout->addWidget(view);
    layout->addWidget(bar);
    frame->setFocusProxy(view);
    WatchControlEvents(view, control);
    WatchControlEvents(view->viewport(), control);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged,
                     [grid, view, &handle](const QModelIndex& current) {
                       if (handle.Applying || Dying(grid) || !current.isValid()) return;
                       // A refused text keeps its cell: the dataset stays on its record.
                       handle.Applying = true;
                       const bool returned = view->ReturnToRefusedEditor();
                       handle.Applying = false;
                       if (returned) return;
                       Guard(grid, [&] { grid->WSCellSelected(current.column(), current.row()); });
                     });
    QObject::connect(bar, &QAbstractSlider::actionTriggered, [grid, bar, &handle](int action) {
      bool known = false;
      const TGridScrollCode code = ScrollCodeOf(action, known);
      if (!known || handle.Applying || Dying(grid)) return;
      Guard(grid, [&] { grid->WSScroll(code); });
      // The slider applies the action after this signal: it shows where
      // the dataset went instead.
      if (!Dying(grid)) bar->setSliderPosition(grid->ScrollBar().Position);
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, [grid, bar, &handle] {
      if (handle.Applying || Dying(grid)) return;
      Guard(grid, [&] { grid->WSScroll(gsThumb, bar->value()); });
    });
    return frame;
  }
  void ApplyColor(TControl& control, TWSHandle& h) override { SetColors(View(h), control, true, false); }
  void ApplyStyle(TControl& control, TWSHandle& h) override {
    auto& grid = static_cast<TDBGrid&>(control);
    QTableView* v = View(h);
    const TDBGridOptions options = grid.Options();
    const int rowHeight = grid.DefaultRowHeight();
    v->verticalHeader()->setDefaultSectionSize(rowHeight);
    v->horizontalHeader()->setFixedHeight(rowHeight);
    v->horizontalHeader()->setFont(ToQFont(grid.TitleFont()));
    v->horizontalHeader()->setVisible(options.Contains(dgTitles));
    v->verticalHeader()->setVisible(options.Contains(dgIndicator));
    v->setShowGrid(options.Contains(dgColLines) || options.Contains(dgRowLines));
    v->setSelectionBehavior(options.Contains(dgRowSelect) ? QAbstractItemView::SelectRows
                                                          : QAbstractItemView::SelectItems);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setTabKeyNavigation(options.Contains(dgTabs));
    const bool editing = options.Contains(dgEditing) && !grid.ReadOnly();
    v->setEditTriggers(editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                               : QAbstractItemView::NoEditTriggers);
    v->horizontalHeader()->setSectionResizeMode(options.Contains(dgColumnResize) ? QHeaderView::Interactive
                                                                                 : QHeaderView::Fixed);
    ApplyColumnWidths(grid, h);
  }
  void ApplyContents(TControl& control, TWSHandle& h) override {
    auto& grid = static_cast<TDBGrid&>(control);
    const TDataSet* dataSet = grid.DataSet();
    const bool editing = dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
    static_cast<TDBGridView*>(View(h))->DropRefusedEditorUnless(editing);
    if (Model(h)->Sync()) ApplyColumnWidths(grid, h);
    ApplyScrollBar(grid, h);
  }
  void ApplySelection(TControl& control, TWSHandle& h) override {
    auto& grid = static_cast<TDBGrid&>(control);
    QTableView* v = View(h);
    const bool was = h.Applying;
    h.Applying = true;
    QModelIndex current = v->model()->index(grid.Row(), grid.SelectedIndex());
    if (current.isValid() && current != v->currentIndex())
      v->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    ApplyScrollBar(grid, h);
    h.Applying = was;
  }
  void Repaint(TControl&, TWSHandle& h) override {
    View(h)->viewport()->repaint();
    View(h)->verticalHeader()->viewport()->repaint();
  }

 private:
  static QTableView* View(TWSHandle& h) { return h.Widget->findChild<QTableView*>(QStringLiteral("view")); }
  static QScrollBar* Bar(TWSHandle& h) { return h.Widget->findChild<QScrollBar*>(QStringLiteral("rows")); }
  static TDBGridModel* Model(TWSHandle& h) { return static_cast<TDBGridModel*>(View(h)->model()); }
  static void ApplyColumnWidths(TDBGrid& grid, TWSHandle& h) {
    QTableView* v = View(h);
    for (int c = 0; c < grid.ColumnCount(); ++c) v->setColumnWidth(c, std::clamp(grid.ColumnWidth(c), 1, 10000));
  }
  static void ApplyScrollBar(TDBGrid& grid, TWSHandle& h) {
    QScrollBar* bar = Bar(h);
    const TGridScrollBar state = grid.ScrollBar();
    const bool blocked = bar->blockSignals(true);
    bar->setRange(state.Min, state.Max);
    bar->setPageStep(1);
    bar->setValue(state.Position);
    bar->setEnabled(state.Max > state.Min);
    bar->blockSignals(blocked);
  }
};

TQtAdapter* DBGridAdapterFor(TControl& control) {
  static TDBGridAdapter adapter;
  return dynamic_cast<TDBGrid*>(&control) ? &adapter : nullptr;
}

[[maybe_unused]] const bool registered = [] {
  RegisterAdapterFamily(DBGridAdapterFor);
  return true;
}();

}  // namespace
