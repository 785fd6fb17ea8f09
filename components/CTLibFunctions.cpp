// TCTLibFunctions: the statements of the built-in functions, the run of
// each through the owned query, and the class's registration.
#include "CTLibFunctions.h"

#include <array>

#include "CTLibDatabase.h"
#include "CTLibQuery.h"
#include "CTLibSqlText.h"
#include "Published.h"

namespace {

// DatePartName indexes this list by the TDatePart value, so its order must follow the enumerators
// exactly: dpYear is 0 and "year", dpMillisecond is 10 and "millisecond".
constexpr std::array<const char*, 11> DatePartWords = {"year",    "quarter", "month",  "week",
                                                      "day",     "dayofyear", "weekday", "hour",
                                                      "minute",  "second",  "millisecond"};

// The lambda runs once during static initialization. Registration is therefore done before any
// code that looks the class up by name, for instance when streaming it.
[[maybe_unused]] const bool registered = [] {
  RegisterClass<TCTLibFunctions, TCTLibBase>("TCTLibFunctions");
  // The functions keep the texts of their query, not its server message.
  RegisterQueryOwner(typeid(TCTLibFunctions), QueryOwnerTargetOf<TCTLibFunctions>(false));
  return true;
}();

String Decimal(int Value) { return IntToStr(Value); }

// Text between double quotes with each double quote doubled.
String DoubleQuotedLiteral(const String& Text) {
  // For example, the text a"b becomes "a""b", which the server reads back as the one literal a"b.
  String literal = "\"";
  for (char c : Text) {
    literal += c;
    if (c == '"') literal += '"';
  }
  return literal + "\"";
}

String PartWord(TDatePart Part) {
  String name;
  DatePartName(Part, name);
  return name;
}

}  // namespace

void DatePartName(TDatePart DatePart, String& Name) {
  const auto index = static_cast<std::size_t>(DatePart);
  // A value outside 0 to 10 yields an empty word rather than reading past the list.
  Name = index < DatePartWords.size() ? DatePartWords[index] : "";
}

TCTLibFunctions::TCTLibFunctions(TComponent* AOwner)
    : TCTLibBase(AOwner), FQuery(std::make_unique<TCTLibQuery>(this)) {}

TCTLibFunctions::~TCTLibFunctions() = default;

// ---------------------------------------------------------------------------
// Statements

String TCTLibFunctions::TextArgument(const String& Text) const {
  // With quoted identifiers on, a double-quoted text names a column.
  const TCTLibDatabase* db = FindDatabase(LookupName());
  // When no database of that name is found, the double-quoted form is used.
  const bool quotedIdentifiers = db && db->ProcOptions().Contains(poQuotedIdent);
  return quotedIdentifiers ? QuotedLiteral(Text) : DoubleQuotedLiteral(Text);
}

void TCTLibFunctions::BuildSql(const char* Function, const std::vector<String>& Arguments) {
  // For example, DateDiff(dpDay, "a", "b") with quoted identifiers off builds SELECT
  // datediff(day,"a","b").
  String sql = "SELECT ";
  sql += Function;
  sql += '(';
  for (std::size_t i = 0; i < Arguments.size(); ++i) {
    if (i > 0) sql += ',';
    sql += Arguments[i];
  }
  sql += ')';
  // RunFunction reads this public field, so each result helper builds the statement before running
  // it.
  Sql = sql;
}

String TCTLibFunctions::TextResult(const char* Function, const std::vector<String>& Arguments) {
  BuildSql(Function, Arguments);
  String value;
  RunFunction(true, value);
  return value;
}

int TCTLibFunctions::IntegerResult(const char* Function, const std::vector<String>& Arguments) {
  BuildSql(Function, Arguments);
  String value;
  RunFunction(false, value);
  // A blank result arrives here as "0", because RunFunction substitutes it for Integer calls.
  return StrToInt(value);
}

void TCTLibFunctions::RunFunction(bool IsText, String& Value) {
  TCTLibQuery& query = *FQuery;
  // The query outlives each call, so every run sets its options, statement, database and monitor
  // again.
  query.SetIsCursor(true);
  query.SetReadOnly(true);
  query.SetTrimResults(true);
  HandOnMessageSettings(query);
  query.SetSql(Sql);
  query.SetDbName(LookupName());
  query.SetMonitor(Monitor());
  // Clearing first means an empty result or a statement without columns leaves no value from an
  // earlier call.
  Value.clear();
  query.Execute();
  query.FetchNext();
  // Columns are numbered from 1, so this takes the first column of the fetched row.
  if (query.ColCount() >= 1) Value = query.GetValue(1);
  if (!IsText && Trim(Value).empty()) Value = "0";
  // The empty loop consumes whatever Next still yields, so nothing from this statement remains
  // pending on the shared query when the next call runs.
  while (query.Next()) {
  }
}

// ---------------------------------------------------------------------------
// The functions

int TCTLibFunctions::ColLength(const String& Table, const String& Column) {
  return IntegerResult("col_length", {TextArgument(Table), TextArgument(Column)});
}

String TCTLibFunctions::ColName(int ObjId, int ColId, int DatabaseId) {
  std::vector<String> arguments{Decimal(ObjId), Decimal(ColId)};
  // A DatabaseId of 0 or below is left out, so the server gets two arguments.
  if (DatabaseId > 0) arguments.push_back(Decimal(DatabaseId));
  return TextResult("col_name", arguments);
}

String TCTLibFunctions::DateAdd(TDatePart Part, int Number, const String& Date) {
  return TextResult("dateadd", {PartWord(Part), Decimal(Number), TextArgument(Date)});
}

int TCTLibFunctions::DateDiff(TDatePart Part, const String& Date1, const String& Date2) {
  return IntegerResult("datediff", {PartWord(Part), TextArgument(Date1), TextArgument(Date2)});
}

String TCTLibFunctions::DateName(TDatePart Part, const String& Date) {
  return TextResult("datename", {PartWord(Part), TextArgument(Date)});
}

int TCTLibFunctions::DatePart(TDatePart Part, const String& Date) {
  return IntegerResult("datepart", {PartWord(Part), TextArgument(Date)});
}

int TCTLibFunctions::DbId(const String& DatabaseName) {
  // A name holding only blanks counts as blank, so "  " builds SELECT db_id().
  if (Trim(DatabaseName).empty()) return IntegerResult("db_id", {});
  return IntegerResult("db_id", {TextArgument(DatabaseName)});
}

String TCTLibFunctions::DbNameOf(int DatabaseId) {
  // Only exactly 0 omits the argument; a negative id is still sent in decimal.
  if (DatabaseId == 0) return TextResult("db_name", {});
  return TextResult("db_name", {Decimal(DatabaseId)});
}

int TCTLibFunctions::HexToInt(const String& Hex) { return IntegerResult("hextoint", {TextArgument(Hex)}); }

int TCTLibFunctions::HostId() { return IntegerResult("host_id", {}); }

String TCTLibFunctions::HostName() { return TextResult("host_name", {}); }

String TCTLibFunctions::IntToHex(int Value) { return TextResult("inttohex", {Decimal(Value)}); }

int TCTLibFunctions::ObjectId(const String& Name) { return IntegerResult("object_id", {TextArgument(Name)}); }

String TCTLibFunctions::ObjectName(int ObjId, int DatabaseId) {
  std::vector<String> arguments{Decimal(ObjId)};
  if (DatabaseId > 0) arguments.push_back(Decimal(DatabaseId));
  return TextResult("object_name", arguments);
}

String TCTLibFunctions::Replicate(const String& Text, int Count) {
  return TextResult("replicate", {TextArgument(Text), Decimal(Count)});
}

String TCTLibFunctions::Right(const String& Text, int Count) {
  return TextResult("right", {TextArgument(Text), Decimal(Count)});
}

String TCTLibFunctions::ShowRole() { return TextResult("show_role", {}); }

String TCTLibFunctions::Stuff(const String& Text, int Start, int Length, const String& Insert) {
  return TextResult("stuff", {TextArgument(Text), Decimal(Start), Decimal(Length), TextArgument(Insert)});
}

int TCTLibFunctions::SUserId(const String& LoginName) {
  if (Trim(LoginName).empty()) return IntegerResult("suser_id", {});
  return IntegerResult("suser_id", {TextArgument(LoginName)});
}

String TCTLibFunctions::SUserName(const String& Suid) {
  // The login id is taken as text and sent as a quoted literal, not as a number.
  if (Trim(Suid).empty()) return TextResult("suser_name", {});
  return TextResult("suser_name", {TextArgument(Suid)});
}

int TCTLibFunctions::UserId(const String& User) {
  if (Trim(User).empty()) return IntegerResult("user_id", {});
  return IntegerResult("user_id", {TextArgument(User)});
}

String TCTLibFunctions::UserName(int Uid) {
  // A Uid of 0 or below builds SELECT user_name() with no argument.
  if (Uid < 1) return TextResult("user_name", {});
  return TextResult("user_name", {Decimal(Uid)});
}
