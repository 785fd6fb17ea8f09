// TCTLibListBox: the fill from its query, the header and row lines, the
// measured extent, the registry entry, and the class's published properties
// and its row in the table of query owners.
#include "CTLibListBox.h"

#include "CTLibListInt.h"
#include "CTLib_DbCheck.h"

namespace {

[[maybe_unused]] const bool registered = [] {
  using L = TCTLibListBox;
  auto builder = RegisterClass<L, TListBox>("TCTLibListBox");
  ctlist::PublishQueryProperties(builder)
      .Prop("ShowHeader", &L::ShowHeader, &L::SetShowHeader)
      .Default(false)
      .Prop("HorizontalScrollbar", &L::HorizontalScrollbar, &L::SetHorizontalScrollbar)
      .Default(true)
      .Prop("DesignActive", &L::DesignActive, &L::SetDesignActive)
      .NotStored();
  RegisterQueryOwner(typeid(L), QueryOwnerTargetOf<L>(true));
  return true;
}();

// The texts of columns 1 to the column count, joined by one TAB, into
// `line`, whose room is kept from row to row.
template <class Text>
void JoinColumns(String& line, int Count, Text text) {
  line.clear();
  for (int i = 1; i <= Count; ++i) {
    if (i > 1) line += '\t';
    line += text(i);
  }
}

}  // namespace

TCTLibListBox::TCTLibListBox(TComponent* AOwner) : TListBox(AOwner) { ListBoxList(); }

TCTLibListBox::~TCTLibListBox() { ListBoxList().Leave(this); }

void TCTLibListBox::SetName(const String& NewName) {
  TListBox::SetName(NewName);
  ListBoxList().Enter(this);
}

void TCTLibListBox::SetHorizontalScrollbar(bool value) {
  FHorizontalScrollbar = value;
  ctlist::ApplyHorizontalExtent(*this, value, FMaxExtent);
}

void TCTLibListBox::SetDesignActive(bool value) {
  // Characters, not bytes: one accented letter is no statement.
  if (value && CharacterCount(FSql) >= 2) Execute();
  FDesignActive = value;
}

void TCTLibListBox::Clear() {
  TListBox::Clear();
  if (!FHorizontalScrollbar) return;
  FMaxExtent = 0;
  ctlist::ApplyHorizontalExtent(*this, false, 0);
}

void TCTLibListBox::LoadSqlFromFile(const String& FileName) { ctlist::LoadSqlFromFile(*this, FileName); }

int TCTLibListBox::ItemExtent(const String& Line) { return Canvas().TextWidth(Line + "X"); }

// A fill measures lazily: each line is offered to the search for the widest,
// which lays out exactly only the lines that may be the widest, and the
// widest of the fill counts once the rows are read. Only that width is ever
// used (the extent), so the result is the one of measuring every line.
void TCTLibListBox::Measure(TWidestText& Widest, const String& Line) { Widest.Offer(Line); }

void TCTLibListBox::TakeWidest(const TWidestText& Widest) {
  const int extent = Widest.Widest();
  if (extent >= FMaxExtent) FMaxExtent = extent;
}

int TCTLibListBox::Execute() {
  CheckDbName(FDbName);
  if (!ctlist::IsConnected(FDbName)) return 0;
  if (BeforeExec) BeforeExec(this);
  ctlist::TAutoSizeWidth width(FAutoSize, *this);
  Clear();
  FRowsReturned = false;
  ctlist::GenerateSqlWhenBlank(*this);

  int result = 0;
  TWidestText widest(Canvas().Font(), "X");
  try {
    auto query = ctlist::NewFillQuery(*this);
    result = query->Execute();
    const int columns = query->ColCount();
    if (FShowHeader && columns >= 1) {
      String header;
      JoinColumns(header, columns, [&](int i) { return query->GetColName(static_cast<std::uint8_t>(i)); });
      Measure(widest, header);
      Items().Add(header);
    }
    String line;
    while (query->Next()) {
      // Each result's lines carry the columns of that result.
      JoinColumns(line, query->ColCount(), [&](int i) -> const String& { return query->GetValue(i); });
      Measure(widest, line);
      Items().Add(line);
      FCurrValue = line;
      if (OnItemAdd) OnItemAdd(this);
      width.Take(query->GetValue(1));
    }
    FRowsReturned = query->GetRowsReturned();
    width.Apply(*this);
  } catch (...) {
    TakeWidest(widest);
    SetHorizontalScrollbar(FHorizontalScrollbar);
    throw;
  }
  TakeWidest(widest);
  SetHorizontalScrollbar(FHorizontalScrollbar);
  if (AfterExec) AfterExec(this);
  return result;
}
