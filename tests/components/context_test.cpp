// TCTLibContext against the real client libraries: initialisation and its
// failures, the property accessors, naming and lookup, streaming from a form
// resource, the message handlers' filters and texts, and the handlers
// reached through the library: a conversion failure on the context and a
// server message on a connection made on it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "CTLibContext.h"
#include "CTLibExceptions.h"
#include "EmbeddedServer.h"
#include "FailureText.h"
#include "FormReader.h"
#include "MessageBoxSeam.h"
#include "OpenClientTesting.h"
#include "Thread.h"

namespace {

// Every test here shares this fixture: the recorder catches the message boxes the handlers would
// show, and TearDown disarms any library call a test made to fail.
class ContextTest : public ::testing::Test {
 protected:
  // Runs also after an assertion ends a test early, so a failure armed with oc_fail_call but not
  // yet used cannot hit the next test's library calls.
  void TearDown() override { oc_fail_reset(); }
  // Keeps each box a handler shows, with its caption, text, flags and thread, in place of putting
  // it on screen; tests clear it before the step they check.
  TMessageBoxRecorder boxes;
};

// TimeOut starts at 60, and the first context takes the name "default". The locale fields and the
// version come from the library, so only their being filled is checked.
TEST_F(ContextTest, StartsWithTheLibrarySettings) {
  TCTLibContext ctx(nullptr);
  EXPECT_FALSE(ctx.CTLibVersion().empty());
  EXPECT_EQ(ctx.TimeOut(), 60);
  EXPECT_EQ(ctx.ContextName(), "default");
  EXPECT_FALSE(ctx.CharSet().empty());
  EXPECT_FALSE(ctx.Language().empty());
  EXPECT_FALSE(ctx.SortOrder().empty());
  EXPECT_FALSE(ctx.Monitor());
  EXPECT_TRUE(ctx.About().empty());

  // The limit the library keeps of its own, until the property is set.
  CS_INT libraryLimit = 0;
  // The limit is read straight from the library to compare with the getter; the empty recorder
  // then shows that the getter's own read raised no message.
  ASSERT_EQ(ct_config(ctx.Handle(), CS_GET, CS_MAX_CONNECT, &libraryLimit, CS_UNUSED, nullptr),
            CS_SUCCEED);
  EXPECT_EQ(ctx.MaxConnect(), libraryLimit);
  EXPECT_TRUE(boxes.Boxes().empty());
  // MaxConnect reads the library's limit, not a value of its own: a limit
  // set behind the component's back shows.
  CS_INT other = libraryLimit + 13;
  ASSERT_EQ(ct_config(ctx.Handle(), CS_SET, CS_MAX_CONNECT, &other, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(ctx.MaxConnect(), libraryLimit + 13);
}

// A conversion that fails on the context reaches the context's CS-Library
// handler through the library, which shows it as a client message.
TEST_F(ContextTest, AFailedConversionReachesTheCSLibraryHandler) {
  // "abc" cannot become a CS_INT, so cs_convert returns CS_FAIL and the library calls the handler
  // the context installed on its handle; exactly one box with the client caption is expected.
  TCTLibContext ctx(nullptr);
  CS_DATAFMT source{};
  source.datatype = CS_CHAR_TYPE;
  source.maxlength = 3;
  CS_DATAFMT target{};
  target.datatype = CS_INT_TYPE;
  target.maxlength = sizeof(CS_INT);
  char text[] = "abc";
  CS_INT value = 0;
  EXPECT_EQ(cs_convert(ctx.Handle(), &source, text, &target, &value, nullptr), CS_FAIL);
  auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Caption, "CT-Library error");
  EXPECT_NE(shown[0].Text.find("Message: "), String::npos) << shown[0].Text;
}

// The context owns one locale: destroying it gives the locale back, which
// the library's own bookkeeping shows, as it drops a context only when no
// locale of it is left.
TEST_F(ContextTest, ADestroyedContextDropsItsLocale) {
  // Made with new so that its destruction can come after the library calls below; ct_exit first
  // ends CT-Library on the handle, which leaves the locale as what still holds the context.
  auto* ctx = new TCTLibContext(nullptr);
  CS_CONTEXT* handle = ctx->Handle();
  ASSERT_EQ(ct_exit(handle, CS_UNUSED), CS_SUCCEED);
  EXPECT_EQ(cs_ctx_drop(handle), CS_FAIL) << "the living component still holds its locale";
  // The refused drop may have shown a box; clearing here makes the last check cover the destructor
  // alone.
  boxes.Clear();
  delete ctx;
  EXPECT_EQ(cs_ctx_drop(handle), CS_SUCCEED);
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Each setter is read back through its getter; SortOrder is set twice to show that a second locale
// value replaces the first.
TEST_F(ContextTest, SettersReachTheLibrary) {
  TCTLibContext ctx(nullptr);
  ctx.SetTimeOut(30);
  EXPECT_EQ(ctx.TimeOut(), 30);
  ctx.SetMaxConnect(7);
  EXPECT_EQ(ctx.MaxConnect(), 7);

  ctx.SetCharSet("iso_1");
  EXPECT_EQ(ctx.CharSet(), "iso_1");
  ctx.SetLanguage("us_english");
  EXPECT_EQ(ctx.Language(), "us_english");
  ctx.SetSortOrder("nocase");
  EXPECT_EQ(ctx.SortOrder(), "nocase");
  ctx.SetSortOrder("binary");
  EXPECT_EQ(ctx.SortOrder(), "binary");
}

// CharSet and SortOrder get values of this test's own first, so a kept value is told apart from
// the library default. TimeOut and MaxConnect are refused with the component's texts, the locale
// values with the cs_locale failure naming the CS_SYB property.
TEST_F(ContextTest, RefusedValuesKeepTheOldOnes) {
  TCTLibContext ctx(nullptr);
  ctx.SetCharSet("cp850");
  ctx.SetSortOrder("nocase");
  EXPECT_EQ(FailureOf<ECTLibException>([&] { ctx.SetTimeOut(0); }), "Invalid TimeOut value");
  EXPECT_EQ(ctx.TimeOut(), 60);
  EXPECT_EQ(FailureOf<ECTLibException>([&] { ctx.SetMaxConnect(0); }), "Invalid MaxConnect value");
  EXPECT_EQ(FailureOf<ECTLibException>([&] { ctx.SetMaxConnect(-3); }), "Invalid MaxConnect value");
  EXPECT_EQ(FailureOf<ECTLibException>([&] { ctx.SetCharSet("klingon"); }),
            "cs_locale Failed. Invalid CS_SYB_CHARSET");
  EXPECT_EQ(ctx.CharSet(), "cp850");
  EXPECT_EQ(FailureOf<ECTLibException>([&] { ctx.SetLanguage("klingon"); }),
            "cs_locale Failed. Invalid CS_SYB_LANG");
  // Language was never set here, so the kept value is the library's "us_english".
  EXPECT_EQ(ctx.Language(), "us_english");
  EXPECT_EQ(FailureOf<ECTLibException>([&] { ctx.SetSortOrder("shuffled"); }),
            "cs_locale Failed. Invalid CS_SYB_SORTORDER");
  EXPECT_EQ(ctx.SortOrder(), "nocase");
}

TEST_F(ContextTest, FailedLocaleReadGivesEmptyText) {
  TCTLibContext ctx(nullptr);
  ASSERT_EQ(ctx.Language(), "us_english");
  // Arming fails only the next cs_locale call: the getter turns that failure into an empty string
  // in place of raising, and the following read returns the real value again.
  ASSERT_EQ(oc_fail_call("cs_locale", 1), 1);
  EXPECT_EQ(ctx.Language(), "");
  EXPECT_EQ(ctx.Language(), "us_english");
}

// The default path is SYBASE followed by "\\INI\\SQL.INI"; with SYBASE unset only the suffix is
// left, so the path starts with a backslash.
TEST_F(ContextTest, IniFileFromTheEnvironmentAndItsSetter) {
  ::setenv("SYBASE", "C:\\sybase", 1);
  {
    TCTLibContext ctx(nullptr);
    EXPECT_EQ(ctx.IniFile(), "C:\\sybase\\INI\\SQL.INI");
  }
  ::unsetenv("SYBASE");
  TCTLibContext ctx(nullptr);
  EXPECT_EQ(ctx.IniFile(), "\\INI\\SQL.INI");

  // The setter keeps the value as given and also passes it to the library as CS_IFILE; the
  // ct_config read-back shows the leading blank reached the library too.
  ctx.SetIniFile(" /srv/ini/sql.ini");
  EXPECT_EQ(ctx.IniFile(), " /srv/ini/sql.ini");  // stored untrimmed
  char sent[1024] = {};
  ASSERT_EQ(ct_config(ctx.Handle(), CS_GET, CS_IFILE, sent, sizeof sent, nullptr), CS_SUCCEED);
  EXPECT_STREQ(sent, " /srv/ini/sql.ini");

  // A value of blanks only is dropped before anything is stored or sent. The buffer is zeroed so
  // the second read cannot pass on the first read's bytes.
  ctx.SetIniFile("   ");  // ignored: nothing stored, nothing sent
  EXPECT_EQ(ctx.IniFile(), " /srv/ini/sql.ini");
  std::memset(sent, 0, sizeof sent);
  ASSERT_EQ(ct_config(ctx.Handle(), CS_GET, CS_IFILE, sent, sizeof sent, nullptr), CS_SUCCEED);
  EXPECT_STREQ(sent, " /srv/ini/sql.ini");
}

// Each case fails one library call, in the order the constructor makes them: context allocation,
// ct_init, locale allocation and setting, then the server, client and completion handlers, told
// apart by which ct_callback call fails.
TEST_F(ContextTest, InitialisationFailures) {
  struct Case {
    const char* call;
    int nth;
    const char* message;
  };
  const Case cases[] = {
      {"cs_ctx_alloc", 1, "ctx_alloc Failed"},
      {"ct_init", 1, "ct_init Failed"},
      {"cs_loc_alloc", 1, "cs_loc_alloc Failed"},
      {"cs_locale", 1, "cs_locale Failed"},
      {"ct_callback", 1, "ct_callback Failed for CS_SERVERMSG_CB"},
      {"ct_callback", 2, "ct_callback Failed for CS_CLIENTMSG_CB"},
      {"ct_callback", 3, "ct_callback Failed for CS_COMPLETION_CB"},
  };
  TComponent form(nullptr);
  for (const auto& c : cases) {
    // Each case raises its own text, then the form must own nothing and no context be registered;
    // the reset stops an unused arming from reaching the next constructor.
    ASSERT_EQ(oc_fail_call(c.call, c.nth), 1) << c.call;
    EXPECT_EQ(FailureOf<ECTLibException>([&] { new TCTLibContext(&form); }), c.message)
        << c.call << " #" << c.nth;
    oc_fail_reset();
    EXPECT_EQ(form.ComponentCount(), 0) << "the half-made context is freed";
    EXPECT_EQ(ContextList().Count(), 0);
  }
  // Settings that fail after the handlers are installed are not reported.
  ASSERT_EQ(oc_fail_call("ct_config", 1), 1);
  // With the first ct_config failing, construction still completes and the form owns the context.
  TCTLibContext ctx(&form);
  EXPECT_EQ(form.ComponentCount(), 1);
}

// The first context keeps "default" whatever its component name; a later one gets "context" and a
// number, 2 here with two registered. After the second is deleted a rename gives "default" again,
// so each SetName picks the name from the contexts then present.
TEST_F(ContextTest, NamingSetsTheContextName) {
  TComponent form(nullptr);
  auto* first = new TCTLibContext(&form);
  first->SetName("ctx1");
  EXPECT_EQ(first->ContextName(), "default");
  auto* second = new TCTLibContext(&form);
  second->SetName("ctx2");
  EXPECT_EQ(second->ContextName(), "context2");
  EXPECT_EQ(ContextList().Count(), 2);

  // FindContext compares exactly, so "Default" finds nothing; FindContextHandle gives the found
  // context's handle or null.
  EXPECT_EQ(FindContext("default"), first);
  EXPECT_EQ(FindContext("context2"), second);
  EXPECT_EQ(FindContext("Default"), nullptr);
  EXPECT_EQ(FindContextHandle("context2"), second->Handle());
  EXPECT_EQ(FindContextHandle("nothing"), nullptr);

  delete second;
  EXPECT_EQ(FindContext("context2"), nullptr);
  first->SetName("ctxMain");  // the only context again
  EXPECT_EQ(first->ContextName(), "default");
  EXPECT_EQ(ContextList().Count(), 1);

  // A 40-character name is cut to its first 30.
  first->SetContextName(String(40, 'c'));
  EXPECT_EQ(first->ContextName().size(), 30u);
}

// ReadComponentFromText creates the component owned by form, names it from the object line and
// sets each property in the listed order; the context is then registered under "main".
TEST_F(ContextTest, StreamedFromAFormResource) {
  const String resource =
      "object ctx: TCTLibContext\n"
      "  About = 'about text'\n"
      "  Monitor = True\n"
      "  CharSet = 'cp437'\n"
      "  SortOrder = 'nocase'\n"
      "  MaxConnect = 5\n"
      "  TimeOut = 15\n"
      "  ContextName = 'main'\n"
      "end\n";
  TComponent form(nullptr);
  auto* ctx = dynamic_cast<TCTLibContext*>(ReadComponentFromText(resource, &form));
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->Name(), "ctx");
  EXPECT_EQ(ctx->ContextName(), "main");  // applied after the naming, so it wins
  EXPECT_EQ(ctx->CharSet(), "cp437");
  EXPECT_EQ(ctx->SortOrder(), "nocase");
  EXPECT_EQ(ctx->MaxConnect(), 5);
  EXPECT_EQ(ctx->TimeOut(), 15);
  EXPECT_TRUE(ctx->Monitor());
  EXPECT_EQ(ctx->About(), "about text");
  EXPECT_EQ(FindContext("main"), ctx);
}

// A refused TimeOut raises out of the read, and the half-read component is not left on the form.
TEST_F(ContextTest, AStreamedRefusedValueFailsTheRead) {
  const String resource =
      "object ctx: TCTLibContext\n"
      "  TimeOut = 0\n"
      "end\n";
  TComponent form(nullptr);
  EXPECT_ANY_THROW(ReadComponentFromText(resource, &form));
  EXPECT_EQ(form.ComponentCount(), 0);
}

// ---------------------------------------------------------------------------
// Message handlers

CS_SERVERMSG ServerMessage(CS_INT number, CS_INT severity, CS_INT line, const char* text) {
  // The whole struct is zeroed first, so copying at most CS_MAX_MSG - 1 bytes always leaves a
  // terminating zero and textlen matches the text.
  CS_SERVERMSG msg{};
  msg.msgnumber = number;
  msg.severity = severity;
  msg.line = line;
  std::strncpy(msg.text, text, CS_MAX_MSG - 1);
  msg.textlen = static_cast<CS_INT>(std::strlen(msg.text));
  return msg;
}

// Each case runs alone on a cleared recorder, so the count is 0 or 1 for that message; the handler
// returns CS_SUCCEED whether it shows the message or not. Neighbouring pairs such as 3612 and
// 3616, 6289 and 6290, or 100 at severities 3 and 4 mark where shown and hidden meet.
TEST_F(ContextTest, ServerMessageFilterAndText) {
  struct Case {
    CS_INT number, severity;
    bool shown;
  };
  const Case cases[] = {
      {5701, 10, false}, {2409, 16, false}, {4002, 14, true}, {6201, 1, true},
      {100, 3, false},   {100, 4, true},    {0, 0, true},     {3612, 1, true},
      {3616, 1, false},  {6289, 0, true},   {6290, 0, false}, {7309, 1, true},
      {7326, 1, true},   {7327, 1, false},  {7336, 2, false}, {7337, 2, true},
      {7341, 2, true},   {7342, 2, false},  {7349, 3, true},  {7362, 3, true},
      {7363, 3, false},  {208, 16, true},
  };
  for (const auto& c : cases) {
    boxes.Clear();
    CS_SERVERMSG msg = ServerMessage(c.number, c.severity, 3, "some text");
    EXPECT_EQ(TCTLibContext::ServerMessageCallback(nullptr, nullptr, &msg), CS_SUCCEED);
    EXPECT_EQ(boxes.Boxes().size(), c.shown ? 1u : 0u) << c.number << "/" << c.severity;
  }

  boxes.Clear();
  CS_SERVERMSG msg = ServerMessage(208, 16, 3, "t not found.");
  TCTLibContext::ServerMessageCallback(nullptr, nullptr, &msg);
  msg = ServerMessage(4002, 14, 1, "Login failed.");
  TCTLibContext::ServerMessageCallback(nullptr, nullptr, &msg);
  auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Text, "Message: 208,  Severity: 16\r\rLine: 3\rt not found.");
  EXPECT_EQ(shown[0].Caption, "SQL Server Message - 208");
  EXPECT_EQ(shown[0].Flags, static_cast<UINT>(MB_OK | MB_ICONSTOP));
  EXPECT_EQ(shown[1].Text, "Message: 4002,  Severity: 14\r\rLogin failed.");
  EXPECT_EQ(shown[1].Caption, "SQL Server Message - 4002");
}

TEST_F(ContextTest, ServerMessageTextStopsAtLimits) {
  // textlen is 0 here and the memset leaves no terminator, yet the shown text carries 1024
  // characters: the handler does not use textlen and stops reading after 1024 characters.
  CS_SERVERMSG msg = ServerMessage(1, 16, 1, "");
  std::memset(msg.text, 'x', CS_MAX_MSG);  // no zero byte at all
  TCTLibContext::ServerMessageCallback(nullptr, nullptr, &msg);
  auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, "Message: 1,  Severity: 16\r\rLine: 1\r" + String(1024, 'x'));
}

CS_CLIENTMSG ClientMessage(CS_INT severity, CS_INT origin, CS_INT number, const char* text,
                           const char* os) {
  CS_CLIENTMSG msg{};
  msg.severity = severity;
  // Four byte-wide fields: 1 on top, then origin, severity and number; origin 7, severity 5 and
  // number 50 give 0x01070532. Severity is also set in its own field.
  msg.msgnumber = (1 << 24) | (origin << 16) | (severity << 8) | number;
  std::strncpy(msg.msgstring, text, CS_MAX_MSG - 1);
  msg.msgstringlen = static_cast<CS_INT>(std::strlen(msg.msgstring));
  std::strncpy(msg.osstring, os, CS_MAX_MSG - 1);
  msg.osstringlen = static_cast<CS_INT>(std::strlen(msg.osstring));
  return msg;
}

// The cases mark the filter's edges: severity 0 and 100000 are hidden, 1 and 99999 shown, and at
// severity 6 number 44 is hidden while 45 is shown.
TEST_F(ContextTest, ClientMessageFilterAndText) {
  struct Case {
    CS_INT severity, number;
    bool shown;
  };
  const Case cases[] = {
      {0, 5, false}, {1, 5, true}, {6, 44, false}, {6, 45, true}, {99999, 5, true}, {100000, 5, false},
  };
  for (const auto& c : cases) {
    boxes.Clear();
    CS_CLIENTMSG msg = ClientMessage(c.severity, 2, c.number, "text", "");
    EXPECT_EQ(TCTLibContext::ClientMessageCallback(nullptr, nullptr, &msg), CS_SUCCEED);
    EXPECT_EQ(boxes.Boxes().size(), c.shown ? 1u : 0u) << c.severity << "/" << c.number;
  }

  boxes.Clear();
  CS_CLIENTMSG plain = ClientMessage(5, 7, 50, "ct_connect(): network packet layer: failed", "");
  TCTLibContext::ClientMessageCallback(nullptr, nullptr, &plain);
  CS_CLIENTMSG withOs = ClientMessage(6, 1, 3, "read failed", "Connection reset");
  TCTLibContext::CSLibMessageCallback(nullptr, &withOs);  // the CS-Library handler formats alike
  auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 2u);
  // A non-empty OS string is added on its own line after "OS: "; the empty one of the first
  // message adds nothing.
  EXPECT_EQ(shown[0].Text,
            "Message: 50,  Severity: 5,  Origin: 7\r\rct_connect(): network packet layer: failed");
  EXPECT_EQ(shown[0].Caption, "CT-Library error");
  EXPECT_EQ(shown[1].Text, "Message: 3,  Severity: 6,  Origin: 1\r\rread failed\rOS: Connection reset");
  EXPECT_EQ(shown[1].Caption, "CT-Library error");
}

TEST_F(ContextTest, LibraryUsageErrorsReachTheClientHandler) {
  TCTLibContext ctx(nullptr);
  CS_INT bad = 0;
  // The library itself is given a TimeOut of 0, past the component's own check, so it refuses the
  // value and reports through the client handler; the text names the refusing routine.
  EXPECT_EQ(ct_config(ctx.Handle(), CS_SET, CS_TIMEOUT, &bad, CS_UNUSED, nullptr), CS_FAIL);
  auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Caption, "CT-Library error");
  EXPECT_NE(shown[0].Text.find("ct_config"), String::npos) << shown[0].Text;
}

// A connection made on the context, without handlers of its own, hands the
// server's messages to the context's server-message handler, which shows
// them by its filter: the error of a missing table is shown, the notice of
// a changed database is not.
TEST_F(ContextTest, ServerMessagesOfAConnectionReachTheServerMessageHandler) {
  // The server gets its own sa password and directory prefix; SetIniFile points the context at the
  // interfaces file the server wrote, so "PUBS" reaches it.
  const char* password = "sa-Context-4410";
  testsupport::EmbeddedServerOptions options;
  options.SaPassword = password;
  options.DirectoryPrefix = "ctlib-context";
  testsupport::EmbeddedServer server(options);
  TCTLibContext ctx(nullptr);
  ctx.SetIniFile(server.InterfacesFile().c_str());
  CS_CONNECTION* connection = nullptr;
  ASSERT_EQ(ct_con_alloc(ctx.Handle(), &connection), CS_SUCCEED);
  ct_con_props(connection, CS_SET, CS_USERNAME, const_cast<char*>("sa"), CS_NULLTERM, nullptr);
  ct_con_props(connection, CS_SET, CS_PASSWORD, const_cast<char*>(password), CS_NULLTERM, nullptr);
  ASSERT_EQ(ct_connect(connection, const_cast<char*>("PUBS"), CS_NULLTERM), CS_SUCCEED);

  struct Case {
    const char* sql;
    std::vector<String> captions;
  };
  const Case cases[] = {
      {"select * from nosuchtable", {"SQL Server Message - 208"}},
      {"use master", {}},
      {"raiserror 20001 'told by the server'", {"SQL Server Message - 20001"}},
  };
  // A fresh command per statement; calling ct_results until it stops returning CS_SUCCEED reads
  // every result, so every message of the batch has arrived before the captions are compared.
  for (const Case& c : cases) {
    boxes.Clear();
    CS_COMMAND* cmd = nullptr;
    ASSERT_EQ(ct_cmd_alloc(connection, &cmd), CS_SUCCEED);
    ASSERT_EQ(ct_command(cmd, CS_LANG_CMD, const_cast<char*>(c.sql), CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
    ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
    CS_INT type = 0;
    while (ct_results(cmd, &type) == CS_SUCCEED) {
    }
    ct_cmd_drop(cmd);
    std::vector<String> captions;
    for (const auto& box : boxes.Boxes()) captions.push_back(box.Caption);
    EXPECT_EQ(captions, c.captions) << c.sql;
  }
  // The recorder was last cleared at the start of the third case, so the one box left is the
  // raiserror message, which must carry the statement's string.
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].Text.find("told by the server"), String::npos) << boxes.Boxes()[0].Text;
  ct_close(connection, CS_FORCE_CLOSE);
  ct_con_drop(connection);
}

// The worker calls the handler, but the box is shown only when the test thread serves the
// synchronize queue, so the recorded thread is the test thread. ReleaseSynchronizeWaiters wakes
// the serving loop after done is set, so it sees the condition and returns true within its limit
// of 10000.
TEST_F(ContextTest, BoxOfAWorkerIsShownOnTheUserInterfaceThread) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    CS_SERVERMSG msg = ServerMessage(911, 11, 1, "Attempt to locate entry in sysdatabases");
    TCTLibContext::ServerMessageCallback(nullptr, nullptr, &msg);
    done = true;
    ReleaseSynchronizeWaiters();
  });
  EXPECT_TRUE(ServeSynchronizeUntil([&] { return done.load(); }, 10000));
  worker.join();
  auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Thread, std::this_thread::get_id());
  EXPECT_EQ(shown[0].Caption, "SQL Server Message - 911");
}

TEST_F(ContextTest, CompletionHandlerShowsItsNotice) {
  // Given null handles, the completion handler still shows its fixed notice and returns
  // CS_SUCCEED.
  EXPECT_EQ(TCTLibContext::CompletionCallback(nullptr, nullptr, 0, CS_SUCCEED), CS_SUCCEED);
  auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Text, "cl_completion_handler called. NOT CURRENTLY USED");
}

}  // namespace
