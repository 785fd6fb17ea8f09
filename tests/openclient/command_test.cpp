// The command layer's behaviours that a file of cases cannot show: one
// command at a time on a connection (same thread, other threads, the
// user-interface thread serving Synchronize while it waits), a lock held by
// a second connection, the three cancels, binds that cut or meet NULLs,
// ct_get_data in pieces, options given to the server, and calls out of
// order. Everything goes through the published interface.
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "ServerFixture.h"
#include "Thread.h"

namespace {

// Checks the command layer through the published calls. SetUp logs one connection in and gives it
// one command. Send, ReadRows, Drain and Run turn whatever comes back into a vector of strings, so
// one comparison checks a whole exchange: "succeed", "fail", "rows", "row:<first column>",
// "done:<row count>", then "end" or "rc:<code>". StopAtRows leaves a command at an unread row
// result, which holds the connection, so a test can then probe other calls, threads, cancels or
// binds. Table() makes table n with the rows (1,'one'), (2,'two') and (3,NULL), which most tests
// read or add to.
class CommandTest : public octest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // Called before any worker starts, so the later CheckSynchronize calls on this thread can
    // serve the workers' TThread::Synchronize steps.
    SetMainThread();
    conn = Alloc();
    ASSERT_EQ(Login(conn, "sa", octest::kSaPassword), CS_SUCCEED);
    // Clears whatever the login queued, so the counts a test takes with Count, ClientMessages and
    // ServerMessages start at zero; CallsOutOfOrderFailWithClientMessages expects exactly 8.
    ASSERT_EQ(ct_diag(conn, CS_CLEAR, CS_ALLMSG_TYPE, CS_UNUSED, nullptr), CS_SUCCEED);
    cmd = NewCommand(conn);
  }

  // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function; when the
  // alloc fails, the test goes on with a null command.
  static CS_COMMAND* NewCommand(CS_CONNECTION* c) {
    CS_COMMAND* made = nullptr;
    EXPECT_EQ(ct_cmd_alloc(c, &made), CS_SUCCEED);
    return made;
  }

  // When ct_command refuses, ct_send is never called. When ct_command succeeds but ct_send fails,
  // the text stays initiated, and a later bare ct_send can send it, as the pending-results and
  // time-out tests do.
  static CS_RETCODE Send(CS_COMMAND* command, const std::string& text) {
    if (ct_command(command, CS_LANG_CMD, text.c_str(), CS_NULLTERM, CS_UNUSED) != CS_SUCCEED)
      return CS_FAIL;
    return ct_send(command);
  }

  // Reads the rows of the current row result, the first column as text.
  static void ReadRows(CS_COMMAND* command, std::vector<std::string>& out) {
    // Only column 1 is bound, as NULL-terminated text in 256 bytes, and no copied length is asked
    // for.
    char text[256];
    CS_SMALLINT ind = 0;
    CS_DATAFMT fmt{};
    fmt.datatype = CS_CHAR_TYPE;
    fmt.maxlength = sizeof text;
    fmt.format = CS_FMT_NULLTERM;
    EXPECT_EQ(ct_bind(command, 1, &fmt, text, nullptr, &ind), CS_SUCCEED);
    // Any code other than CS_SUCCEED ends the loop: CS_ROW_FAIL, CS_END_DATA and CS_CANCELED all
    // stop it, and none is recorded. The caller's next ct_results shows what followed.
    while (ct_fetch(command, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED)
      out.push_back(ind == -1 ? "row:NULL" : std::string("row:") + text);
  }

  // Reads every result (after the rows of the current one when `in_rows`),
  // each row's first column as text; gives the result types, "row:<text>"
  // per row, and the code that ended them.
  static std::vector<std::string> Drain(CS_COMMAND* command, bool in_rows = false) {
    // With in_rows the caller is already at a row result, as StopAtRows leaves it, so there is no
    // "rows" entry for it.
    std::vector<std::string> out;
    if (in_rows) ReadRows(command, out);
    CS_INT type;
    CS_RETCODE rc;
    while ((rc = ct_results(command, &type)) == CS_SUCCEED) {
      if (type == CS_ROW_RESULT) {
        out.push_back("rows");
        ReadRows(command, out);
      } else if (type == CS_CMD_DONE) {
        CS_INT count = 0;
        // CS_ROW_COUNT is read at each done. Statements without a count show -1, as in Table's
        // "done:-1" for the create.
        EXPECT_EQ(ct_res_info(command, CS_ROW_COUNT, &count, CS_UNUSED, nullptr), CS_SUCCEED);
        out.push_back("done:" + std::to_string(count));
      } else {
        // Status, parameter and other result types all show as "other".
        out.push_back(type == CS_CMD_SUCCEED ? "succeed" : type == CS_CMD_FAIL ? "fail" : "other");
      }
    }
    // Any other ending, such as CS_FAIL or CS_CANCELED, is kept as its number, so an unexpected
    // end shows in the comparison.
    out.push_back(rc == CS_END_RESULTS ? "end" : "rc:" + std::to_string(rc));
    return out;
  }

  static std::vector<std::string> Run(CS_COMMAND* command, const std::string& text) {
    if (Send(command, text) != CS_SUCCEED) return {"send failed"};
    return Drain(command);
  }

  // Sends a select and stops at its row result, rows unread.
  static void StopAtRows(CS_COMMAND* command, const std::string& text) {
    // Callers that must stop when this fails wrap the call in ASSERT_NO_FATAL_FAILURE, because a
    // fatal failure here only returns from this helper.
    ASSERT_EQ(Send(command, text), CS_SUCCEED);
    CS_INT type = 0;
    ASSERT_EQ(ct_results(command, &type), CS_SUCCEED);
    ASSERT_EQ(type, CS_ROW_RESULT);
  }

  static bool HasClientMessage(CS_CONNECTION* c, const std::string& part) {
    for (const CS_CLIENTMSG& m : ClientMessages(c))
      if (std::string(m.msgstring).find(part) != std::string::npos) return true;
    return false;
  }

  void Table() {
    // The batch runs four statements. The create gives succeed and done:-1, and each of the three
    // inserts gives succeed and done:1, so there are 9 entries with "end".
    ASSERT_EQ(Run(cmd, "create table n (i int, s varchar(20) null)\n"
                       "insert n values (1, 'one') insert n values (2, 'two')\n"
                       "insert n values (3, null)"),
              (std::vector<std::string>{"succeed", "done:-1", "succeed", "done:1", "succeed",
                                        "done:1", "succeed", "done:1", "end"}));
  }

  CS_CONNECTION* conn = nullptr;
  CS_COMMAND* cmd = nullptr;
};

using Rows = std::vector<std::string>;

// ---- One command at a time -------------------------------------------------

TEST_F(CommandTest, SendWhileAnotherCommandHasResultsFailsWithClientMessage) {
  Table();
  StopAtRows(cmd, "select i from n");
  CS_COMMAND* other = NewCommand(conn);
  // The second command on the same connection is refused while the first still has results; its
  // text stays initiated.
  EXPECT_EQ(Send(other, "select 1"), CS_FAIL);
  EXPECT_TRUE(HasClientMessage(conn, "results pending")) << "no client message";
  // The first command's results are intact, and once they end the other may send.
  EXPECT_EQ(Drain(cmd, true), (Rows{"row:1", "row:2", "row:3", "done:3", "end"}));
  // There is no ct_command here: the text initiated before the refused send is sent as it stands.
  EXPECT_EQ(ct_send(other), CS_SUCCEED);  // its text is still there
  EXPECT_EQ(Drain(other), (Rows{"rows", "row:1", "done:1", "end"}));
}

TEST_F(CommandTest, ResendingAPendingCommandAndClosingABusyConnectionFail) {
  Table();
  StopAtRows(cmd, "select i from n");
  // While results are pending, the same command can neither send again nor be dropped, and the
  // connection cannot close. A CS_CANCEL_ALL frees all three.
  EXPECT_EQ(Send(cmd, "select 2"), CS_FAIL);
  EXPECT_EQ(ct_cmd_drop(cmd), CS_FAIL);
  EXPECT_EQ(ct_close(conn, CS_UNUSED), CS_FAIL);
  EXPECT_EQ(ct_cancel(nullptr, cmd, CS_CANCEL_ALL), CS_SUCCEED);
  EXPECT_EQ(Run(cmd, "select 2"), (Rows{"rows", "row:2", "done:1", "end"}));
}

TEST_F(CommandTest, CallsOutOfOrderFailWithClientMessages) {
  CS_INT type = 0;
  // Each refused call below adds one client message. That makes 8 in all: ct_results, ct_send, the
  // two ct_command calls, ct_res_info for a row count inside a row result, ct_describe of item 2
  // of 1, ct_bind of item 0 and ct_get_data before a fetch.
  EXPECT_EQ(ct_results(cmd, &type), CS_FAIL);  // nothing sent
  EXPECT_EQ(ct_send(cmd), CS_FAIL);            // nothing initiated
  EXPECT_EQ(ct_command(cmd, CS_RPC_CMD, "p", CS_NULLTERM, CS_UNUSED), CS_FAIL);
  EXPECT_EQ(ct_command(cmd, CS_LANG_CMD, "select 1", CS_NULLTERM, 12345), CS_FAIL);
  ASSERT_EQ(Send(cmd, "select 1 insert nosuch values (1)"), CS_SUCCEED);
  ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
  ASSERT_EQ(type, CS_ROW_RESULT);
  CS_INT value = 0;
  EXPECT_EQ(ct_res_info(cmd, CS_ROW_COUNT, &value, CS_UNUSED, nullptr), CS_FAIL);
  // CS_NUMDATA is allowed inside a row result and is not counted; the single column gives 1.
  EXPECT_EQ(ct_res_info(cmd, CS_NUMDATA, &value, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(value, 1);
  CS_DATAFMT fmt{};
  EXPECT_EQ(ct_describe(cmd, 2, &fmt), CS_FAIL);
  EXPECT_EQ(ct_bind(cmd, 0, &fmt, &value, nullptr, nullptr), CS_FAIL);
  EXPECT_EQ(ct_get_data(cmd, 1, &value, sizeof value, nullptr), CS_FAIL);  // no row yet
  EXPECT_EQ(Count(conn, CS_CLIENTMSG_TYPE), 8);  // one per refused call
  // The insert into a missing table shows as "fail" and done:-1 after the select's row.
  EXPECT_EQ(Drain(cmd, true), (Rows{"row:1", "done:1", "fail", "done:-1", "end"}));
  EXPECT_EQ(ct_results(cmd, &type), CS_FAIL);  // after the end
}

// Parameters follow a dynamic execute or a cursor only: on a language
// command ct_param is refused, and the command goes out without them.
TEST_F(CommandTest, ALanguageCommandTakesNoParameters) {
  // The refused ct_param adds one client message. The text is still sent, and the server then
  // reports @a itself.
  ASSERT_EQ(ct_command(cmd, CS_LANG_CMD, "select @a", CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
  CS_DATAFMT fmt{};
  std::strcpy(fmt.name, "@a");
  fmt.namelen = 2;
  fmt.datatype = CS_INT_TYPE;
  fmt.maxlength = sizeof(CS_INT);
  fmt.status = CS_INPUTVALUE;
  CS_INT a = 5;
  EXPECT_EQ(ct_param(cmd, &fmt, &a, sizeof a, 0), CS_FAIL);
  EXPECT_EQ(Count(conn, CS_CLIENTMSG_TYPE), 1);
  ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
  EXPECT_EQ(Drain(cmd), (Rows{"fail", "done:-1", "end"}));
  EXPECT_EQ(Count(conn, CS_SERVERMSG_TYPE), 1);  // 137: @a was never declared
}

// A bind whose format the library cannot honour is refused with a client
// message, as other bad arguments are; the item stays unbound.
struct BindRefusal {
  // Name becomes the suffix of the instantiated test's name. Spoil changes one field of an
  // otherwise valid numeric format.
  const char* Name;
  std::function<void(CS_DATAFMT&)> Spoil;
};

class BindRefusals : public CommandTest, public ::testing::WithParamInterface<BindRefusal> {};

TEST_P(BindRefusals, FailWithAClientMessage) {
  // This is the same select that AValidNumericBindTakesTheValue binds cleanly, so each failure
  // comes from the spoiled field.
  ASSERT_EQ(Send(cmd, "select convert(numeric(10,2), 12.5)"), CS_SUCCEED);
  CS_INT type = 0;
  ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
  ASSERT_EQ(type, CS_ROW_RESULT);
  CS_DATAFMT fmt{};
  fmt.datatype = CS_NUMERIC_TYPE;
  fmt.maxlength = sizeof(CS_NUMERIC);
  fmt.precision = 10;
  fmt.scale = 2;
  // The baseline count of 1 asks for one row per fetch; the spoilers try -3 and 2.
  fmt.count = 1;
  CS_NUMERIC value{};
  GetParam().Spoil(fmt);
  // Counting before the bind measures only the bind's own message.
  const int before = Count(conn, CS_CLIENTMSG_TYPE);
  EXPECT_EQ(ct_bind(cmd, 1, &fmt, &value, nullptr, nullptr), CS_FAIL);
  EXPECT_EQ(Count(conn, CS_CLIENTMSG_TYPE), before + 1);
  // The refused bind leaves item 1 unbound, so ReadRows' text bind takes it and reads the value as
  // "12.50".
  EXPECT_EQ(Drain(cmd, true), (Rows{"row:12.50", "done:1", "end"})) << "the column stays unbound";
}

// Eight spoilers. Precision 200 and 0, scale -5, scale 11 over precision 10, precision 78 on a
// decimal, and datatype 9999.
INSTANTIATE_TEST_SUITE_P(
    Table, BindRefusals,
    ::testing::Values(BindRefusal{"NegativeCount", [](CS_DATAFMT& f) { f.count = -3; }},
                      BindRefusal{"ArrayCount", [](CS_DATAFMT& f) { f.count = 2; }},
                      BindRefusal{"PrecisionAboveTheMost", [](CS_DATAFMT& f) { f.precision = 200; }},
                      BindRefusal{"PrecisionZero", [](CS_DATAFMT& f) { f.precision = 0; }},
                      BindRefusal{"NegativeScale", [](CS_DATAFMT& f) { f.scale = -5; }},
                      BindRefusal{"ScaleAbovePrecision", [](CS_DATAFMT& f) { f.scale = 11; }},
                      BindRefusal{"DecimalPrecision",
                                  [](CS_DATAFMT& f) {
                                    f.datatype = CS_DECIMAL_TYPE;
                                    f.precision = 78;
                                  }},
                      BindRefusal{"UnknownType", [](CS_DATAFMT& f) { f.datatype = 9999; }}),
    [](const auto& info) { return std::string(info.param.Name); });

// The same format put right binds: the refusals above come from the field
// each spoils.
TEST_F(CommandTest, AValidNumericBindTakesTheValue) {
  ASSERT_EQ(Send(cmd, "select convert(numeric(10,2), 12.5)"), CS_SUCCEED);
  CS_INT type = 0;
  ASSERT_EQ(ct_results(cmd, &type), CS_SUCCEED);
  CS_DATAFMT fmt{};
  fmt.datatype = CS_NUMERIC_TYPE;
  fmt.maxlength = sizeof(CS_NUMERIC);
  fmt.precision = 10;
  fmt.scale = 2;
  fmt.count = 0;
  CS_NUMERIC value{};
  // With count 0, the same format as the refusals binds, and the fetch fills the CS_NUMERIC
  // record.
  ASSERT_EQ(ct_bind(cmd, 1, &fmt, &value, nullptr, nullptr), CS_SUCCEED);
  CS_INT rows = 0;
  ASSERT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows), CS_SUCCEED);
  EXPECT_EQ(value.precision, 10);
  EXPECT_EQ(value.scale, 2);
  EXPECT_EQ(value.array[0], 0) << "positive";
  // Cancels the rest of the results rather than draining them.
  ASSERT_EQ(ct_cancel(nullptr, cmd, CS_CANCEL_ALL), CS_SUCCEED);
}

TEST_F(CommandTest, TextInPiecesAndWithALength) {
  // The first piece is null-terminated and marked CS_MORE. The second gives length 7, so only "+
  // 'bc' " is taken and " and the rest" is ignored. The batch becomes "select 'a' + 'bc' ", which
  // yields "abc".
  ASSERT_EQ(ct_command(cmd, CS_LANG_CMD, "select 'a' ", CS_NULLTERM, CS_MORE), CS_SUCCEED);
  ASSERT_EQ(ct_command(cmd, CS_LANG_CMD, "+ 'bc' and the rest", 7, CS_END), CS_SUCCEED);
  ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
  EXPECT_EQ(Drain(cmd), (Rows{"rows", "row:abc", "done:1", "end"}));
}

// ---- Other threads -----------------------------------------------------------

TEST_F(CommandTest, AnotherThreadWaitsForTheConnectionThenSends) {
  Table();
  StopAtRows(cmd, "select i from n");
  CS_COMMAND* other = NewCommand(conn);
  std::atomic<bool> sent{false};
  // The worker's Send blocks while cmd holds the connection. The flag shows it did get past the
  // send, and it is checked only after the worker is done.
  auto worker = std::async(std::launch::async, [&] {
    const CS_RETCODE rc = Send(other, "select 'worker'");
    sent = true;
    return rc == CS_SUCCEED ? Drain(other) : Rows{"send failed"};
  });
  // The worker cannot have sent while the rows are unread; reading them all
  // releases the connection.
  EXPECT_EQ(Drain(cmd, true), (Rows{"row:1", "row:2", "row:3", "done:3", "end"}));
  EXPECT_EQ(worker.get(), (Rows{"rows", "row:worker", "done:1", "end"}));
  EXPECT_TRUE(sent);
}

TEST_F(CommandTest, WaitOnTheUserInterfaceThreadServesSynchronize) {
  Table();
  CS_INT timeout = 10;  // a wait that served nothing fails instead of hanging
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &timeout, CS_UNUSED, nullptr), CS_SUCCEED);
  CS_COMMAND* other = NewCommand(conn);
  // The worker fulfils the promise once it holds the connection, so the main thread's Run surely
  // has to wait for it.
  std::promise<void> holding;
  auto worker = std::async(std::launch::async, [&] {
    StopAtRows(other, "select i from n");
    holding.set_value();
    // Needs the user-interface thread while the connection is held.
    std::string seen;
    // This blocks the worker until the main thread serves the step, and meanwhile the connection
    // stays held. Run on the main thread can finish only if its wait serves Synchronize.
    TThread::Synchronize(nullptr, [&] { seen = "served"; });
    Rows rows = Drain(other, true);
    rows.insert(rows.begin(), seen);
    return rows;
  });
  holding.get_future().wait();
  // This send waits for the worker, which waits for this thread's step.
  EXPECT_EQ(Run(cmd, "select 'ui'"), (Rows{"rows", "row:ui", "done:1", "end"}));
  // After Run returns, the main thread keeps serving until the worker ends, so the worker cannot
  // be left blocked in Synchronize.
  while (worker.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    CheckSynchronize(10);
  // "served" comes before the rows: the step ran before the worker read its rows.
  EXPECT_EQ(worker.get(), (Rows{"served", "row:1", "row:2", "row:3", "done:3", "end"}));
}

TEST_F(CommandTest, LockWaitOnTheUserInterfaceThreadServesSynchronize) {
  Table();
  CS_INT timeout = 10;  // far beyond what the worker needs once served
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &timeout, CS_UNUSED, nullptr), CS_SUCCEED);
  CS_CONNECTION* second = Alloc();
  ASSERT_EQ(Login(second, "sa", octest::kSaPassword), CS_SUCCEED);
  CS_COMMAND* cmd2 = NewCommand(second);
  std::promise<void> locked;
  auto worker = std::async(std::launch::async, [&] {
    // The second connection opens a transaction and inserts 4. Its lock makes the main thread's
    // insert wait.
    Rows rows = Run(cmd2, "begin tran insert n values (4, 'four')");
    locked.set_value();
    // Commits only once the user-interface thread has served this step.
    TThread::Synchronize(nullptr, [] {});
    for (const std::string& r : Run(cmd2, "commit tran")) rows.push_back(r);
    return rows;
  });
  locked.get_future().wait();
  // The count is 5 after the three rows of Table, the worker's 4 and this insert's 5.
  EXPECT_EQ(Run(cmd, "insert n values (5, 'five') select count(*) from n"),
            (Rows{"succeed", "done:1", "rows", "row:5", "done:1", "end"}));
  // Should the insert have given up instead, the worker's step still runs.
  while (worker.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    CheckSynchronize(10);
  // The begin tran batch gives succeed, done:-1, succeed, done:1 and end; the commit gives
  // succeed, done:-1 and end.
  EXPECT_EQ(worker.get(), (Rows{"succeed", "done:-1", "succeed", "done:1", "end", "succeed",
                                "done:-1", "end"}));
}

TEST_F(CommandTest, WaitEndsAtTheContextTimeoutWithClientMessage) {
  CS_INT timeout = 1;
  // With a one-second context time-out, the main thread's send gives up while the worker holds the
  // connection.
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &timeout, CS_UNUSED, nullptr), CS_SUCCEED);
  CS_COMMAND* other = NewCommand(conn);
  std::promise<void> holding, done;
  auto worker = std::async(std::launch::async, [&] {
    StopAtRows(other, "select 1");
    holding.set_value();
    // The worker keeps its unread row until the main thread has seen the time-out.
    done.get_future().wait();
    return Drain(other, true);
  });
  holding.get_future().wait();
  EXPECT_EQ(Send(cmd, "select 2"), CS_FAIL);
  EXPECT_TRUE(HasClientMessage(conn, "time-out")) << "no client message";
  done.set_value();
  EXPECT_EQ(worker.get(), (Rows{"row:1", "done:1", "end"}));
  // The timed-out send left its text initiated; once the worker drains, a bare ct_send sends it.
  EXPECT_EQ(ct_send(cmd), CS_SUCCEED);
  EXPECT_EQ(Drain(cmd), (Rows{"rows", "row:2", "done:1", "end"}));
}

// ---- A second connection ------------------------------------------------------

TEST_F(CommandTest, LockOfAnotherConnectionTimesOutWithServerMessage) {
  Table();
  CS_INT timeout = 1;
  // The one-second time-out bounds how long the second connection waits for the lock that cmd's
  // open transaction holds.
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &timeout, CS_UNUSED, nullptr), CS_SUCCEED);
  CS_CONNECTION* second = Alloc();
  ASSERT_EQ(Login(second, "sa", octest::kSaPassword), CS_SUCCEED);
  // Clears the second connection's login messages, so front() below is the lock failure.
  ASSERT_EQ(ct_diag(second, CS_CLEAR, CS_ALLMSG_TYPE, CS_UNUSED, nullptr), CS_SUCCEED);
  CS_COMMAND* cmd2 = NewCommand(second);
  ASSERT_EQ(Run(cmd, "begin tran insert n values (4, 'four')"),
            (Rows{"succeed", "done:-1", "succeed", "done:1", "end"}));
  // The statement fails with a server message; the batch goes on.
  EXPECT_EQ(Run(cmd2, "insert n values (5, 'five') select 'after'"),
            (Rows{"fail", "done:-1", "rows", "row:after", "done:1", "end"}));
  const auto messages = ServerMessages(second);
  ASSERT_FALSE(messages.empty());
  EXPECT_GT(messages.front().severity, 10);
  EXPECT_EQ(std::string(messages.front().svrname), "PUBS");
  // Once the first commits, both rows are there.
  ASSERT_EQ(Run(cmd, "commit tran"), (Rows{"succeed", "done:-1", "end"}));
  // Once the commit frees the lock, the retried insert succeeds, and the count is 5: three from
  // Table, plus 4 and 5.
  EXPECT_EQ(Run(cmd2, "insert n values (5, 'five') select count(*) from n"),
            (Rows{"succeed", "done:1", "rows", "row:5", "done:1", "end"}));
}

// ---- Cancels -----------------------------------------------------------------

TEST_F(CommandTest, CancelAllDropsTheResultsAndLeavesTheCommandReusable) {
  Table();
  StopAtRows(cmd, "select i from n select 'second'");
  // One of the three rows is read before the cancel, to show that rows partly read are dropped
  // too.
  ASSERT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(ct_cancel(nullptr, cmd, CS_CANCEL_ALL), CS_SUCCEED);
  CS_INT type;
  // Nothing is left to read, not even the second select, so ct_results is refused.
  EXPECT_EQ(ct_results(cmd, &type), CS_FAIL);
  EXPECT_EQ(Run(cmd, "select count(*) from n"), (Rows{"rows", "row:3", "done:1", "end"}));
}

TEST_F(CommandTest, CancelAllOnTheConnectionFreesIt) {
  Table();
  StopAtRows(cmd, "select i from n");
  CS_COMMAND* other = NewCommand(conn);
  ASSERT_EQ(ct_command(other, CS_LANG_CMD, "select 9", CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
  // A cancel given the connection alone frees the connection from cmd's pending rows. It also
  // clears other's initiated but unsent text, so the bare ct_send after it fails.
  EXPECT_EQ(ct_cancel(conn, nullptr, CS_CANCEL_ALL), CS_SUCCEED);
  EXPECT_EQ(ct_send(other), CS_FAIL);  // its unsent text was cleared too
  EXPECT_EQ(Run(other, "select 9"), (Rows{"rows", "row:9", "done:1", "end"}));
  // This cancel gets both a connection and a command and is refused. CS_CANCEL_CURRENT is refused
  // when only a connection is given.
  EXPECT_EQ(ct_cancel(conn, cmd, CS_CANCEL_ALL), CS_FAIL);  // both given
  EXPECT_EQ(ct_cancel(conn, nullptr, CS_CANCEL_CURRENT), CS_FAIL);
}

TEST_F(CommandTest, CancelCurrentDropsOnlyTheCurrentRows) {
  Table();
  StopAtRows(cmd, "select i from n select 'next'");
  EXPECT_EQ(ct_cancel(nullptr, cmd, CS_CANCEL_CURRENT), CS_SUCCEED);
  // Only the current row result is dropped. Its done still reports all 3 rows, and the second
  // select follows.
  EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_END_DATA);
  EXPECT_EQ(Drain(cmd), (Rows{"done:3", "rows", "row:next", "done:1", "end"}));
}

TEST_F(CommandTest, CancelAttentionAnswersTheNextReadWithCanceled) {
  Table();
  StopAtRows(cmd, "select i from n select 'next'");
  EXPECT_EQ(ct_cancel(nullptr, cmd, CS_CANCEL_ATTN), CS_SUCCEED);
  // rows starts at 7, so the 0 afterwards shows that the cancelled fetch wrote it.
  CS_INT rows = 7;
  EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows), CS_CANCELED);
  EXPECT_EQ(rows, 0);
  // After the canceled read, the command takes a new batch with no further ct_results.
  EXPECT_EQ(Run(cmd, "select 'again'"), (Rows{"rows", "row:again", "done:1", "end"}));
}

// An attention from another thread stops a statement part-way: a join of a
// thousand rows three times over would count for minutes.
TEST_F(CommandTest, CancelAttentionFromAnotherThreadStopsALongStatement) {
  // Starting from one row, the loop doubles big ten times to 1024 rows. The triple join would
  // count 1024³, about 1.07 billion combinations. Only the batch's last entry is checked.
  ASSERT_EQ(Run(cmd, "create table big (i int) insert big values (1)\n"
                     "declare @n int select @n = 0\n"
                     "while @n < 10 begin insert big select i from big select @n = @n + 1 end")
                .back(),
            "end");
  StopAtRows(cmd, "select count(*) from big a, big b, big c");
  std::thread attention([this] {
    // Late enough that the count is running when the flag goes up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ct_cancel(nullptr, cmd, CS_CANCEL_ATTN), CS_SUCCEED);
  });
  // This fetch is still computing the count when the other thread's attention arrives, and it ends
  // with CS_CANCELED.
  EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_CANCELED);
  // Joining before the next checks ensures the thread's own EXPECT has run.
  attention.join();
  CS_INT type = 0;
  EXPECT_EQ(ct_results(cmd, &type), CS_CANCELED);
  EXPECT_EQ(ct_results(cmd, &type), CS_FAIL);  // nothing left
  // The table is whole after the cancel: still 1024 rows.
  EXPECT_EQ(Run(cmd, "select count(*) from big"), (Rows{"rows", "row:1024", "done:1", "end"}));
}

// ---- Binds and pieces ----------------------------------------------------------

TEST_F(CommandTest, TruncatedTextGivesRowFailAndTheTrueLength) {
  ASSERT_NO_FATAL_FAILURE(StopAtRows(cmd, "select 'Grüße!', 42"));
  char text[5];
  CS_INT copied = 0;
  CS_SMALLINT ind = 0;
  CS_DATAFMT fmt{};
  fmt.datatype = CS_CHAR_TYPE;
  // Five bytes leave room for four bytes of text and the terminator.
  fmt.maxlength = sizeof text;
  fmt.format = CS_FMT_NULLTERM;
  ASSERT_EQ(ct_bind(cmd, 1, &fmt, text, &copied, &ind), CS_SUCCEED);
  CS_INT number = 0, ncopied = 0;
  // nind starts at 5, so the 0 afterwards shows it was written.
  CS_SMALLINT nind = 5;
  CS_DATAFMT nfmt{};
  nfmt.datatype = CS_INT_TYPE;
  nfmt.maxlength = sizeof number;
  ASSERT_EQ(ct_bind(cmd, 2, &nfmt, &number, &ncopied, &nind), CS_SUCCEED);
  CS_INT rows = 0;
  EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows), CS_ROW_FAIL);
  EXPECT_EQ(rows, 1);
  // In UTF-8, G and r take one byte each, ü and ß two each, e and ! one each, so 8 bytes. The
  // indicator gets that true length.
  EXPECT_EQ(ind, 8);  // "Grüße!" is 8 bytes
  // The first four bytes are G, r and ü's two bytes. Taking ß would need bytes 5 and 6, so the cut
  // falls before it.
  EXPECT_STREQ(text, "Gr\xc3\xbc");  // cut on a character boundary
  EXPECT_EQ(copied, 5);  // the 4 bytes kept and the terminator
  EXPECT_EQ(number, 42);  // the other column is read all the same
  EXPECT_EQ(nind, 0);
  EXPECT_EQ(ncopied, 4);
  EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows), CS_END_DATA);
  EXPECT_EQ(Drain(cmd), (Rows{"done:1", "end"}));
}

TEST_F(CommandTest, NullGivesIndicatorMinusOneAndTheDefaultNullValue) {
  struct Target {
    CS_INT type;
    CS_INT format;
    CS_INT size;  // of a fixed type
  };
  const Target targets[] = {{CS_CHAR_TYPE, CS_FMT_NULLTERM, 0},
                            {CS_INT_TYPE, CS_FMT_UNUSED, sizeof(CS_INT)},
                            {CS_FLOAT_TYPE, CS_FMT_UNUSED, sizeof(CS_FLOAT)},
                            {CS_DATETIME_TYPE, CS_FMT_UNUSED, sizeof(CS_DATETIME)},
                            {CS_MONEY_TYPE, CS_FMT_UNUSED, sizeof(CS_MONEY)},
                            {CS_CHAR_TYPE, CS_FMT_PADBLANK, 0}};
  for (const Target& t : targets) {
    SCOPED_TRACE(t.type);
    ASSERT_NO_FATAL_FAILURE(StopAtRows(cmd, "select convert(int, null)"));
    char buffer[16];
    // The 0x55 fill and copied set to 99 make any byte or length the fetch writes show.
    std::memset(buffer, 0x55, sizeof buffer);
    CS_INT copied = 99;
    CS_SMALLINT ind = 0;
    CS_DATAFMT fmt{};
    fmt.datatype = t.type;
    // Every fixed type gets maxlength 8. For CS_INT that exceeds its 4 bytes, so buffer[4] must
    // still be 0x55.
    fmt.maxlength = t.type == CS_CHAR_TYPE ? 6 : 8;
    fmt.format = t.format;
    ASSERT_EQ(ct_bind(cmd, 1, &fmt, buffer, &copied, &ind), CS_SUCCEED);
    EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
    EXPECT_EQ(ind, -1);
    if (t.type == CS_CHAR_TYPE) {
      // A NULL bound as text copies nothing. The null-terminated form leaves an empty string, and
      // the padded form leaves six blanks.
      EXPECT_EQ(copied, 0);
      if (t.format == CS_FMT_NULLTERM) EXPECT_STREQ(buffer, "");
      else EXPECT_EQ(std::string(buffer, 6), "      ");
    } else {
      EXPECT_EQ(copied, t.size);
      const char zeros[8] = {};
      EXPECT_EQ(std::memcmp(buffer, zeros, static_cast<size_t>(t.size)), 0);
      EXPECT_EQ(buffer[t.size], 0x55);  // nothing written past the value
    }
    EXPECT_EQ(Drain(cmd), (Rows{"done:1", "end"}));
  }
}

TEST_F(CommandTest, BindsConvertAsCsConvertDoes) {
  ASSERT_NO_FATAL_FAILURE(StopAtRows(cmd, "select '123', 'x1', 300"));
  CS_INT number = 0;
  CS_TINYINT tiny = 0;
  CS_SMALLINT ind1 = 5, ind2 = 5, ind3 = 5;
  CS_DATAFMT fmt{};
  fmt.datatype = CS_INT_TYPE;
  fmt.maxlength = sizeof number;
  // bad is the same int format as fmt, used for the non-numeric column.
  CS_DATAFMT bad = fmt;
  CS_INT ignored = 0;
  CS_DATAFMT small{};
  small.datatype = CS_TINYINT_TYPE;
  small.maxlength = 1;
  ASSERT_EQ(ct_bind(cmd, 1, &fmt, &number, nullptr, &ind1), CS_SUCCEED);
  ASSERT_EQ(ct_bind(cmd, 2, &bad, &ignored, nullptr, &ind2), CS_SUCCEED);
  ASSERT_EQ(ct_bind(cmd, 3, &small, &tiny, nullptr, &ind3), CS_SUCCEED);
  // Columns 2 and 3 fail to convert, so the row gives CS_ROW_FAIL, while column 1 still gets 123
  // with indicator 0.
  EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_ROW_FAIL);
  EXPECT_EQ(number, 123);
  EXPECT_EQ(ind1, 0);
  EXPECT_GT(ind2, 0);  // not a number
  EXPECT_GT(ind3, 0);  // 300 overflows a tinyint
  EXPECT_TRUE(HasClientMessage(conn, "ct_fetch")) << "no client message";
  EXPECT_EQ(Drain(cmd), (Rows{"done:1", "end"}));
}

// Each kind of value bound as text reads as cs_convert writes it: the
// server's text forms, a real's own digits, a small date-time to the
// minute, a text cut on a character boundary or at a zero byte, a number
// or a date-time too long for the buffer refused rather than cut.
TEST_F(CommandTest, ValuesBoundAsTextReadInTheirTextForms) {
  using namespace std::string_literals;
  // bytes is compared over its own size, so embedded zeros and terminators count. copied includes
  // the terminator for CS_FMT_NULLTERM: 12 for the 11 characters of -2147483648. The refused rows,
  // such as 123456 into 4 bytes, leave the '#' fill and copied 0. The CS_VARCHAR case expects the
  // record's length prefix of 4, then the text.
  struct Case {
    const char* select;
    CS_INT type;
    CS_INT format;
    CS_INT maxlength;
    CS_RETCODE fetched;
    std::string bytes;  // the buffer's first bytes afterwards
    CS_INT copied;
  } cases[] = {
      {"select convert(int, -2147483648)", CS_CHAR_TYPE, CS_FMT_NULLTERM, 32, CS_SUCCEED, "-2147483648\0"s, 12},
      {"select convert(tinyint, 255)", CS_CHAR_TYPE, CS_FMT_UNUSED, 32, CS_SUCCEED, "255"s, 3},
      {"select 123456", CS_CHAR_TYPE, CS_FMT_NULLTERM, 4, CS_ROW_FAIL, "####"s, 0},
      {"select 1.5e0 * 1.5e0", CS_CHAR_TYPE, CS_FMT_NULLTERM, 32, CS_SUCCEED, "2.25\0"s, 5},
      {"select convert(real, 0.1)", CS_CHAR_TYPE, CS_FMT_NULLTERM, 32, CS_SUCCEED, "0.1\0"s, 4},
      {"select convert(datetime, '2025-09-07 16:32:53.490')", CS_CHAR_TYPE, CS_FMT_NULLTERM, 32, CS_SUCCEED,
       "Sep  7 2025  4:32:53:490PM\0"s, 27},
      {"select convert(smalldatetime, '2025-09-07 16:32:53')", CS_CHAR_TYPE, CS_FMT_NULLTERM, 32, CS_SUCCEED,
       "Sep  7 2025  4:33:00:000PM\0"s, 27},
      {"select convert(datetime, '2025-09-07')", CS_CHAR_TYPE, CS_FMT_NULLTERM, 10, CS_ROW_FAIL, "##########"s, 0},
      {"select 'ab'", CS_CHAR_TYPE, CS_FMT_PADBLANK, 6, CS_SUCCEED, "ab    "s, 6},
      {"select 'Grüße!'", CS_LONGCHAR_TYPE, CS_FMT_UNUSED, 4, CS_ROW_FAIL, "Gr\xc3\xbc"s, 4},
      {"select 'a' + char(0) + 'b'", CS_CHAR_TYPE, CS_FMT_NULLTERM, 32, CS_SUCCEED, "a\0"s, 2},
      {"select 'wxyz'", CS_VARCHAR_TYPE, CS_FMT_UNUSED, sizeof(CS_VARCHAR), CS_SUCCEED, "\x04\x00wxyz"s, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    ASSERT_NO_FATAL_FAILURE(StopAtRows(cmd, c.select));
    // One buffer size serves every case: the CS_VARCHAR record's. The '#' fill shows which bytes
    // the fetch did not touch.
    std::vector<char> buffer(sizeof(CS_VARCHAR), '#');
    CS_INT copied = -1;
    CS_SMALLINT ind = 0;
    CS_DATAFMT fmt{};
    fmt.datatype = c.type;
    fmt.maxlength = c.maxlength;
    fmt.format = c.format;
    ASSERT_EQ(ct_bind(cmd, 1, &fmt, buffer.data(), &copied, &ind), CS_SUCCEED);
    EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), c.fetched);
    EXPECT_EQ(std::string(buffer.data(), c.bytes.size()), c.bytes);
    EXPECT_EQ(copied, c.copied);
    // On a failed row the indicator holds the value's true length, so it is positive.
    if (c.fetched == CS_SUCCEED) EXPECT_EQ(ind, 0);
    else EXPECT_GT(ind, 0);
    EXPECT_EQ(Drain(cmd), (Rows{"done:1", "end"}));
  }
}

TEST_F(CommandTest, NarrowBuffersOfRecordTypesAreNeverOverrun) {
  // A caller may bind a CS_VARCHAR or CS_NUMERIC into a buffer of the
  // column's display width, shorter than the record: maxlength is kept.
  ASSERT_NO_FATAL_FAILURE(StopAtRows(
      cmd, "select convert(varchar(20), 'hello world'), convert(varchar(5), 'abc'), "
           "convert(numeric(10,2), 12345.67)"));
  struct Guarded {
    // Sixteen bytes for the value plus eight guard bytes, all filled with 0xEE.
    unsigned char bytes[16 + 8];
  };
  Guarded cut, fits, number;
  for (Guarded* g : {&cut, &fits, &number}) std::memset(g->bytes, 0xEE, sizeof g->bytes);
  CS_SMALLINT ind[3] = {};
  CS_INT copied[3] = {};
  CS_DATAFMT vfmt{};
  vfmt.datatype = CS_VARCHAR_TYPE;
  // Eight bytes hold the two-byte length and 6 characters. 'hello world' is cut to "hello " with
  // indicator 11, and 'abc' fits with length 3.
  vfmt.maxlength = 8;
  CS_DATAFMT nfmt{};
  nfmt.datatype = CS_NUMERIC_TYPE;
  nfmt.precision = 10;
  nfmt.scale = 2;
  // Thirteen bytes are less than a whole CS_NUMERIC record. The checks at 1074 and 1077 show the
  // fetch wrote no more than that, and that the bytes written hold the whole value.
  nfmt.maxlength = 13;
  ASSERT_EQ(ct_bind(cmd, 1, &vfmt, cut.bytes, &copied[0], &ind[0]), CS_SUCCEED);
  ASSERT_EQ(ct_bind(cmd, 2, &vfmt, fits.bytes, &copied[1], &ind[1]), CS_SUCCEED);
  ASSERT_EQ(ct_bind(cmd, 3, &nfmt, number.bytes, &copied[2], &ind[2]), CS_SUCCEED);
  // The cut varchar makes the row fail. The other two columns still read, with indicator 0.
  EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_ROW_FAIL);
  CS_SMALLINT len = 0;
  std::memcpy(&len, cut.bytes, sizeof len);
  EXPECT_EQ(len, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(cut.bytes) + 2, 6), "hello ");
  EXPECT_EQ(ind[0], 11);
  std::memcpy(&len, fits.bytes, sizeof len);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(ind[1], 0);
  EXPECT_EQ(ind[2], 0);
  for (const Guarded* g : {&cut, &fits})
    for (size_t i = 8; i < sizeof g->bytes; ++i) EXPECT_EQ(g->bytes[i], 0xEE) << i;
  for (size_t i = 13; i < sizeof number.bytes; ++i) EXPECT_EQ(number.bytes[i], 0xEE) << i;
  // The numeric's prefix is the whole value.
  CS_NUMERIC whole{};
  std::memcpy(&whole, number.bytes, 13);
  CS_DATAFMT to{};
  to.datatype = CS_CHAR_TYPE;
  to.maxlength = 32;
  to.format = CS_FMT_NULLTERM;
  char text[32];
  // The copy is now a full record, so the source length given to cs_convert matches it.
  nfmt.maxlength = sizeof whole;
  ASSERT_EQ(cs_convert(ctx, &nfmt, &whole, &to, text, nullptr), CS_SUCCEED);
  EXPECT_STREQ(text, "12345.67");
  EXPECT_EQ(Drain(cmd), (Rows{"done:1", "end"}));
}

TEST_F(CommandTest, GetDataReadsUnboundColumnsInPieces) {
  ASSERT_NO_FATAL_FAILURE(StopAtRows(cmd, "select 'abcdefghij', convert(varchar, null), 258"));
  ASSERT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
  char piece[4];
  CS_INT n = -1;
  std::string whole;
  // The 10 characters come in pieces of 4, 4 and 2. The first two pieces give CS_SUCCEED, and the
  // last gives CS_END_ITEM with n equal to 2.
  EXPECT_EQ(ct_get_data(cmd, 1, piece, sizeof piece, &n), CS_SUCCEED);
  whole.append(piece, static_cast<size_t>(n));
  EXPECT_EQ(ct_get_data(cmd, 1, piece, sizeof piece, &n), CS_SUCCEED);
  whole.append(piece, static_cast<size_t>(n));
  EXPECT_EQ(ct_get_data(cmd, 1, piece, sizeof piece, &n), CS_END_ITEM);
  whole.append(piece, static_cast<size_t>(n));
  EXPECT_EQ(whole, "abcdefghij");
  EXPECT_EQ(ct_get_data(cmd, 2, piece, sizeof piece, &n), CS_END_ITEM);  // NULL
  EXPECT_EQ(n, 0);
  CS_INT value = 0;
  // The last column of the row ends with CS_END_DATA rather than CS_END_ITEM. Its 4 bytes are the
  // int 258.
  EXPECT_EQ(ct_get_data(cmd, 3, &value, sizeof value, &n), CS_END_DATA);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(value, 258);
  // Items are read in ascending order only, so going back to column 1 is refused.
  EXPECT_EQ(ct_get_data(cmd, 1, piece, sizeof piece, &n), CS_FAIL);  // ascending only
  EXPECT_EQ(ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_END_DATA);
  EXPECT_EQ(Drain(cmd), (Rows{"done:1", "end"}));
}

// ---- Options -------------------------------------------------------------------

TEST_F(CommandTest, OptionsReachTheServerAtTheNextSend) {
  Table();
  ASSERT_EQ(Run(cmd, "create table tx (t text null) insert tx values ('abcdefgh')"),
            (Rows{"succeed", "done:-1", "succeed", "done:1", "end"}));
  ASSERT_EQ(Run(cmd, "create table ts (s varchar(2))"), (Rows{"succeed", "done:-1", "end"}));
  // The unfiltered select of Table's three rows, which is the result of most queries once their
  // option is cleared.
  const Rows all{"rows", "row:1", "row:2", "row:3", "done:3", "end"};
  struct Case {
    CS_INT option;
    CS_INT value;
    const char* query;
    Rows set;      // what the query gives with the option set
    Rows cleared;  // and once it is cleared
  };
  // Each case sets its option, runs the query, clears the option and runs it again, so no option
  // carries over into the next case. NOCOUNT leaves the rows but the done reports -1. FORMATONLY
  // gives the row result with no rows. TEXTSIZE 3 cuts 'abcdefgh' to 'abc'. Under CHAINXACTS the
  // select opens a transaction, so @@trancount is 1 and the commit succeeds; cleared, it is 0 and
  // the commit fails. STR_RTRUNC makes 'abc' into varchar(2) fail.
  const Case cases[] = {
      {CS_OPT_ROWCOUNT, 2, "select i from n order by i", {"rows", "row:1", "row:2", "done:2", "end"}, all},
      {CS_OPT_NOCOUNT, CS_TRUE, "select i from n order by i",
       {"rows", "row:1", "row:2", "row:3", "done:-1", "end"}, all},
      {CS_OPT_FORMATONLY, CS_TRUE, "select i from n order by i", {"rows", "done:-1", "end"}, all},
      {CS_OPT_TEXTSIZE, 3, "select t from tx", {"rows", "row:abc", "done:1", "end"},
       {"rows", "row:abcdefgh", "done:1", "end"}},
      {CS_OPT_ISOLATION, CS_OPT_LEVEL3, "select @@isolation", {"rows", "row:3", "done:1", "end"},
       {"rows", "row:1", "done:1", "end"}},
      {CS_OPT_CHAINXACTS, CS_TRUE, "select i from n where i = 1 select @@trancount commit tran",
       {"rows", "row:1", "done:1", "rows", "row:1", "done:1", "succeed", "done:-1", "end"},
       {"rows", "row:1", "done:1", "rows", "row:0", "done:1", "fail", "done:-1", "end"}},
      // Nothing runs: only the done that ends every batch.
      {CS_OPT_NOEXEC, CS_TRUE, "select i from n order by i", {"succeed", "done:-1", "end"}, all},
      {CS_OPT_PARSEONLY, CS_TRUE, "select i from n order by i", {"succeed", "done:-1", "end"}, all},
      // Cleared, arithabort is the server's default again: on.
      {CS_OPT_ARITHABORT, CS_FALSE, "select i / 0 from n where i = 1",
       {"rows", "row:NULL", "done:1", "end"}, {"rows", "fail", "done:0", "end"}},
      {CS_OPT_ARITHIGNORE, CS_TRUE, "select i / 0 from n where i = 1",
       {"rows", "row:NULL", "done:1", "end"}, {"rows", "fail", "done:0", "end"}},
      {CS_OPT_STR_RTRUNC, CS_TRUE, "insert ts values ('abc')", {"fail", "done:-1", "end"},
       {"succeed", "done:1", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // Copied to a local, because ct_options takes a pointer to a non-const value.
    CS_INT value = c.value;
    ASSERT_EQ(ct_options(conn, CS_SET, c.option, &value, CS_UNUSED, nullptr), CS_SUCCEED);
    EXPECT_EQ(Run(cmd, c.query), c.set);
    ASSERT_EQ(ct_options(conn, CS_CLEAR, c.option, nullptr, CS_UNUSED, nullptr), CS_SUCCEED);
    EXPECT_EQ(Run(cmd, c.query), c.cleared);
  }
}

TEST_F(CommandTest, ABatchSetOptionStaysUntilTheClientChangesIt) {
  Table();
  // A rowcount set by a batch lasts into later batches. Only the ct_options call below replaces it
  // with 2.
  EXPECT_EQ(Run(cmd, "set rowcount 1"), (Rows{"succeed", "done:-1", "end"}));
  EXPECT_EQ(Run(cmd, "select i from n order by i"), (Rows{"rows", "row:1", "done:1", "end"}));
  CS_INT two = 2;
  ASSERT_EQ(ct_options(conn, CS_SET, CS_OPT_ROWCOUNT, &two, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(Run(cmd, "select i from n order by i"),
            (Rows{"rows", "row:1", "row:2", "done:2", "end"}));
}

TEST_F(CommandTest, QuotedIdentifierOptionChangesWhatDoubleQuotesMean) {
  Table();
  // By default "i" is a string literal, so the row reads "i". With the option on it names the
  // column, and the row reads 1.
  EXPECT_EQ(Run(cmd, "select \"i\" from n where i = 1"), (Rows{"rows", "row:i", "done:1", "end"}));
  CS_INT on = CS_TRUE;
  ASSERT_EQ(ct_options(conn, CS_SET, CS_OPT_QUOTED_IDENT, &on, CS_UNUSED, nullptr), CS_SUCCEED);
  EXPECT_EQ(Run(cmd, "select \"i\" from n where i = 1"), (Rows{"rows", "row:1", "done:1", "end"}));
}

// A select whose rows fail part way: the rows before the failure, then
// CS_CMD_FAIL and the done, the server's messages queued for ct_diag, and
// the batch goes on.
TEST_F(CommandTest, FailureAmongTheRowsGivesCommandFailAfterTheRowsRead) {
  ASSERT_NO_FATAL_FAILURE(Table());
  // Rows 1 and 2 convert '11' and '12'. Row 3's 'x' fails, giving "fail" with the count of the 2
  // rows sent, and the second select still runs.
  EXPECT_EQ(Run(cmd, "select convert(int, case when i < 3 then '1' + convert(varchar, i) else 'x' end)"
                     " from n\nselect 'after'"),
            (Rows{"rows", "row:11", "row:12", "fail", "done:2", "rows", "row:after", "done:1", "end"}));
  const std::vector<CS_SERVERMSG> messages = ServerMessages(conn);
  // The failure queues two server messages on the connection: the failed conversion's own at
  // severity 16, then one more.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].msgnumber, 249);
  EXPECT_EQ(messages[0].severity, 16);
  EXPECT_EQ(messages[1].msgnumber, 3621);
}

}  // namespace
