// TCTLibFunctions: one method for each of 22 server built-in functions.
// Each method writes "SELECT function(arguments)" into Sql, runs it through
// the query the component owns for its whole life, and returns column 1 of
// the row as text or as an Integer.
//
// Text arguments are written as literals that stay one literal whatever
// they hold: in double quotes with every double quote doubled, or, on a
// connection whose ProcOptions holds poQuotedIdent (where a double-quoted
// text reads as a column name), in single quotes with every single quote
// doubled. Number arguments are written in decimal.
//
// Runs on the caller's thread; calls must not overlap, since they share the
// owned query. Relies on TCTLibBase and TCTLibQuery.
#pragma once

#include <memory>
#include <vector>

#include "CTLibBase.h"

// The date parts of dateadd, datediff, datename and datepart, in their
// fixed order.
enum TDatePart {
  dpYear,
  dpQuarter,
  dpMonth,
  dpWeek,
  dpDay,
  dpDayOfYear,
  dpWeekday,
  dpHour,
  dpMinute,
  dpSecond,
  dpMillisecond
};

// The word of a date part as the statement carries it ("year", ...).
void DatePartName(TDatePart DatePart, String& Name);

class TCTLibFunctions : public TCTLibBase {
 public:
  // Creates the owned query.
  explicit TCTLibFunctions(TComponent* AOwner);
  ~TCTLibFunctions() override;

  // The statement of the last call, set before it runs.
  String Sql;

  int ColLength(const String& Table, const String& Column);
  // DatabaseId is sent only when above 0.
  String ColName(int ObjId, int ColId, int DatabaseId);
  String DateAdd(TDatePart Part, int Number, const String& Date);
  int DateDiff(TDatePart Part, const String& Date1, const String& Date2);
  String DateName(TDatePart Part, const String& Date);
  int DatePart(TDatePart Part, const String& Date);
  // A blank name sends no argument: the current database.
  int DbId(const String& DatabaseName);
  // Id 0 sends no argument: the current database.
  String DbNameOf(int DatabaseId);
  int HexToInt(const String& Hex);
  int HostId();
  String HostName();
  String IntToHex(int Value);
  int ObjectId(const String& Name);
  // DatabaseId is sent only when above 0.
  String ObjectName(int ObjId, int DatabaseId);
  String Replicate(const String& Text, int Count);
  String Right(const String& Text, int Count);
  String ShowRole();
  String Stuff(const String& Text, int Start, int Length, const String& Insert);
  // A blank argument sends none: the current login or user.
  int SUserId(const String& LoginName);
  String SUserName(const String& Suid);
  int UserId(const String& User);
  // An id below 1 sends no argument: the current user.
  String UserName(int Uid);

  // Runs Sql and sets Value to column 1 of its first row (empty without a
  // row or a column; "0" for a blank Integer result), then reads every
  // result of the statement to its end.
  void RunFunction(bool IsText, String& Value);

 private:
  // The statement "SELECT Function(Arguments...)", each argument already
  // written.
  void BuildSql(const char* Function, const std::vector<String>& Arguments);
  // A text argument as a literal of the connection's quoting.
  String TextArgument(const String& Text) const;
  String TextResult(const char* Function, const std::vector<String>& Arguments);
  int IntegerResult(const char* Function, const std::vector<String>& Arguments);

  std::unique_ptr<TCTLibQuery> FQuery;
};
