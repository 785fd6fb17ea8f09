// What the bound list controls share, private to their units: the
// horizontal extent of a list (applied or removed with the list scrolled to
// its left edge), the reading of a SQL file into a control's Sql, and the
// published properties that all three carry.
#pragma once

#include <cmath>
#include <memory>

#include "CTLibDatabase.h"
#include "CTLibQuery.h"
#include "CTlib_Components.h"
#include "Published.h"
#include "StdCtrls.h"

namespace ctlist {

// On: the list scrolls across Extent pixels. Off: no extent, and the list
// is scrolled back to its left edge.
inline void ApplyHorizontalExtent(TCustomListBox& List, bool On, int Extent) {
  if (On) {
    List.Perform(LB_SETHORIZONTALEXTENT, static_cast<std::uintptr_t>(Extent), 0);
  } else {
    List.Perform(LB_SETHORIZONTALEXTENT, 0, 0);
    List.Perform(WM_HSCROLL, SB_LEFT, 0);
  }
}

// Sets Sql to the text of the file, each of its lines followed by CR LF
// (ReadSqlFile keeps the line ends, so a "--" comment ends with its line);
// a file that cannot be read raises and leaves Sql empty.
template <class T>
void LoadSqlFromFile(T& Control, const String& FileName) {
  Control.SetSql(String());
  String text;
  ReadSqlFile(FileName, text);
  Control.SetSql(text);
}

// The query of one fill, owned by the control and set up from it.
template <class T>
std::unique_ptr<TCTLibQuery> NewFillQuery(T& Control) {
  auto query = std::make_unique<TCTLibQuery>(&Control);
  query->SetDbName(Control.DbName());
  query->SetIsCursor(true);
  query->SetReadOnly(true);
  query->SetMonitor(Control.Monitor());
  query->SetTrimResults(Control.TrimResults());
  query->SetMsgDialogs(Control.MsgDialogs());
  query->SetShowDbMessages(Control.ShowDbMessages());
  query->OnDbError = Control.OnDbError;
  query->AfterDbError = Control.AfterDbError;
  query->OnDbMessage = Control.OnDbMessage;
  query->AfterDbMessage = Control.AfterDbMessage;
  query->SetSql(Control.Sql());
  return query;
}

// Whether the connection of that name is open; CheckDbName has found it.
inline bool IsConnected(const CTObjectname& DbName) {
  const TCTLibDatabase* db = FindDatabase(DbName);
  return db && db->Connected();
}

// When Sql is blank, the generated SELECT of FieldName from TableName,
// which stays in Sql.
template <class T>
void GenerateSqlWhenBlank(T& Control) {
  if (Trim(Control.Sql()).empty())
    Control.SetSql("SELECT " + Control.FieldName() + " FROM " + Control.TableName());
}

// The width AutoSize keeps, in characters: it starts at the control's
// width over its font size, rounded half to even, and grows to the longest
// column-1 value. A font size that is not positive switches it off, since
// nothing can be measured by it.
class TAutoSizeWidth {
 public:
  TAutoSizeWidth(bool On, const TControl& Control) : FSize(Control.Font().Size()) {
    FOn = On && FSize > 0;
    if (FOn) FWidth = static_cast<long long>(std::nearbyint(static_cast<double>(Control.Width()) / FSize));
  }
  // Counts the value trimmed, in characters, so the width only grows.
  void Take(const String& Column1) {
    if (!FOn) return;
    const auto length = static_cast<long long>(CharacterCount(Trim(Column1)));
    if (length > FWidth) FWidth = length;
  }
  void Apply(TControl& Control) const {
    if (FOn) Control.SetWidth(static_cast<int>(FSize * FWidth));
  }

 private:
  int FSize;
  bool FOn = false;
  long long FWidth = 0;
};

// The properties of every bound list: the query's settings, the run events
// and the message events.
template <class T, class Base>
TClassBuilder<T, Base>& PublishQueryProperties(TClassBuilder<T, Base>& builder) {
  builder.Prop("Sql", &T::Sql, &T::SetSql)
      .Prop("DbName", &T::DbName, &T::SetDbName)
      .Prop("TableName", &T::TableName, &T::SetTableName)
      .Prop("FieldName", &T::FieldName, &T::SetFieldName)
      .Prop("AutoSize", &T::AutoSize, &T::SetAutoSize)
      .Default(false)
      .Prop("TrimResults", &T::TrimResults, &T::SetTrimResults)
      .Prop("Monitor", &T::Monitor, &T::SetMonitor)
      .Default(false)
      .Prop("MsgDialogs", &T::MsgDialogs, &T::SetMsgDialogs)
      .Prop("ShowDbMessages", &T::ShowDbMessages, &T::SetShowDbMessages)
      .Default(TShowDbMessages{smDbMsg, smDbErr})
      .Prop("About", &T::About, &T::SetAbout)
      .Prop("BeforeExec", &T::BeforeExec)
      .Prop("AfterExec", &T::AfterExec)
      .Prop("OnItemAdd", &T::OnItemAdd)
      .Prop("OnDbError", &T::OnDbError)
      .Prop("AfterDbError", &T::AfterDbError)
      .Prop("OnDbMessage", &T::OnDbMessage)
      .Prop("AfterDbMessage", &T::AfterDbMessage);
  return builder;
}

}  // namespace ctlist
