// The windows of the standard controls and lists: labels, buttons, check
// and radio buttons, group boxes and radio groups, edits and memos, combo boxes, and list
// boxes (check-list boxes among them).
//
// A list box is shown through a model over the control's own items and a
// view that lays out its rows by arithmetic, so a long list is read only
// where it is in sight and is never rebuilt for one line.
#include <QApplication>
#include <QAbstractListModel>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QTextOption>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "../CheckLst.h"
#include "../ExtCtrls.h"
#include "../Menus.h"
#include "../StdCtrls.h"
#include "QtWidgetSetInt.h"

using namespace qt_internal;

namespace {

// ---------------------------------------------------------------------------
// Labels, buttons and group boxes

class TLabelAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl&, QWidget* parent, TWSHandle&) override { return new QLabel(parent); }
  void ApplyText(TControl& control, TWSHandle& h) override {
    static_cast<QLabel*>(h.Widget.data())->setText(Q(static_cast<TLabel&>(control).DisplayText()));
  }
  void ApplyColor(TControl& control, TWSHandle& h) override {
    SetColors(h.Widget, control, false, !static_cast<TLabel&>(control).Transparent());
  }
  void ApplyStyle(TControl& control, TWSHandle& h) override {
    auto& label = static_cast<TLabel&>(control);
    auto* l = static_cast<QLabel*>(h.Widget.data());
    Qt::Alignment align = label.Alignment() == taCenter         ? Qt::AlignHCenter
                          : label.Alignment() == taRightJustify ? Qt::AlignRight
                                                                : Qt::AlignLeft;
    align |= label.Layout() == tlCenter   ? Qt::AlignVCenter
             : label.Layout() == tlBottom ? Qt::AlignBottom
                                          : Qt::AlignTop;
    l->setAlignment(align);
    l->setWordWrap(label.WordWrap());
    l->setTextFormat(Qt::PlainText);
  }
};

// The buttons show the control's caption.
class TButtonTextAdapter : public TQtAdapter {
 public:
  void ApplyText(TControl& control, TWSHandle& h) override {
    static_cast<QAbstractButton*>(h.Widget.data())->setText(Q(control.Caption()));
  }
};

class TButtonAdapter : public TButtonTextAdapter {
 public:
  QWidget* MakeWidget(TControl& control, QWidget* parent, TWSHandle&) override {
    auto* button = static_cast<TButton*>(&control);
    auto* w = new QPushButton(parent);
    w->setAutoDefault(false);
    QObject::connect(w, &QPushButton::clicked, [button] {
      if (!Dying(button)) Guard(button, [&] { button->Click(); });
    });
    return w;
  }
  void ApplyStyle(TControl& control, TWSHandle& h) override {
    static_cast<QPushButton*>(h.Widget.data())->setDefault(static_cast<TButton&>(control).Default());
  }
};

// A check box or a radio button: the control's Checked state, and the
// user's toggles reported back (a radio button is not exclusive by itself:
// the control clears its neighbours).
template <class TToggle, class TToggleWidget>
class TToggleAdapter : public TButtonTextAdapter {
 public:
  QWidget* MakeWidget(TControl& control, QWidget* parent, TWSHandle& handle) override {
    auto* toggle = static_cast<TToggle*>(&control);
    auto* w = new TToggleWidget(parent);
    w->setAutoExclusive(false);
    QObject::connect(w, &TToggleWidget::toggled, [toggle, &handle](bool on) {
      if (!Dying(toggle) && !handle.Applying) Guard(toggle, [&] { toggle->WSToggled(on); });
    });
    return w;
  }
  void ApplySelection(TControl& control, TWSHandle& h) override {
    bool was = h.Applying;
    h.Applying = true;
    static_cast<TToggleWidget*>(h.Widget.data())->setChecked(static_cast<TToggle&>(control).Checked());
    h.Applying = was;
  }
};
using TCheckBoxAdapter = TToggleAdapter<TCheckBox, QCheckBox>;
using TRadioButtonAdapter = TToggleAdapter<TRadioButton, QRadioButton>;

class TGroupBoxAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl&, QWidget* parent, TWSHandle&) override { return new QGroupBox(parent); }
  void ApplyText(TControl& control, TWSHandle& h) override {
    static_cast<QGroupBox*>(h.Widget.data())->setTitle(Q(StripHotkey(control.Caption())));
  }
  void ApplyColor(TControl& control, TWSHandle& h) override { SetColors(h.Widget, control, false, true); }
};

// A radio group: one radio button a line for each item, in Columns columns.
class TRadioGroupAdapter : public TGroupBoxAdapter {
 public:
  void ApplyContents(TControl& control, TWSHandle& h) override {
    auto* group = static_cast<TCustomRadioGroup*>(&control);
    QWidget* w = h.Widget;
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
  }
  void ApplySelection(TControl& control, TWSHandle& h) override {
    auto& group = static_cast<TCustomRadioGroup&>(control);
    bool was = h.Applying;
    h.Applying = true;
    for (QRadioButton* radio : h.Widget->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
      if (radio->property("vclItem").isValid()) radio->setChecked(radio->property("vclItem").toInt() == group.ItemIndex());
    h.Applying = was;
  }
};

// ---------------------------------------------------------------------------
// Edits, memos and combo boxes

class TEditAdapter : public TQtAdapter {
  static void ShowText(TControl& control, TWSHandle& h) {
    auto* edit = static_cast<QLineEdit*>(h.Widget.data());
    bool was = h.Applying;
    h.Applying = true;
    if (S(edit->text()) != control.Text()) edit->setText(Q(control.Text()));
    h.Applying = was;
  }

 public:
  QWidget* MakeWidget(TControl& control, QWidget* parent, TWSHandle& handle) override {
    auto* edit = static_cast<TCustomEdit*>(&control);
    auto* w = new QLineEdit(parent);
    QObject::connect(w, &QLineEdit::textEdited, [edit](const QString& text) {
      if (!Dying(edit)) Guard(edit, [&] { edit->WSTextEdited(S(text)); });
    });
    QObject::connect(w, &QLineEdit::selectionChanged, [edit, w, &handle] {
      if (handle.Applying || Dying(edit)) return;
      int start = w->hasSelectedText() ? w->selectionStart() : w->cursorPosition();
      edit->WSSelectionChanged(OurPosition(w->text(), start), static_cast<int>(w->selectedText().toUcs4().size()));
    });
    return w;
  }
  void ApplyText(TControl& control, TWSHandle& h) override {
    // While the program repaints the edit after each change (a counter),
    // the window takes the text at most once a frame, at the next repaint
    // or when the event loop runs again; the control holds every text.
    if (WithinRepaintFrame(h)) {
      if (!h.TextPending) {
        h.TextPending = true;
        QTimer::singleShot(RepaintFrame, h.Widget.data(), [&control, &h] {
          if (!h.TextPending || Dying(&control)) return;
          h.TextPending = false;
          ShowText(control, h);
        });
      }
      return;
    }
    h.TextPending = false;
    ShowText(control, h);
  }
  void ApplyColor(TControl& control, TWSHandle& h) override { SetColors(h.Widget, control, true, false); }
  void ApplyStyle(TControl& control, TWSHandle& h) override {
    auto& edit = static_cast<TCustomEdit&>(control);
    auto* e = static_cast<QLineEdit*>(h.Widget.data());
    e->setReadOnly(edit.ReadOnly());
    e->setEchoMode(edit.PasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
    e->setFrame(edit.BorderStyle() != bsNone);
    if (edit.MaxLength() > 0) e->setMaxLength(edit.MaxLength());
  }
  void ApplySelection(TControl& control, TWSHandle& h) override {
    auto& edit = static_cast<TCustomEdit&>(control);
    auto* e = static_cast<QLineEdit*>(h.Widget.data());
    bool was = h.Applying;
    h.Applying = true;
    e->setSelection(QtPosition(e->text(), edit.SelStart()), edit.SelLength());
    h.Applying = was;
  }
};

class TMemoAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl& control, QWidget* parent, TWSHandle& handle) override {
    auto* memo = static_cast<TCustomMemo*>(&control);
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
  // A read-only memo shows at most ShownBytes of its text: Qt lays out a
  // paragraph whole when it is shown, which for 64 KiB takes some ten
  // milliseconds and for megabytes holds the user-interface thread for
  // seconds. The control keeps the whole text (Select all and copy take all
  // of it); an editable memo always shows all of it, since what the user
  // edits is written back.
  static constexpr std::size_t ShownBytes = 64 * 1024;
  void ApplyText(TControl& control, TWSHandle& h) override {
    auto& source = static_cast<TCustomMemo&>(control);
    auto* memo = static_cast<QPlainTextEdit*>(h.Widget.data());
    QStringList lines;
    std::size_t room = source.ReadOnly() ? ShownBytes : std::numeric_limits<std::size_t>::max();
    // The memo's own lines, read in place: a text of megabytes is not
    // copied to show its first part.
    for (const String& line : static_cast<const TControlStrings&>(source.Lines()).Lines()) {
      if (room == 0) break;
      std::size_t shown = std::min(line.size(), room);
      lines << (shown == line.size() ? Q(line) : Q(line.substr(0, shown)));
      room -= std::min(room, shown + 1);
    }
    QString text = lines.join('\n');
    if (memo->toPlainText() == text) return;
    const QTextOption::WrapMode wrap =
        HasLongRun(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    // A change of wrap mode lays the document out again: it is made while
    // the memo is empty, so that neither text is laid out in the other's.
    if (memo->wordWrapMode() != wrap) {
      memo->clear();
      memo->setWordWrapMode(wrap);
    }
    memo->setPlainText(text);
  }
  // Qt breaks a run without break opportunities (a long hex literal) by
  // looking for the word's end again for every line it makes, which takes
  // seconds for a run of some hundred thousand characters; such a text is
  // wrapped anywhere, as the run would be, and at once.
  static constexpr int LongRun = 1024;
  static bool HasLongRun(const QString& text) {
    int run = 0;
    for (QChar c : text) {
      run = c.isSpace() ? 0 : run + 1;
      if (run > LongRun) return true;
    }
    return false;
  }
  void ApplyColor(TControl& control, TWSHandle& h) override { SetColors(h.Widget, control, true, false); }
  void ApplyStyle(TControl& control, TWSHandle& h) override {
    auto& edit = static_cast<TCustomMemo&>(control);
    auto* m = static_cast<QPlainTextEdit*>(h.Widget.data());
    m->setReadOnly(edit.ReadOnly());
    m->setLineWrapMode(edit.WordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    auto policy = [](bool on) { return on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff; };
    m->setHorizontalScrollBarPolicy(policy(edit.ScrollBars() == ssHorizontal || edit.ScrollBars() == ssBoth));
    m->setVerticalScrollBarPolicy(policy(edit.ScrollBars() == ssVertical || edit.ScrollBars() == ssBoth));
    m->setFrameShape(edit.BorderStyle() == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
  }
  void ApplySelection(TControl& control, TWSHandle& h) override {
    auto& memo = static_cast<TCustomMemo&>(control);
    auto* m = static_cast<QPlainTextEdit*>(h.Widget.data());
    bool was = h.Applying;
    h.Applying = true;
    QString text = m->toPlainText();
    QTextCursor cursor = m->textCursor();
    cursor.setPosition(QtPosition(text, memo.SelStart()));
    cursor.setPosition(QtPosition(text, memo.SelStart() + memo.SelLength()), QTextCursor::KeepAnchor);
    m->setTextCursor(cursor);
    h.Applying = was;
  }
};

class TComboBoxAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl& control, QWidget* parent, TWSHandle& handle) override {
    auto* combo = static_cast<TCustomComboBox*>(&control);
    auto* w = new QComboBox(parent);
    QObject::connect(w, &QComboBox::activated, [combo](int index) {
      if (!Dying(combo)) Guard(combo, [&] { combo->WSItemSelected(index); });
    });
    QObject::connect(w, &QComboBox::editTextChanged, [combo, &handle](const QString& text) {
      if (!handle.Applying && !Dying(combo)) Guard(combo, [&] { combo->WSTextEdited(S(text)); });
    });
    return w;
  }
  void ApplyText(TControl& control, TWSHandle& h) override {
    auto* combo = static_cast<QComboBox*>(h.Widget.data());
    if (combo->isEditable()) combo->setEditText(Q(control.Text()));
  }
  void ApplyColor(TControl& control, TWSHandle& h) override { SetColors(h.Widget, control, true, false); }
  void ApplyStyle(TControl& control, TWSHandle& h) override {
    auto& combo = static_cast<TCustomComboBox&>(control);
    auto* c = static_cast<QComboBox*>(h.Widget.data());
    c->setEditable(combo.Style() == csDropDown || combo.Style() == csSimple);
    c->setMaxVisibleItems(std::max(combo.DropDownCount(), 1));
  }
  void ApplyContents(TControl& control, TWSHandle& h) override {
    auto* c = static_cast<QComboBox*>(h.Widget.data());
    c->clear();
    for (const String& item : static_cast<TCustomComboBox&>(control).ItemsStrings()) c->addItem(Q(item));
    ApplySelection(control, h);
  }
  void ApplySelection(TControl& control, TWSHandle& h) override {
    auto& combo = static_cast<TCustomComboBox&>(control);
    auto* c = static_cast<QComboBox*>(h.Widget.data());
    bool was = h.Applying;
    h.Applying = true;
    c->setCurrentIndex(combo.ItemIndex());
    if (c->isEditable()) c->setEditText(Q(combo.Text()));
    h.Applying = was;
  }
};

// ---------------------------------------------------------------------------
// List boxes

// The rows of a list box, read from its items.
class TListModel : public QAbstractListModel {
 public:
  static constexpr std::size_t ShownBytes = 16 * 1024;
  explicit TListModel(TCustomListBox* box) : FBox(box), FRows(box->Count()) {}
  // The rows the view was last told of; between a control's change and
  // the model's begin/end pair the control's count runs ahead of it.
  // Rows appended since the last announcement are announced first, so
  // whoever asks (the view, a paint, a frame) sees every row.
  int rowCount(const QModelIndex& parent) const override {
    if (parent.isValid()) return 0;
    const_cast<TListModel*>(this)->Announce();
    return FRows;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= FBox->Count()) return {};
    if (role == Qt::DisplayRole) {
      // A row shows one line of a few thousand pixels at most: only its
      // beginning is read, so a row of megabytes costs no more to paint.
      const String& item = FBox->Items()[index.row()];
      return item.size() > ShownBytes ? Q(item.substr(0, ShownBytes)) : Q(item);
    }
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
    FAppended = 0;
    beginResetModel();
    FRows = FBox->Count();
    endResetModel();
  }
  // Rows [first, first + count) were appended to the control: counted now,
  // announced to the view in one begin/end pair when the rows are next
  // asked for. A fill that adds its rows one by one costs the view one
  // insertion, not one a row. False when the rows were not appended at the
  // end, or the model was out of step.
  bool Appended(int first, int count) {
    if (first != FRows + FAppended || FRows + FAppended + count != FBox->Count()) return false;
    FAppended += count;
    return true;
  }
  // Tells the view of the rows appended since the last announcement.
  void Announce() {
    if (FAppended <= 0) return;
    const int first = FRows;
    const int count = FAppended;
    FAppended = 0;  // the view asks for rows between begin and end
    beginInsertRows(QModelIndex(), first, first + count - 1);
    FRows += count;
    endInsertRows();
  }
  // Rows [first, first + count) were inserted into / deleted from the
  // control; false when the model was out of step (the caller resets).
  bool Inserted(int first, int count) {
    Announce();
    if (first < 0 || first > FRows || FRows + count != FBox->Count()) return false;
    beginInsertRows(QModelIndex(), first, first + count - 1);
    FRows += count;
    endInsertRows();
    return true;
  }
  bool Deleted(int first, int count) {
    Announce();
    if (first < 0 || first + count > FRows || FRows - count != FBox->Count()) return false;
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    FRows -= count;
    endRemoveRows();
    return true;
  }
  void RowsChanged(int first, int count) {
    Announce();
    int last = std::min(first + count, FRows) - 1;
    if (first >= 0 && last >= first) emit dataChanged(index(first, 0), index(last, 0));
  }

 private:
  TCustomListBox* FBox;
  int FRows;
  int FAppended = 0;  // rows appended after FRows, not yet announced
};

// A list-box row is one line: its line-break characters are drawn as
// spaces, not as breaks that would run into the rows below.
QString OneLine(QString text) {
  for (QChar& c : text)
    if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == u'\v' ||
        c == u'\f' || c == QChar(0x85))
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
    // A character is a pixel wide at least: what lies past the row's width
    // in characters is never seen, and is not laid out.
    QString text = OneLine(opt.text.left(std::max(opt.rect.width(), 0) + 16));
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
    QString text = OneLine(index.data().toString().left(4096));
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
  TListModel* Rows() const { return static_cast<TListModel*>(model()); }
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
        if (top < value)
          value = top;
        else if (bottom > value + height)
          value = bottom - height;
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
  // A list box has no copy key of its own: Qt's would put the current row's
  // text on the clipboard, past the program's own copy command and layout.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Copy)) {
      event->ignore();
      return;
    }
    QListView::keyPressEvent(event);
  }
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
    return static_cast<int>(
        std::min<long long>(static_cast<long long>(row) * RowHeight(), std::numeric_limits<int>::max() / 2));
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

class TListBoxAdapter : public TQtAdapter {
 public:
  QWidget* MakeWidget(TControl& control, QWidget* parent, TWSHandle& handle) override {
    auto* list = static_cast<TCustomListBox*>(&control);
    auto* w = new TListRowsView(list, parent);
    auto* model = new TListModel(list);
    model->setParent(w);
    w->setModel(model);
    w->Watch(model);
    w->setItemDelegate(new TTabDelegate(list, w));  // freed with its view
    QObject::connect(w->selectionModel(), &QItemSelectionModel::selectionChanged, [list, w, &handle] {
      if (handle.Applying || Dying(list)) return;
      std::vector<int> rows;
      for (const QModelIndex& index : w->selectionModel()->selectedIndexes()) rows.push_back(index.row());
      std::sort(rows.begin(), rows.end());
      Guard(list, [&] { list->WSSelectionChanged(rows, w->currentIndex().isValid() ? w->currentIndex().row() : -1); });
    });
    return w;
  }
  void ApplyColor(TControl& control, TWSHandle& h) override { SetColors(h.Widget, control, true, false); }
  void ApplyStyle(TControl& control, TWSHandle& h) override {
    auto& list = static_cast<TCustomListBox&>(control);
    auto* v = View(h);
    v->setSelectionMode(!list.MultiSelect()      ? QAbstractItemView::SingleSelection
                        : list.ExtendedSelect() ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::MultiSelection);
    v->setHorizontalScrollBarPolicy(list.HorizontalExtent() > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    v->Relayout();
  }
  void ApplyContents(TControl& control, TWSHandle& h) override {
    View(h)->Rows()->Reset();
    ApplySelection(control, h);
  }
  void ApplySelection(TControl& control, TWSHandle& h) override {
    auto& list = static_cast<TCustomListBox&>(control);
    auto* v = View(h);
    bool was = h.Applying;
    h.Applying = true;
    auto* model = v->model();
    QItemSelection selection;
    // Runs of selected rows become one range each.
    for (int i = 0; i < list.Count(); ++i) {
      if (!list.Selected(i)) continue;
      int last = i;
      while (last + 1 < list.Count() && list.Selected(last + 1)) ++last;
      selection.select(model->index(i, 0), model->index(last, 0));
      i = last;
    }
    v->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    ApplyCurrent(list, h);
    if (list.HorizontalPosition() == 0) v->horizontalScrollBar()->setValue(0);
    if (dynamic_cast<TCheckListBox*>(&control)) v->viewport()->update();
    h.Applying = was;
  }

  bool RowsChanged(TControl& control, TWSHandle& h, TWSRowChange change, int first, int count) override {
    auto& list = static_cast<TCustomListBox&>(control);
    auto* v = View(h);
    TListModel* model = v->Rows();
    bool was = h.Applying;
    h.Applying = true;
    QItemSelectionModel* selection = v->selectionModel();
    // The view answers each selection signal by measuring the rows it names,
    // which lays out the whole list first: told nothing, it repaints once.
    QSignalBlocker quiet(selection);
    auto syncRows = [&](int from, int to) {
      for (int i = std::max(from, 0); i <= std::min(to, list.Count() - 1); ++i) {
        QModelIndex row = model->index(i, 0);
        if (list.Selected(i) != selection->isSelected(row))
          selection->select(row, list.Selected(i) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
      }
    };
    // Rows appended at the end move no row the view knows of: the view
    // learns of them when it next asks for its rows, at the latest at the
    // next frame.
    if (change == rcInserted && list.ItemIndex() < 0 && model->Appended(first, count)) {
      h.Applying = was;
      v->RequestFrame(false);
      return true;
    }
    bool inStep = true;
    switch (change) {
      case rcInserted: inStep = model->Inserted(first, count); break;
      case rcDeleted:
        inStep = model->Deleted(first, count);
        // A view with single selection selects the neighbour it makes
        // current when the current row goes.
        if (inStep) syncRows(first - 1, first);
        break;
      case rcSelection:
        syncRows(first, first + count - 1);
        // Check marks are drawn from the model; the selection is drawn by
        // the next frame, without a repaint request for each row.
        if (dynamic_cast<TCheckListBox*>(&control)) model->RowsChanged(first, count);
        break;
    }
    h.Applying = was;
    if (!inStep) {
      h.Applying = true;
      ApplyContents(control, h);
      h.Applying = was;
      return true;
    }
    // Qt moves the current row with inserts and deletes on its own, but
    // picks a neighbour for a deleted current row: the control's word stands.
    h.Applying = true;
    ApplyCurrent(list, h);
    h.Applying = was;
    v->RequestFrame(false);
    return true;
  }

 private:
  static TListRowsView* View(TWSHandle& h) { return static_cast<TListRowsView*>(h.Widget.data()); }
  void ApplyCurrent(TCustomListBox& list, TWSHandle& h) {
    auto* v = View(h);
    QModelIndex current = list.ItemIndex() >= 0 ? v->Rows()->index(list.ItemIndex(), 0) : QModelIndex();
    if (v->selectionModel()->currentIndex() != current) {
      // The view reads its current row from the selection model; the next
      // frame draws it.
      QSignalBlocker quiet(v->selectionModel());
      v->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
    // One scroll for a burst of changes, in the next frame.
    v->RequestFrame(current.isValid());
  }
};

}  // namespace

namespace qt_internal {

TQtAdapter* StdCtrlsAdapterFor(TControl& control) {
  static TLabelAdapter label;
  static TButtonAdapter button;
  static TCheckBoxAdapter check;
  static TRadioButtonAdapter radio;
  static TGroupBoxAdapter group;
  static TRadioGroupAdapter radioGroup;
  static TMemoAdapter memo;
  static TEditAdapter edit;
  static TComboBoxAdapter combo;
  static TListBoxAdapter list;
  if (dynamic_cast<TLabel*>(&control)) return &label;
  if (dynamic_cast<TButton*>(&control)) return &button;
  if (dynamic_cast<TCheckBox*>(&control)) return &check;
  if (dynamic_cast<TRadioButton*>(&control)) return &radio;
  if (dynamic_cast<TCustomRadioGroup*>(&control)) return &radioGroup;
  if (dynamic_cast<TCustomGroupBox*>(&control)) return &group;
  if (dynamic_cast<TCustomMemo*>(&control)) return &memo;
  if (dynamic_cast<TCustomEdit*>(&control)) return &edit;
  if (dynamic_cast<TCustomComboBox*>(&control)) return &combo;
  if (dynamic_cast<TCustomListBox*>(&control)) return &list;
  return nullptr;
}

}  // namespace qt_internal
