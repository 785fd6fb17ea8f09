// A fixture for the tests of cursors, dynamic statements and bulk copy: a
// connection logged in as `sa` whose server and client messages land in
// a transcript where they arrive, and a reader that walks a command's
// results into the same transcript, reading at most a given number of
// rows of a row or cursor result so that a test can stop between fetches
// and go on later.
//
//   CMD_SUCCEED / CMD_FAIL / CMD_DONE <count> / ROW_RESULT / CURSOR_RESULT /
//   STATUS_RESULT / PARAM_RESULT
//   ROW a|b           (each column bound as NULL-terminated text; NULL)
//   END_DATA / END_RESULTS / MSG <number>/<severity>: <text> / CLIENT <text>
#pragma once

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "ServerFixture.h"

namespace octest {

// Per thread: a handler runs on the thread whose call met the message.
inline thread_local std::string* g_cursor_transcript = nullptr;

inline CS_RETCODE TranscribeServer(CS_CONTEXT*, CS_CONNECTION*, CS_SERVERMSG* m) {
  if (g_cursor_transcript)
    *g_cursor_transcript += "MSG " + std::to_string(m->msgnumber) + "/" +
                            std::to_string(m->severity) + ": " + m->text + "\n";
  return CS_SUCCEED;
}

inline CS_RETCODE TranscribeClient(CS_CONTEXT*, CS_CONNECTION*, CS_CLIENTMSG* m) {
  if (g_cursor_transcript) *g_cursor_transcript += std::string("CLIENT ") + m->msgstring + "\n";
  return CS_SUCCEED;
}

// Walks the results of one command.
class Reader {
 public:
  explicit Reader(CS_COMMAND* cmd) : cmd_(cmd) {}

  // Reads results on from where the last call stopped; in a row or cursor
  // result at most `limit` rows, then it stops with the result still open.
  std::string Go(int limit = INT_MAX) {
    std::string out;
    g_cursor_transcript = &out;
    int left = limit;
    if (in_rows_ && !ReadRows(out, left)) return Done(out);
    CS_RETCODE rc;
    CS_INT type = 0;
    while ((rc = ct_results(cmd_, &type)) == CS_SUCCEED) {
      CS_INT count = 0;
      switch (type) {
        case CS_ROW_RESULT:
        case CS_CURSOR_RESULT:
        case CS_STATUS_RESULT:
        case CS_PARAM_RESULT:
          out += type == CS_ROW_RESULT      ? "ROW_RESULT\n"
                 : type == CS_CURSOR_RESULT ? "CURSOR_RESULT\n"
                 : type == CS_STATUS_RESULT ? "STATUS_RESULT\n"
                                            : "PARAM_RESULT\n";
          Bind();
          in_rows_ = true;
          if (!ReadRows(out, left)) return Done(out);
          break;
        case CS_CMD_SUCCEED: out += "CMD_SUCCEED\n"; break;
        case CS_CMD_FAIL: out += "CMD_FAIL\n"; break;
        case CS_CMD_DONE:
          ct_res_info(cmd_, CS_ROW_COUNT, &count, CS_UNUSED, nullptr);
          out += "CMD_DONE " + std::to_string(count) + "\n";
          break;
        default: out += "RESULT " + std::to_string(type) + "\n"; break;
      }
    }
    out += rc == CS_END_RESULTS ? "END_RESULTS\n" : "ct_results " + std::to_string(rc) + "\n";
    return Done(out);
  }

 private:
  std::string Done(std::string& out) {
    g_cursor_transcript = nullptr;
    return out;
  }
  void Bind() {
    CS_INT n = 0;
    ct_res_info(cmd_, CS_NUMDATA, &n, CS_UNUSED, nullptr);
    buffers_.assign(static_cast<size_t>(n), {});
    indicators_.assign(static_cast<size_t>(n), 0);
    copied_.assign(static_cast<size_t>(n), 0);
    for (CS_INT i = 0; i < n; ++i) {
      CS_DATAFMT fmt{};
      fmt.datatype = CS_CHAR_TYPE;
      fmt.maxlength = 256;
      fmt.format = CS_FMT_NULLTERM;
      ct_bind(cmd_, i + 1, &fmt, buffers_[static_cast<size_t>(i)].data(),
              &copied_[static_cast<size_t>(i)], &indicators_[static_cast<size_t>(i)]);
    }
  }
  // False when the limit stopped it before the end of the rows.
  bool ReadRows(std::string& out, int& left) {
    for (;;) {
      if (left <= 0) return false;
      const CS_RETCODE rc = ct_fetch(cmd_, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
      if (rc != CS_SUCCEED && rc != CS_ROW_FAIL) {
        out += rc == CS_END_DATA ? "END_DATA\n" : "ct_fetch " + std::to_string(rc) + "\n";
        in_rows_ = rc == CS_FAIL;  // a refused exchange may be tried again
        return rc == CS_END_DATA;
      }
      std::string row = "ROW ";
      for (size_t i = 0; i < buffers_.size(); ++i)
        row += (i ? "|" : "") + std::string(indicators_[i] == -1 ? "NULL" : buffers_[i].data());
      out += row + "\n";
      --left;
    }
  }

  CS_COMMAND* cmd_;
  bool in_rows_ = false;
  std::vector<std::array<char, 256>> buffers_;
  std::vector<CS_SMALLINT> indicators_;
  std::vector<CS_INT> copied_;
};

class CursorFixture : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    con = Alloc(false);
    ASSERT_EQ(ct_callback(nullptr, con, CS_SET, CS_SERVERMSG_CB,
                          reinterpret_cast<CS_VOID*>(&TranscribeServer)),
              CS_SUCCEED);
    ASSERT_EQ(ct_callback(nullptr, con, CS_SET, CS_CLIENTMSG_CB,
                          reinterpret_cast<CS_VOID*>(&TranscribeClient)),
              CS_SUCCEED);
    ASSERT_EQ(Login(con, "sa", kSaPassword), CS_SUCCEED);
  }
  void TearDown() override {
    for (CS_COMMAND* c : commands) ct_cmd_drop(c);
    ServerTest::TearDown();
  }

  CS_COMMAND* NewCommand() {
    CS_COMMAND* c = nullptr;
    EXPECT_EQ(ct_cmd_alloc(con, &c), CS_SUCCEED);
    commands.push_back(c);
    return c;
  }

  // Sends what the command holds and reads all its results.
  static std::string SendAll(CS_COMMAND* c) {
    std::string out;
    g_cursor_transcript = &out;
    const CS_RETCODE rc = ct_send(c);
    g_cursor_transcript = nullptr;
    if (rc != CS_SUCCEED) return out + "ct_send failed\n";
    return out + Reader(c).Go();
  }

  // A language batch on a command of its own.
  std::string Lang(const std::string& text) {
    CS_COMMAND* c = NewCommand();
    EXPECT_EQ(ct_command(c, CS_LANG_CMD, text.c_str(), CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
    return SendAll(c);
  }

  // Client messages a call raises, in the transcript's form.
  template <typename F>
  static std::string Calling(F call) {
    std::string out;
    g_cursor_transcript = &out;
    const CS_RETCODE rc = call();
    g_cursor_transcript = nullptr;
    return (rc == CS_SUCCEED ? "" : "CS_FAIL\n") + out;
  }

  static CS_INT Status(CS_COMMAND* c) {
    CS_INT status = -1;
    EXPECT_EQ(ct_cmd_props(c, CS_GET, CS_CUR_STATUS, &status, CS_UNUSED, nullptr), CS_SUCCEED);
    return status;
  }

  CS_CONNECTION* con = nullptr;
  std::vector<CS_COMMAND*> commands;
};

}  // namespace octest
