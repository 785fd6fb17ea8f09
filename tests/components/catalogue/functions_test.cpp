// The built-in functions component against the embedded server: every
// function with the demonstration's arguments, the special forms of the
// optional arguments, the quoting of text arguments (also with quoted
// identifiers on), blank results, reported errors and the monitor trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "CTLibFunctions.h"
#include "CTLibObjInfo.h"
#include "CatalogueFixture.h"
#include "FailureText.h"
#include "FormReader.h"
#include "Forms.h"
#include "QueryFixture.h"

namespace {

using cattest::CatalogueTest;

// Each test gets a new functions component bound to the connection "cdb". The base SetUp runs
// first because it opens that connection and, on the process's first test, creates the catalogue
// objects the lookups below rely on.
class FunctionsTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    func = std::make_unique<TCTLibFunctions>(nullptr);
    func->SetDbName("cdb");
  }
  std::unique_ptr<TCTLibFunctions> func;
};

// One row of the call table. Name labels a failure, Run calls the component and turns its result
// into text, Sql is the statement the component must have built, and Value is the expected result.
struct Call {
  const char* Name;
  std::function<String(TCTLibFunctions&)> Run;  // the result as text
  const char* Sql;
  String Value;
};

// Turns Integer results into text, so that functions returning numbers and functions returning
// text fit in one table of expected values.
String Int(int value) { return IntToStr(value); }

// Copies a string list into a vector so that it can be compared with EXPECT_EQ. The list must not
// be null, and an empty list gives an empty vector.
std::vector<String> Lines(const TStringList* list) {
  std::vector<String> lines;
  for (int i = 0; i < list->Count(); ++i) lines.push_back(list->Strings(i));
  return lines;
}

// Each call is checked twice: against the value the server returned, and against the statement
// text left in func->Sql. The expected host_id is the id of this test process.
TEST_F(FunctionsTest, EveryFunctionWithTheDemonstrationsArguments) {
  const std::vector<Call> calls = {
      {"col_length", [](TCTLibFunctions& f) { return Int(f.ColLength("master..sysobjects", "name")); },
       "SELECT col_length(\"master..sysobjects\",\"name\")", "255"},
      {"col_name", [](TCTLibFunctions& f) { return f.ColName(1, 1, 0); }, "SELECT col_name(1,1)", "name"},
      {"dateadd", [](TCTLibFunctions& f) { return f.DateAdd(dpDay, 2, "1999/12/29"); },
       "SELECT dateadd(day,2,\"1999/12/29\")", "Dec 31 1999 12:00:00:000AM"},
      {"datediff", [](TCTLibFunctions& f) { return Int(f.DateDiff(dpDay, "1999/11/30", "1999/12/29")); },
       "SELECT datediff(day,\"1999/11/30\",\"1999/12/29\")", "29"},
      {"datename", [](TCTLibFunctions& f) { return f.DateName(dpWeekday, "1999/12/29"); },
       "SELECT datename(weekday,\"1999/12/29\")", "Wednesday"},
      {"datepart", [](TCTLibFunctions& f) { return Int(f.DatePart(dpDay, "1999/12/29")); },
       "SELECT datepart(day,\"1999/12/29\")", "29"},
      {"db_id", [](TCTLibFunctions& f) { return Int(f.DbId("")); }, "SELECT db_id()", "2"},
      {"db_name", [](TCTLibFunctions& f) { return f.DbNameOf(0); }, "SELECT db_name()", "db1"},
      {"hextoint", [](TCTLibFunctions& f) { return Int(f.HexToInt("000000A")); }, "SELECT hextoint(\"000000A\")",
       "10"},
      {"host_id", [](TCTLibFunctions& f) { return Int(f.HostId()); }, "SELECT host_id()", Int(getpid())},
      {"inttohex", [](TCTLibFunctions& f) { return f.IntToHex(10); }, "SELECT inttohex(10)", "0000000A"},
      {"object_id", [](TCTLibFunctions& f) { return Int(f.ObjectId("master..sysobjects")); },
       "SELECT object_id(\"master..sysobjects\")", "1"},
      {"object_name", [](TCTLibFunctions& f) { return f.ObjectName(1, 0); }, "SELECT object_name(1)", "sysobjects"},
      {"replicate", [](TCTLibFunctions& f) { return f.Replicate("*", 10); }, "SELECT replicate(\"*\",10)",
       "**********"},
      {"right", [](TCTLibFunctions& f) { return f.Right("ABCDEF", 2); }, "SELECT right(\"ABCDEF\",2)", "EF"},
      {"show_role", [](TCTLibFunctions& f) { return f.ShowRole(); }, "SELECT show_role()",
       "sa_role sso_role oper_role"},
      {"stuff", [](TCTLibFunctions& f) { return f.Stuff("ABCDEF", 2, 4, "*"); }, "SELECT stuff(\"ABCDEF\",2,4,\"*\")",
       "A*F"},
      {"suser_id", [](TCTLibFunctions& f) { return Int(f.SUserId("")); }, "SELECT suser_id()", "1"},
      {"suser_name", [](TCTLibFunctions& f) { return f.SUserName(""); }, "SELECT suser_name()", "sa"},
      {"user_id", [](TCTLibFunctions& f) { return Int(f.UserId("")); }, "SELECT user_id()", "1"},
      {"user_name", [](TCTLibFunctions& f) { return f.UserName(0); }, "SELECT user_name()", "dbo"},
  };
  // Sql is read right after each call, so it holds that call's statement. The streamed name tells
  // which entry failed.
  for (const Call& c : calls) {
    EXPECT_EQ(c.Run(*func), c.Value) << c.Name;
    EXPECT_EQ(func->Sql, c.Sql) << c.Name;
  }
  // The host name is the connection's own.
  char host[256] = {};
  // Passing one byte less than the buffer keeps the last byte zero, so host stays terminated even
  // if the name is cut short.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(func->HostName(), host);
  EXPECT_EQ(func->Sql, "SELECT host_name()");
}

// An optional argument is left out of the statement in its special forms. For col_name, 0 and -1
// both give the two-argument form. For object_name and db_name, only 0 is dropped, so db_name(-1)
// keeps its -1. For user_name, a negative number is dropped. A text that is empty or only blanks
// is dropped too, while " master " goes in untrimmed with its spaces.
TEST_F(FunctionsTest, OptionalArgumentsAndTheirSpecialForms) {
  struct Form {
    std::function<void(TCTLibFunctions&)> Run;
    const char* Sql;
  };
  const std::vector<Form> forms = {
      {[](TCTLibFunctions& f) { f.ColName(1, 2, 0); }, "SELECT col_name(1,2)"},
      {[](TCTLibFunctions& f) { f.ColName(1, 2, -1); }, "SELECT col_name(1,2)"},
      {[](TCTLibFunctions& f) { f.ColName(1, 2, 5); }, "SELECT col_name(1,2,5)"},
      {[](TCTLibFunctions& f) { f.ObjectName(-4, 0); }, "SELECT object_name(-4)"},
      {[](TCTLibFunctions& f) { f.ObjectName(1, 1); }, "SELECT object_name(1,1)"},
      {[](TCTLibFunctions& f) { f.DbNameOf(-1); }, "SELECT db_name(-1)"},
      {[](TCTLibFunctions& f) { f.DbNameOf(1); }, "SELECT db_name(1)"},
      {[](TCTLibFunctions& f) { f.UserName(-3); }, "SELECT user_name()"},
      {[](TCTLibFunctions& f) { f.UserName(3); }, "SELECT user_name(3)"},
      {[](TCTLibFunctions& f) { f.DbId("   "); }, "SELECT db_id()"},
      {[](TCTLibFunctions& f) { f.DbId(" master "); }, "SELECT db_id(\" master \")"},
      {[](TCTLibFunctions& f) { f.SUserId(" "); }, "SELECT suser_id()"},
      {[](TCTLibFunctions& f) { f.SUserId("joe"); }, "SELECT suser_id(\"joe\")"},
      {[](TCTLibFunctions& f) { f.SUserName("\t"); }, "SELECT suser_name()"},
      {[](TCTLibFunctions& f) { f.SUserName("1"); }, "SELECT suser_name(\"1\")"},
      {[](TCTLibFunctions& f) { f.UserId(""); }, "SELECT user_id()"},
      {[](TCTLibFunctions& f) { f.UserId("joe"); }, "SELECT user_id(\"joe\")"},
      {[](TCTLibFunctions& f) { f.DateDiff(dpMonth, "1999/11/30", "1999/12/29"); },
       "SELECT datediff(month,\"1999/11/30\",\"1999/12/29\")"},
  };
  for (const Form& form : forms) {
    form.Run(*func);
    EXPECT_EQ(func->Sql, form.Sql);
  }
  // Pins the length of the longest statement in the table at 48 characters.
  EXPECT_EQ(String("SELECT datediff(month,\"1999/11/30\",\"1999/12/29\")").size(), 48u);
  // These check the values, not just the text: database 1 is master, and joe, added to db1 by the
  // fixture, has user id 3.
  EXPECT_EQ(func->DbNameOf(1), "master");
  EXPECT_EQ(func->UserId("joe"), 3);
}

// The cast from i expects TDatePart to run from year to millisecond as 0 to 10, in the order of
// words.
TEST_F(FunctionsTest, DatePartsAreWrittenAsTheirWords) {
  const std::vector<const char*> words = {"year",      "quarter", "month",  "week",   "day",        "dayofyear",
                                          "weekday",   "hour",    "minute", "second", "millisecond"};
  for (std::size_t i = 0; i < words.size(); ++i) {
    String name;
    DatePartName(static_cast<TDatePart>(i), name);
    EXPECT_EQ(name, words[i]);
  }
  EXPECT_EQ(func->DatePart(dpYear, "1999/12/29"), 1999);
  EXPECT_EQ(func->DateName(dpMonth, "1999/12/29"), "December");
}

// Each double quote inside an argument is doubled, so the injected text stays one literal and only
// matches nothing, giving 0. A single quote passes through as it is: Stuff("x'y", 1, 1, "\"")
// builds "x'y" and """", and returns "'y with the quote in front. The final count shows t1 still
// holds its three rows.
TEST_F(FunctionsTest, AQuoteInATextArgumentIsDoubledAndMatchesNothing) {
  EXPECT_EQ(func->DbId("db1\" or \"1\"=\"1"), 0);
  EXPECT_EQ(func->Sql, "SELECT db_id(\"db1\"\" or \"\"1\"\"=\"\"1\")");
  EXPECT_EQ(func->ObjectId("t1\";drop table t1--"), 0);
  EXPECT_EQ(func->Sql, "SELECT object_id(\"t1\"\";drop table t1--\")");
  EXPECT_EQ(func->ColLength("t1", "a\" or \"1\"=\"1"), 0);
  EXPECT_EQ(func->Replicate("a\"b", 2), "a\"ba\"b");
  EXPECT_EQ(func->Stuff("x'y", 1, 1, "\""), "\"'y");
  EXPECT_EQ(func->Sql, "SELECT stuff(\"x'y\",1,1,\"\"\"\")");
  EXPECT_EQ(Column1("select count(*) from t1"), (std::vector<String>{"3"}));
}

// Every text argument of every function: the statement keeps the quote
// doubled inside one literal, whatever the server then makes of the value.
TEST_F(FunctionsTest, EveryTextArgumentDoublesItsQuotes) {
  // Each expected literal is therefore "x""y": one opening quote, the doubled inner quote, and one
  // closing quote.
  const String q = "x\"y";  // x"y
  struct Form {
    std::function<void(TCTLibFunctions&)> Run;
    String Sql;
  };
  const std::vector<Form> forms = {
      {[&](TCTLibFunctions& f) { f.ColLength(q, q); }, "SELECT col_length(\"x\"\"y\",\"x\"\"y\")"},
      {[&](TCTLibFunctions& f) { f.DateAdd(dpDay, 1, q); }, "SELECT dateadd(day,1,\"x\"\"y\")"},
      {[&](TCTLibFunctions& f) { f.DateDiff(dpDay, q, q); }, "SELECT datediff(day,\"x\"\"y\",\"x\"\"y\")"},
      {[&](TCTLibFunctions& f) { f.DateName(dpDay, q); }, "SELECT datename(day,\"x\"\"y\")"},
      {[&](TCTLibFunctions& f) { f.DatePart(dpDay, q); }, "SELECT datepart(day,\"x\"\"y\")"},
      {[&](TCTLibFunctions& f) { f.DbId(q); }, "SELECT db_id(\"x\"\"y\")"},
      {[&](TCTLibFunctions& f) { f.HexToInt(q); }, "SELECT hextoint(\"x\"\"y\")"},
      {[&](TCTLibFunctions& f) { f.ObjectId(q); }, "SELECT object_id(\"x\"\"y\")"},
      {[&](TCTLibFunctions& f) { f.Replicate(q, 1); }, "SELECT replicate(\"x\"\"y\",1)"},
      {[&](TCTLibFunctions& f) { f.Right(q, 1); }, "SELECT right(\"x\"\"y\",1)"},
      {[&](TCTLibFunctions& f) { f.Stuff(q, 1, 1, q); }, "SELECT stuff(\"x\"\"y\",1,1,\"x\"\"y\")"},
      {[&](TCTLibFunctions& f) { f.SUserId(q); }, "SELECT suser_id(\"x\"\"y\")"},
      {[&](TCTLibFunctions& f) { f.SUserName(q); }, "SELECT suser_name(\"x\"\"y\")"},
      {[&](TCTLibFunctions& f) { f.UserId(q); }, "SELECT user_id(\"x\"\"y\")"},
  };
  // A value like x"y is not a valid date, hex or login for some functions, so the server may fail.
  // Only the statement text is checked here.
  for (const Form& form : forms) {
    try {
      form.Run(*func);
    } catch (const EDatabaseError&) {
      // A value the function cannot take fails in the server, as one value.
    } catch (const EConvertError&) {
    }
    EXPECT_EQ(func->Sql, form.Sql);
  }
  EXPECT_EQ(Column1("select count(*) from t1"), (std::vector<String>{"3"}));
}

// With quoted identifiers on, a double-quoted text would name a column:
// text arguments then go in single quotes.
TEST_F(FunctionsTest, QuotedIdentifiersTakeSingleQuotedArguments) {
  // With poQuotedIdent on, text goes in single quotes and single quotes are doubled, as in
  // 'it''s'. A double quote inside is left alone, and the '' in the ObjectId argument becomes ''''
  // and still matches nothing.
  db->SetProcOptions(TProcOptions{poQuotedIdent});
  EXPECT_EQ(func->DbId("master"), 1);
  EXPECT_EQ(func->Sql, "SELECT db_id('master')");
  EXPECT_EQ(func->Right("it's", 3), "t's");
  EXPECT_EQ(func->Sql, "SELECT right('it''s',3)");
  EXPECT_EQ(func->Replicate("a\"b", 2), "a\"ba\"b");
  EXPECT_EQ(func->ObjectId("t1'';drop table t1--"), 0);
  EXPECT_EQ(Column1("select count(*) from t1"), (std::vector<String>{"3"}));
}

// RunFunction(true, ...) reads the first column as text and RunFunction(false, ...) as a number.
// With no rows, the two give "" and "0".
TEST_F(FunctionsTest, BlankResultsAndFailures) {
  // NULL: empty text, 0 for an Integer.
  EXPECT_EQ(func->ObjectId("nosuch"), 0);
  EXPECT_EQ(func->ObjectName(99999, 0), "");
  // A statement with a result of no rows gives an empty value.
  func->Sql = "SELECT name FROM sysobjects WHERE 1=2";
  // Starting from "old" shows that the no-row case overwrites the value instead of leaving it as
  // it was.
  String value = "old";
  func->RunFunction(true, value);
  EXPECT_EQ(value, "");
  func->RunFunction(false, value);
  EXPECT_EQ(value, "0");
  // A result that is not an Integer.
  func->Sql = "SELECT 2.5";
  // A non-integer result is passed through as text, so "2.5" comes back and a caller's StrToInt on
  // it throws.
  func->RunFunction(false, value);
  EXPECT_EQ(value, "2.5");
  EXPECT_THROW(StrToInt(value), EConvertError);
  // Every result of the statement is read: the component is ready for the
  // next call.
  func->Sql = "SELECT 1 SELECT 2";
  // Only the first result's value is returned, while the later results are read off. IntToHex can
  // then run on the same component.
  func->RunFunction(true, value);
  EXPECT_EQ(value, "1");
  EXPECT_EQ(func->IntToHex(255), "000000FF");
}

// With no DbName, the call fails before the statement runs, but Sql already holds the statement. A
// server error goes both into the exception and into ErrorText, and the component keeps working.
TEST_F(FunctionsTest, ErrorsAndTheDbNameCheckReachTheCaller) {
  func->SetDbName("");
  EXPECT_EQ(FailureOf<EDatabaseError>([&] { func->HostId(); }), "DBName not specified");
  EXPECT_EQ(func->Sql, "SELECT host_id()") << "the statement is set before it runs";
  func->SetDbName("cdb");
  func->Sql = "SELECT nosuchfunction(1)";
  String value;
  const String failure = FailureOf<EDatabaseError>([&] { func->RunFunction(true, value); });
  EXPECT_NE(failure, NoFailure);
  EXPECT_EQ(func->ErrorText(), failure) << "the query copies its error into its owner";
  EXPECT_EQ(func->DbNameOf(0), "db1") << "the owned query serves the next call";
  // Errors not shown end the call silently; the owned query's display flags,
  // once raised, stay raised, so this takes a component that never showed.
  TCTLibFunctions quiet(nullptr);
  quiet.SetDbName("cdb");
  // An empty ShowDbMessages makes a server error end the call with EAbort instead of a database
  // error, yet the error text is still kept in ErrorText.
  quiet.SetShowDbMessages({});
  quiet.Sql = "SELECT nosuchfunction(2)";
  EXPECT_THROW(quiet.RunFunction(true, value), EAbort);
  EXPECT_NE(quiet.ErrorText().find("nosuchfunction"), String::npos);
}

// The form owns traced and frees it. Nothing is traced until SetMonitor(true), and every trace
// line is sent with a null window handle.
TEST_F(FunctionsTest, TheOwnedQueryTracesWithoutAWindow) {
  cp::MonitorStandIn monitor;
  TForm form(nullptr);
  auto* traced = new TCTLibFunctions(&form);
  traced->SetDbName("cdb");
  traced->ShowRole();
  EXPECT_TRUE(monitor.Lines().empty()) << "Monitor off";
  traced->SetMonitor(true);
  traced->ShowRole();
  const std::vector<String> lines = monitor.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "SQL Execute: SELECT show_role()"), lines.end());
  for (HWND sender : monitor.Senders()) EXPECT_EQ(sender, nullptr);
}

}  // namespace

namespace {

// Form text giving the two components different settings for Monitor, MsgDialogs, ShowDbMessages
// and About, read back by the test below.
constexpr const char* kDialogs = R"(object f_dialogs: TForm
  Caption = 'dialogs'
  object info: TCTLibObjInfo
    DbName = 'cdb'
    Monitor = True
    MsgDialogs = [mdEnhMsg, mdEnhErr]
    ShowDbMessages = [smDbErr]
    About = 'catalogue'
  end
  object func: TCTLibFunctions
    DbName = 'cdb'
    MsgDialogs = []
    ShowDbMessages = [smDbMsg, smDbErr]
    About = 'functions'
  end
end
)";

// The root owns the components read from the text, so unique_ptr frees them all. The functions
// component still reaches the server through its DbName, and GetObjects("V") lists the views of
// db1, which is just v1.
TEST_F(FunctionsTest, FormResourcesSetThePropertiesOfBothComponents) {
  std::unique_ptr<TComponent> root(ReadComponentFromText(kDialogs, nullptr, "dialogs.dfm"));
  auto* info = dynamic_cast<TCTLibObjInfo*>(root->FindComponent("info"));
  auto* fromResource = dynamic_cast<TCTLibFunctions*>(root->FindComponent("func"));
  ASSERT_TRUE(info && fromResource);
  EXPECT_EQ(info->DbName(), "cdb");
  EXPECT_TRUE(info->Monitor());
  EXPECT_EQ(info->MsgDialogs().Bits(), (TMsgDialogs{mdEnhMsg, mdEnhErr}.Bits()));
  EXPECT_EQ(info->ShowDbMessages().Bits(), TShowDbMessages{smDbErr}.Bits());
  EXPECT_EQ(info->About(), "catalogue");
  EXPECT_FALSE(fromResource->Monitor());
  EXPECT_TRUE(fromResource->MsgDialogs().Empty());
  EXPECT_EQ(fromResource->About(), "functions");
  EXPECT_EQ(fromResource->DbNameOf(0), "db1");
  EXPECT_EQ(Lines(info->GetObjects("V")), (std::vector<String>{"v1"}));
}

}  // namespace
