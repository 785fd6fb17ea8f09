// Runs the files of cases in this folder through the published interface.
// A file is one session on a fresh server: its cases run in order on one
// connection logged in as `sa`, so a case may use what an earlier one made.
//
//   === name [native]
//   --- batch
//   <T-SQL text, as many lines as it takes>
//   --- expect
//   <the transcript the batch must give>
//
// The transcript has one line per result of ct_results, prefixed with the
// CS_CMD_NUMBER it reports: "1 CMD_SUCCEED", "1 CMD_DONE 3" (the row
// count), "2 ROW_RESULT a:INT/4, b:CHAR/10 null" (ct_describe of each
// column before any fetch: name, type, maximum length, "/p,s" for exact
// decimals, and the null, identity and timestamp status bits), "ROW 1 | x"
// per row fetched (each column bound as NULL-terminated text, "NULL" when
// the indicator is -1; with `native`, bound as its own datatype and shown
// from the bound bytes), "END_DATA", then "END_RESULTS"; a procedure's
// return status and output parameters show as "STATUS_RESULT ..." and
// "PARAM_RESULT ..." with their row in the same way. Server messages
// show where they arrive: "MSG 208/16 line 1: text". Lines starting with
// "#" in either section are comments.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "../ServerFixture.h"

namespace {

using octest::ReadWholeFile;

struct Case {
  std::string name;
  bool native = false;
  std::string batch;
  std::string expect;
  int line = 0;
};

std::vector<Case> ParseCases(const std::string& text) {
  std::vector<Case> cases;
  std::istringstream in(text);
  std::string line;
  std::string* section = nullptr;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("=== ", 0) == 0) {
      Case c;
      std::istringstream words(line.substr(4));
      words >> c.name;
      for (std::string w; words >> w;)
        if (w == "native") c.native = true;
      c.line = number;
      cases.push_back(c);
      section = nullptr;
    } else if (!cases.empty() && line == "--- batch") {
      section = &cases.back().batch;
    } else if (!cases.empty() && line == "--- expect") {
      section = &cases.back().expect;
    } else if (section && !(line.rfind("#", 0) == 0)) {
      *section += line + "\n";
    }
  }
  return cases;
}

std::string TypeName(CS_INT type) {
  static const char* const kNames[] = {
      "CHAR",  "BINARY", "LONGCHAR", "LONGBINARY", "TEXT",    "IMAGE",     "TINYINT",
      "SMALLINT", "INT", "REAL",     "FLOAT",      "BIT",     "DATETIME",  "DATETIME4",
      "MONEY", "MONEY4", "NUMERIC",  "DECIMAL",    "VARCHAR", "VARBINARY", "LONG"};
  return type >= 0 && type <= CS_LONG_TYPE ? kNames[type] : "TYPE" + std::to_string(type);
}

// The transcript gathers server messages as the handler gets them.
std::string* g_transcript = nullptr;

CS_RETCODE OnServerMessage(CS_CONTEXT*, CS_CONNECTION*, CS_SERVERMSG* m) {
  if (g_transcript)
    *g_transcript += "MSG " + std::to_string(m->msgnumber) + "/" + std::to_string(m->severity) +
                     " line " + std::to_string(m->line) + ": " + m->text + "\n";
  return CS_SUCCEED;
}

CS_RETCODE OnClientMessage(CS_CONTEXT*, CS_CONNECTION*, CS_CLIENTMSG* m) {
  if (g_transcript) *g_transcript += std::string("CLIENT ") + m->msgstring + "\n";
  return CS_SUCCEED;
}

struct Column {
  CS_DATAFMT fmt{};
  std::vector<char> buffer;
  CS_INT copied = 0;
  CS_SMALLINT indicator = 0;
};

class CaseRunner : public octest::ServerTest {
 protected:
  void Open() {
    connection = Alloc(false);
    ASSERT_EQ(ct_callback(nullptr, connection, CS_SET, CS_SERVERMSG_CB,
                          reinterpret_cast<CS_VOID*>(&OnServerMessage)),
              CS_SUCCEED);
    ASSERT_EQ(ct_callback(nullptr, connection, CS_SET, CS_CLIENTMSG_CB,
                          reinterpret_cast<CS_VOID*>(&OnClientMessage)),
              CS_SUCCEED);
    ASSERT_EQ(Login(connection, "sa", octest::kSaPassword), CS_SUCCEED);
    ASSERT_EQ(ct_cmd_alloc(connection, &cmd), CS_SUCCEED);
  }

  // Shows a value bound as its own datatype.
  std::string Native(const Column& c) {
    const char* p = c.buffer.data();
    char text[128];
    auto load = [p](auto& v) { std::memcpy(&v, p, sizeof v); };
    switch (c.fmt.datatype) {
      case CS_TINYINT_TYPE: { CS_TINYINT v; load(v); return std::to_string(v); }
      case CS_BIT_TYPE: { CS_BIT v; load(v); return std::to_string(v); }
      case CS_SMALLINT_TYPE: { CS_SMALLINT v; load(v); return std::to_string(v); }
      case CS_INT_TYPE: { CS_INT v; load(v); return std::to_string(v); }
      case CS_REAL_TYPE: { CS_REAL v; load(v); std::snprintf(text, sizeof text, "%.9g", v); return text; }
      case CS_FLOAT_TYPE: { CS_FLOAT v; load(v); std::snprintf(text, sizeof text, "%.17g", v); return text; }
      case CS_MONEY_TYPE: {
        CS_MONEY v; load(v);
        const std::int64_t units = (static_cast<std::int64_t>(v.mnyhigh) << 32) | v.mnylow;
        return std::to_string(units) + "/10000";
      }
      case CS_MONEY4_TYPE: { CS_MONEY4 v; load(v); return std::to_string(v.mny4) + "/10000"; }
      case CS_DATETIME_TYPE: {
        CS_DATETIME v; load(v);
        return "days " + std::to_string(v.dtdays) + " ticks " + std::to_string(v.dttime);
      }
      case CS_DATETIME4_TYPE: {
        CS_DATETIME4 v; load(v);
        return "days " + std::to_string(v.days) + " minutes " + std::to_string(v.minutes);
      }
      case CS_NUMERIC_TYPE: case CS_DECIMAL_TYPE: {
        // Back to text with cs_convert, which is checked on its own.
        CS_DATAFMT to{};
        to.datatype = CS_CHAR_TYPE;
        to.maxlength = sizeof text;
        to.format = CS_FMT_NULLTERM;
        CS_INT n = 0;
        if (cs_convert(ctx, &c.fmt, const_cast<char*>(p), &to, text, &n) != CS_SUCCEED)
          return "?";
        return std::string("numeric ") + text;
      }
      case CS_BINARY_TYPE: case CS_IMAGE_TYPE: {
        std::string hex = "0x";
        for (CS_INT i = 0; i < c.copied; ++i) {
          std::snprintf(text, sizeof text, "%02x", static_cast<unsigned char>(p[i]));
          hex += text;
        }
        return hex;
      }
      default:
        return "'" + std::string(p, static_cast<size_t>(c.copied)) + "'";
    }
  }

  std::string RowResult(std::string& out, const char* label = "ROW_RESULT") {
    CS_INT n = 0;
    EXPECT_EQ(ct_res_info(cmd, CS_NUMDATA, &n, CS_UNUSED, nullptr), CS_SUCCEED);
    std::vector<Column> columns(static_cast<size_t>(n));
    std::string line = std::string(label) + " ";
    for (CS_INT i = 0; i < n; ++i) {
      Column& c = columns[static_cast<size_t>(i)];
      EXPECT_EQ(ct_describe(cmd, i + 1, &c.fmt), CS_SUCCEED);
      line += (i ? ", " : "") + std::string(c.fmt.name) + ":" + TypeName(c.fmt.datatype) + "/" +
              std::to_string(c.fmt.maxlength);
      if (c.fmt.datatype == CS_NUMERIC_TYPE || c.fmt.datatype == CS_DECIMAL_TYPE)
        line += "/" + std::to_string(c.fmt.precision) + "," + std::to_string(c.fmt.scale);
      if (c.fmt.status & CS_CANBENULL) line += " null";
      if (c.fmt.status & CS_IDENTITY) line += " identity";
      if (c.fmt.status & CS_TIMESTAMP) line += " timestamp";
      if (!native) {
        c.fmt.datatype = CS_CHAR_TYPE;
        c.fmt.maxlength = 512;
        c.fmt.format = CS_FMT_NULLTERM;
      }
      // Bound as described, the variable is exactly the described length.
      c.buffer.assign(static_cast<size_t>(c.fmt.maxlength) + 1, 0x7f);
      EXPECT_EQ(ct_bind(cmd, i + 1, &c.fmt, c.buffer.data(), &c.copied, &c.indicator), CS_SUCCEED);
    }
    out += line + "\n";
    CS_RETCODE rc;
    CS_INT rows = 0;
    while ((rc = ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows)) == CS_SUCCEED ||
           rc == CS_ROW_FAIL) {
      EXPECT_EQ(rows, 1);
      std::string row = rc == CS_ROW_FAIL ? "ROW_FAIL" : "ROW";
      for (size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        row += i ? " | " : " ";
        if (c.indicator == -1) row += "NULL";
        else if (native) row += Native(c);
        else row += c.buffer.data();
      }
      out += row + "\n";
    }
    EXPECT_EQ(rc, CS_END_DATA);
    out += "END_DATA\n";
    return line;
  }

  std::string Run(const Case& c) {
    std::string out;
    g_transcript = &out;
    native = c.native;
    EXPECT_EQ(ct_command(cmd, CS_LANG_CMD, c.batch.c_str(), CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
    EXPECT_EQ(ct_send(cmd), CS_SUCCEED);
    CS_RETCODE rc;
    CS_INT type = 0;
    while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
      CS_INT number = 0;
      EXPECT_EQ(ct_res_info(cmd, CS_CMD_NUMBER, &number, CS_UNUSED, nullptr), CS_SUCCEED);
      out += std::to_string(number) + " ";
      CS_INT count = 0;
      switch (type) {
        case CS_ROW_RESULT: RowResult(out); break;
        case CS_STATUS_RESULT: RowResult(out, "STATUS_RESULT"); break;
        case CS_PARAM_RESULT: RowResult(out, "PARAM_RESULT"); break;
        case CS_CMD_SUCCEED: out += "CMD_SUCCEED\n"; break;
        case CS_CMD_FAIL: out += "CMD_FAIL\n"; break;
        case CS_CMD_DONE:
          EXPECT_EQ(ct_res_info(cmd, CS_ROW_COUNT, &count, CS_UNUSED, nullptr), CS_SUCCEED);
          out += "CMD_DONE " + std::to_string(count) + "\n";
          break;
        default: out += "RESULT " + std::to_string(type) + "\n"; break;
      }
    }
    out += rc == CS_END_RESULTS ? "END_RESULTS\n" : "ct_results " + std::to_string(rc) + "\n";
    g_transcript = nullptr;
    return out;
  }

  CS_CONNECTION* connection = nullptr;
  CS_COMMAND* cmd = nullptr;
  bool native = false;
};

class CaseFile : public CaseRunner, public ::testing::WithParamInterface<std::string> {};

TEST_P(CaseFile, GivesItsTranscripts) {
  const std::string path = std::string(CASES_DIR) + "/" + GetParam();
  const std::vector<Case> cases = ParseCases(ReadWholeFile(path));
  ASSERT_FALSE(cases.empty()) << path;
  ASSERT_NO_FATAL_FAILURE(Open());
  for (const Case& c : cases) {
    SCOPED_TRACE(GetParam() + ":" + std::to_string(c.line) + " " + c.name);
    const std::string got = Run(c);
    // OC_CASES_SHOW prints what each case gave, for writing new cases.
    if (std::getenv("OC_CASES_SHOW")) std::printf("=== %s\n%s", c.name.c_str(), got.c_str());
    EXPECT_EQ(got, c.expect);
  }
  EXPECT_EQ(ct_cmd_drop(cmd), CS_SUCCEED);
}

std::vector<std::string> CaseFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(CASES_DIR))
    if (entry.path().extension() == ".cases") files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseFile, ::testing::ValuesIn(CaseFiles()),
                         [](const auto& info) {
                           std::string name = info.param.substr(0, info.param.find('.'));
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
