// Bulk copy through the published interface: a copy in of many rows in
// batches and the copy out that gives them back value by value, copied
// lengths, NULL indicators and CS_FMT_NULLTERM, the end of the rows, and
// the failures: a table the server does not know (208), a copy in without
// CS_BULK_LOGIN, rows that break a constraint while the batch's earlier
// rows stay, an abandoned batch, and a process that dies in the middle of
// a copy keeping its committed batches only.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "CursorTestSupport.h"
#include "Thread.h"

namespace {

using octest::CursorFixture;

constexpr const char* kTable =
    "create table big (i int primary key, v varchar(30) null, f float, d datetime, s smallint null)";

class BulkTest : public CursorFixture {
 protected:
  void SetUp() override {
    CursorFixture::SetUp();
    bulk = Alloc(false);
    ASSERT_EQ(ct_callback(nullptr, bulk, CS_SET, CS_SERVERMSG_CB,
                          reinterpret_cast<CS_VOID*>(&octest::TranscribeServer)),
              CS_SUCCEED);
    ASSERT_EQ(ct_callback(nullptr, bulk, CS_SET, CS_CLIENTMSG_CB,
                          reinterpret_cast<CS_VOID*>(&octest::TranscribeClient)),
              CS_SUCCEED);
    CS_BOOL on = CS_TRUE;
    ASSERT_EQ(ct_con_props(bulk, CS_SET, CS_BULK_LOGIN, &on, CS_UNUSED, nullptr), CS_SUCCEED);
    ASSERT_EQ(Login(bulk, "sa", octest::kSaPassword), CS_SUCCEED);
    ASSERT_EQ(Lang(kTable), "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
  }
  void TearDown() override {
    for (CS_BLKDESC* d : descriptors) blk_drop(d);
    CursorFixture::TearDown();
  }

  CS_BLKDESC* Start(CS_CONNECTION* c, CS_INT direction, const char* table = "big") {
    CS_BLKDESC* d = nullptr;
    EXPECT_EQ(blk_alloc(c, BLK_VERSION_100, &d), CS_SUCCEED);
    if (d == nullptr) return nullptr;
    descriptors.push_back(d);
    const std::string out = Calling([&] { return blk_init(d, direction, table, CS_NULLTERM); });
    EXPECT_EQ(out, "");
    return d;
  }

  // The variables of one row of `big`, bound for a copy in or out.
  struct Row {
    CS_INT i = 0;
    char v[31] = {};
    CS_FLOAT f = 0;
    CS_DATETIME d{};
    CS_SMALLINT s = 0;
    CS_INT len[5] = {};
    CS_SMALLINT ind[5] = {};
  };

  static void BindRow(CS_BLKDESC* d, Row& row, bool nullterm) {
    void* buffers[] = {&row.i, row.v, &row.f, &row.d, &row.s};
    const CS_INT types[] = {CS_INT_TYPE, CS_CHAR_TYPE, CS_FLOAT_TYPE, CS_DATETIME_TYPE, CS_SMALLINT_TYPE};
    const CS_INT sizes[] = {4, sizeof row.v, 8, 8, 2};
    for (CS_INT c = 0; c < 5; ++c) {
      CS_DATAFMT fmt{};
      ASSERT_EQ(blk_describe(d, c + 1, &fmt), CS_SUCCEED);
      fmt.datatype = types[c];
      fmt.maxlength = sizes[c];
      fmt.format = nullterm && types[c] == CS_CHAR_TYPE ? CS_FMT_NULLTERM : CS_FMT_UNUSED;
      fmt.count = 1;
      ASSERT_EQ(blk_bind(d, c + 1, &fmt, buffers[c], &row.len[c], &row.ind[c]), CS_SUCCEED);
    }
  }

  // The values of row n: every seventh v and every fifth s NULL.
  static void Fill(Row& row, int n) {
    row.i = n;
    std::snprintf(row.v, sizeof row.v, "name %d \xc3\xa9", n);
    row.len[1] = n % 7 == 0 ? 0 : static_cast<CS_INT>(std::strlen(row.v));
    row.ind[1] = n % 7 == 0 ? -1 : 0;
    row.f = n * 1.5 + 0.25;
    row.d = CS_DATETIME{36000 + n % 5000, (n * 37) % (300 * 86400)};
    row.s = static_cast<CS_SMALLINT>(n % 30000);
    row.ind[4] = n % 5 == 0 ? -1 : 0;
    row.len[0] = 4;
    row.len[2] = 8;
    row.len[3] = 8;
    row.len[4] = 2;
  }

  std::string Count() { return Lang("select count(*) from big"); }
  static std::string CountIs(int n) {
    return "ROW_RESULT\nROW " + std::to_string(n) + "\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n";
  }

  CS_CONNECTION* bulk = nullptr;
  std::vector<CS_BLKDESC*> descriptors;
};

TEST_F(BulkTest, CopyInInBatchesThenOutGivesEveryValueBack) {
  constexpr int kRows = 100000;
  constexpr int kBatch = 10000;
  CS_BLKDESC* in = Start(bulk, CS_BLK_IN);
  ASSERT_NE(in, nullptr);
  Row row;
  ASSERT_NO_FATAL_FAILURE(BindRow(in, row, false));
  CS_INT committed = 0;
  for (int n = 1; n <= kRows; ++n) {
    Fill(row, n);
    ASSERT_EQ(blk_rowxfer(in), CS_SUCCEED) << n;
    if (n % kBatch == 0) {
      CS_INT outrow = -1;
      ASSERT_EQ(blk_done(in, CS_BLK_BATCH, &outrow), CS_SUCCEED);
      EXPECT_EQ(outrow, kBatch);
      committed += outrow;
    }
  }
  CS_INT outrow = -1;
  ASSERT_EQ(blk_done(in, CS_BLK_ALL, &outrow), CS_SUCCEED);
  EXPECT_EQ(outrow, 0);
  EXPECT_EQ(committed, kRows);
  EXPECT_EQ(Count(), CountIs(kRows));

  CS_BLKDESC* out = Start(bulk, CS_BLK_OUT);
  ASSERT_NE(out, nullptr);
  Row got;
  ASSERT_NO_FATAL_FAILURE(BindRow(out, got, true));
  Row want;
  int n = 0;
  CS_RETCODE rc;
  while ((rc = blk_rowxfer(out)) == CS_SUCCEED) {
    Fill(want, ++n);
    ASSERT_EQ(got.i, want.i);
    if (want.ind[1] == -1) {
      EXPECT_EQ(got.ind[1], -1) << n;
    } else {
      EXPECT_EQ(got.ind[1], 0) << n;
      EXPECT_STREQ(got.v, want.v) << n;
      EXPECT_EQ(got.len[1], want.len[1]) << n;
    }
    EXPECT_EQ(got.f, want.f) << n;
    EXPECT_EQ(got.d.dtdays, want.d.dtdays) << n;
    EXPECT_EQ(got.d.dttime, want.d.dttime) << n;
    EXPECT_EQ(got.ind[4], want.ind[4]) << n;
    if (want.ind[4] == 0) {
      EXPECT_EQ(got.s, want.s) << n;
    }
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(rc, CS_END_DATA);
  EXPECT_EQ(n, kRows);
  ASSERT_EQ(blk_done(out, CS_BLK_ALL, &outrow), CS_SUCCEED);
  EXPECT_EQ(outrow, kRows);
}

TEST_F(BulkTest, UnknownTableFailsWithServerMessage208) {
  CS_BLKDESC* d = nullptr;
  ASSERT_EQ(blk_alloc(bulk, BLK_VERSION_100, &d), CS_SUCCEED);
  descriptors.push_back(d);
  for (CS_INT direction : {CS_BLK_IN, CS_BLK_OUT}) {
    EXPECT_EQ(Calling([&] { return blk_init(d, direction, "nosuch", CS_NULLTERM); }),
              "CS_FAIL\nMSG 208/16: nosuch not found. Specify owner.objectname or use sp_help to "
              "check whether the object exists (sp_help may produce lots of output).\n");
  }
  // The connection is free again.
  CS_COMMAND* c = nullptr;
  ASSERT_EQ(ct_cmd_alloc(bulk, &c), CS_SUCCEED);
  ASSERT_EQ(ct_command(c, CS_LANG_CMD, "select 1", CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
  EXPECT_EQ(SendAll(c), "ROW_RESULT\nROW 1\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
  ct_cmd_drop(c);
}

// A delimited part stands for the name it delimits: a doubled closing
// character is one, and a dot inside it is part of the name.
TEST_F(BulkTest, DelimitedNamePartsNameTheTablesTheyDelimit) {
  ASSERT_EQ(Lang("create table [a]]b] (k int) create table [x.y] (k int) insert [a]]b] values (1) "
                 "insert [x.y] values (2)"),
            "CMD_SUCCEED\nCMD_DONE -1\nCMD_SUCCEED\nCMD_DONE -1\nCMD_SUCCEED\nCMD_DONE 1\nCMD_SUCCEED\n"
            "CMD_DONE 1\nEND_RESULTS\n");
  struct Case {
    const char* name;
    CS_INT value;
  } cases[] = {{"[a]]b]", 1}, {"master..[a]]b]", 1}, {"[master]..[a]]b]", 1}, {"\"a]b\"", 1},
               {"[x.y]", 2},  {"master..[x.y]", 2},  {"\"x.y\"", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CS_BLKDESC* d = Start(bulk, CS_BLK_OUT, c.name);
    ASSERT_NE(d, nullptr);
    CS_INT k = 0, len = 0;
    CS_SMALLINT ind = 0;
    CS_DATAFMT fmt{};
    ASSERT_EQ(blk_describe(d, 1, &fmt), CS_SUCCEED);
    fmt.maxlength = 4;
    ASSERT_EQ(blk_bind(d, 1, &fmt, &k, &len, &ind), CS_SUCCEED);
    ASSERT_EQ(blk_rowxfer(d), CS_SUCCEED);
    EXPECT_EQ(k, c.value);
    EXPECT_EQ(blk_rowxfer(d), CS_END_DATA);
    ASSERT_EQ(blk_done(d, CS_BLK_ALL, nullptr), CS_SUCCEED);
  }
  CS_BLKDESC* d = nullptr;
  ASSERT_EQ(blk_alloc(bulk, BLK_VERSION_100, &d), CS_SUCCEED);
  descriptors.push_back(d);
  // Cut at the doubled bracket, or left open: no such table.
  for (const char* name : {"[a]", "[a]]", "[a]x", "[x.y"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(Calling([&] { return blk_init(d, CS_BLK_OUT, name, CS_NULLTERM); }).find("MSG 208/16"),
              std::string::npos);
  }
  ASSERT_EQ(Lang("drop table [a]]b] drop table [x.y]"),
            "CMD_SUCCEED\nCMD_DONE -1\nCMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
}

TEST_F(BulkTest, CopyInWithoutBulkLoginFailsWithClientMessage) {
  CS_BLKDESC* d = nullptr;
  ASSERT_EQ(blk_alloc(con, BLK_VERSION_100, &d), CS_SUCCEED);
  descriptors.push_back(d);
  const std::string out = Calling([&] { return blk_init(d, CS_BLK_IN, "big", CS_NULLTERM); });
  EXPECT_EQ(out.rfind("CS_FAIL\nCLIENT blk_init(): blklib user api layer: external error: A copy in "
                      "needs a connection logged in with CS_BULK_LOGIN",
                      0),
            0u)
      << out;
  // A copy out needs no bulk login.
  EXPECT_EQ(Calling([&] { return blk_init(d, CS_BLK_OUT, "big", CS_NULLTERM); }), "");
  CS_INT rows = -1;
  EXPECT_EQ(blk_rowxfer(d), CS_END_DATA);
  EXPECT_EQ(blk_done(d, CS_BLK_ALL, &rows), CS_SUCCEED);
  EXPECT_EQ(rows, 0);
}

TEST_F(BulkTest, RowsBreakingAConstraintFailWithServerMessagesAndEarlierRowsStay) {
  CS_BLKDESC* in = Start(bulk, CS_BLK_IN);
  ASSERT_NE(in, nullptr);
  Row row;
  ASSERT_NO_FATAL_FAILURE(BindRow(in, row, false));
  Fill(row, 1);
  ASSERT_EQ(blk_rowxfer(in), CS_SUCCEED);
  Fill(row, 2);
  ASSERT_EQ(blk_rowxfer(in), CS_SUCCEED);
  Fill(row, 1);  // its key again
  EXPECT_EQ(Calling([&] { return blk_rowxfer(in); }),
            "CS_FAIL\nMSG 2601/14: Attempt to insert duplicate key row in object 'big' with unique "
            "index 'big_pk'\n");
  Fill(row, 3);
  row.ind[2] = -1;  // f is NOT NULL
  EXPECT_EQ(Calling([&] { return blk_rowxfer(in); }),
            "CS_FAIL\nMSG 515/16: Attempt to insert NULL value into column 'f', table 'big'; column "
            "does not allow nulls.  Update fails.\n");
  row.ind[2] = 0;
  Fill(row, 4);
  ASSERT_EQ(blk_rowxfer(in), CS_SUCCEED);
  CS_INT outrow = -1;
  ASSERT_EQ(blk_done(in, CS_BLK_ALL, &outrow), CS_SUCCEED);
  EXPECT_EQ(outrow, 3);
  EXPECT_EQ(Lang("select i from big order by i"),
            "ROW_RESULT\nROW 1\nROW 2\nROW 4\nEND_DATA\nCMD_DONE 3\nEND_RESULTS\n");
}

TEST_F(BulkTest, ValueThatDoesNotConvertFailsItsRowWithClientMessage) {
  CS_BLKDESC* in = Start(bulk, CS_BLK_IN);
  ASSERT_NE(in, nullptr);
  Row row;
  ASSERT_NO_FATAL_FAILURE(BindRow(in, row, false));
  // The float column bound as text this time.
  char f[16] = "not a number";
  CS_DATAFMT fmt{};
  fmt.datatype = CS_CHAR_TYPE;
  fmt.maxlength = sizeof f;
  CS_INT flen = static_cast<CS_INT>(std::strlen(f));
  ASSERT_EQ(blk_bind(in, 3, &fmt, f, &flen, &row.ind[2]), CS_SUCCEED);
  Fill(row, 1);
  const std::string out = Calling([&] { return blk_rowxfer(in); });
  EXPECT_EQ(out.rfind("CS_FAIL\nCLIENT blk_rowxfer(): blklib user api layer:", 0), 0u) << out;
  EXPECT_NE(out.find("Column 3"), std::string::npos) << out;
  std::strcpy(f, "2.5");
  flen = 3;
  EXPECT_EQ(blk_rowxfer(in), CS_SUCCEED);
  CS_INT outrow = -1;
  ASSERT_EQ(blk_done(in, CS_BLK_ALL, &outrow), CS_SUCCEED);
  EXPECT_EQ(outrow, 1);
  EXPECT_EQ(Lang("select f from big"), "ROW_RESULT\nROW 2.5\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
}

TEST_F(BulkTest, BatchCommitsAndCancelAbandonsTheOpenBatch) {
  CS_BLKDESC* in = Start(bulk, CS_BLK_IN);
  ASSERT_NE(in, nullptr);
  Row row;
  ASSERT_NO_FATAL_FAILURE(BindRow(in, row, false));
  for (int n = 1; n <= 3; ++n) {
    Fill(row, n);
    ASSERT_EQ(blk_rowxfer(in), CS_SUCCEED);
  }
  CS_INT outrow = -1;
  ASSERT_EQ(blk_done(in, CS_BLK_BATCH, &outrow), CS_SUCCEED);
  EXPECT_EQ(outrow, 3);
  for (int n = 4; n <= 6; ++n) {
    Fill(row, n);
    ASSERT_EQ(blk_rowxfer(in), CS_SUCCEED);
  }
  // While the copy holds the connection, no command runs on it.
  CS_COMMAND* c = nullptr;
  ASSERT_EQ(ct_cmd_alloc(bulk, &c), CS_SUCCEED);
  ASSERT_EQ(ct_command(c, CS_LANG_CMD, "select 1", CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
  EXPECT_NE(Calling([&] { return ct_send(c); }).find("CLIENT ct_send"), std::string::npos);
  ASSERT_EQ(blk_done(in, CS_BLK_CANCEL, &outrow), CS_SUCCEED);
  EXPECT_EQ(outrow, 0);
  EXPECT_EQ(Count(), CountIs(3));
  // Ended: a later end changes nothing, and the connection runs commands.
  EXPECT_EQ(blk_done(in, CS_BLK_ALL, &outrow), CS_SUCCEED);
  EXPECT_EQ(SendAll(c), "ROW_RESULT\nROW 1\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
  ct_cmd_drop(c);
}

TEST_F(BulkTest, ConnectionCancelEndsTheCopyAndItsOpenBatch) {
  CS_BLKDESC* in = Start(bulk, CS_BLK_IN);
  ASSERT_NE(in, nullptr);
  Row row;
  ASSERT_NO_FATAL_FAILURE(BindRow(in, row, false));
  Fill(row, 1);
  ASSERT_EQ(blk_rowxfer(in), CS_SUCCEED);
  ASSERT_EQ(ct_cancel(bulk, nullptr, CS_CANCEL_ALL), CS_SUCCEED);
  EXPECT_EQ(Count(), CountIs(0));
  // A new copy on the same connection starts at once.
  CS_BLKDESC* again = Start(bulk, CS_BLK_IN);
  ASSERT_NE(again, nullptr);
  CS_INT outrow = -1;
  EXPECT_EQ(blk_done(again, CS_BLK_ALL, &outrow), CS_SUCCEED);
}

// The child program copies 75 rows, commits the first 50 as a batch and
// dies in the middle of the next one.
TEST_F(BulkTest, ProcessDyingMidCopyKeepsItsCommittedBatchesOnly) {
  const std::string command = std::string("OC_CHILD_PASSWORD='") + octest::kSaPassword + "' " +
                              BULK_CHILD + " '" + ifile + "' PUBS big 75 50";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9) << "the child did not reach the middle of its copy";
  EXPECT_EQ(Count(), CountIs(50));
  // What the child left behind is no obstacle to the next copy.
  CS_BLKDESC* in = Start(bulk, CS_BLK_IN);
  ASSERT_NE(in, nullptr);
  CS_INT outrow = -1;
  EXPECT_EQ(blk_done(in, CS_BLK_ALL, &outrow), CS_SUCCEED);
}

}  // namespace

// A connection force-closed in the middle of a copy in: its open batch is
// rolled back and its lock let go with it, so another connection writes at
// once; the descriptor then reports the closed connection, also after the
// connection logged in again, and drops cleanly.
TEST_F(BulkTest, ForceCloseMidCopyInFreesTheDatabaseAndEndsTheCopy) {
  CS_INT seconds = 2;  // a lock left behind fails the insert instead of hanging
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &seconds, CS_UNUSED, nullptr), CS_SUCCEED);
  CS_BLKDESC* in = Start(bulk, CS_BLK_IN);
  ASSERT_NE(in, nullptr);
  Row row;
  ASSERT_NO_FATAL_FAILURE(BindRow(in, row, false));
  Fill(row, 1);
  ASSERT_EQ(blk_rowxfer(in), CS_SUCCEED);
  ASSERT_EQ(ct_close(bulk, CS_FORCE_CLOSE), CS_SUCCEED);
  EXPECT_EQ(Lang("insert big (i, f, d) values (2, 1, '20200101')"),
            "CMD_SUCCEED\nCMD_DONE 1\nEND_RESULTS\n");
  EXPECT_EQ(Count(), CountIs(1));
  ASSERT_EQ(Login(bulk, "sa", octest::kSaPassword), CS_SUCCEED);
  Fill(row, 3);
  const auto closed = [](const std::string& out) {
    return out.rfind("CS_FAIL\nCLIENT ", 0) == 0 &&
           out.find("The connection was closed during the copy.") != std::string::npos;
  };
  std::string out = Calling([&] { return blk_rowxfer(in); });
  EXPECT_TRUE(closed(out)) << out;
  out = Calling([&] { return blk_done(in, CS_BLK_ALL, nullptr); });
  EXPECT_TRUE(closed(out)) << out;
  EXPECT_EQ(Count(), CountIs(1));
  // The descriptor is usable again on the new login.
  EXPECT_EQ(Calling([&] { return blk_init(in, CS_BLK_IN, "big", CS_NULLTERM); }), "");
  ASSERT_NO_FATAL_FAILURE(BindRow(in, row, false));
  ASSERT_EQ(blk_rowxfer(in), CS_SUCCEED);
  CS_INT outrow = -1;
  EXPECT_EQ(blk_done(in, CS_BLK_ALL, &outrow), CS_SUCCEED);
  EXPECT_EQ(outrow, 1);
  EXPECT_EQ(Count(), CountIs(2));
}

// A copy in bound with the format blk_describe gives (a varchar and a
// varbinary column described as CS_CHAR_TYPE and CS_BINARY_TYPE), its
// datatype changed to the host records CS_VARCHAR / CS_VARBINARY in a
// buffer of the column's maximum length, filled with cs_convert. The record's length
// field must fit that buffer; a value longer than the buffer holds is
// refused by cs_convert, and a length field reaching past the buffer by
// blk_rowxfer, neither reading nor writing beyond it.
TEST_F(BulkTest, DescribedVariableFormatsReadNoMoreThanTheirBuffer) {
  ASSERT_EQ(Lang("create table vc (a varchar(10) null, b varbinary(6) null)"),
            "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
  CS_BLKDESC* in = Start(bulk, CS_BLK_IN, "vc");
  ASSERT_NE(in, nullptr);
  CS_DATAFMT fmts[2];
  std::vector<std::vector<char>> buffers;
  CS_INT len[2];
  CS_SMALLINT ind[2] = {0, 0};
  const CS_INT described[2] = {CS_CHAR_TYPE, CS_BINARY_TYPE};
  const CS_INT records[2] = {CS_VARCHAR_TYPE, CS_VARBINARY_TYPE};
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(blk_describe(in, c + 1, &fmts[c]), CS_SUCCEED);
    ASSERT_EQ(fmts[c].datatype, described[c]);
    fmts[c].datatype = records[c];
    buffers.emplace_back(static_cast<size_t>(fmts[c].maxlength), '\x5a');
    ASSERT_EQ(blk_bind(in, c + 1, &fmts[c], buffers[c].data(), &len[c], &ind[c]), CS_SUCCEED);
    len[c] = fmts[c].maxlength;
  }
  ASSERT_EQ(fmts[0].maxlength, 10);
  const auto put = [&](int c, CS_INT srctype, const std::string& value) {
    CS_DATAFMT src{};
    src.datatype = srctype;
    src.maxlength = static_cast<CS_INT>(value.size());
    CS_INT out = 0;
    return cs_convert(ctx, &src, const_cast<char*>(value.data()), &fmts[c], buffers[c].data(), &out);
  };
  // What fits after the 2-byte length field goes over whole.
  ASSERT_EQ(put(0, CS_CHAR_TYPE, "eight ch"), CS_SUCCEED);
  ASSERT_EQ(put(1, CS_BINARY_TYPE, std::string("\x01\x02\x03\x04", 4)), CS_SUCCEED);
  EXPECT_EQ(Calling([&] { return blk_rowxfer(in); }), "");
  // A longer value does not fit the buffer: cs_convert refuses it and
  // leaves the buffer as it was.
  const std::vector<char> before = buffers[0];
  CS_INT ten_digits = 1000000000;
  CS_DATAFMT int_fmt{};
  int_fmt.datatype = CS_INT_TYPE;
  int_fmt.maxlength = sizeof ten_digits;
  CS_INT written = 0;
  EXPECT_NE(cs_convert(ctx, &int_fmt, &ten_digits, &fmts[0], buffers[0].data(), &written), CS_SUCCEED);
  EXPECT_EQ(buffers[0], before);
  // A length field larger than the buffer's room fails the row.
  const CS_SMALLINT too_long = 9;
  std::memcpy(buffers[0].data(), &too_long, sizeof too_long);
  const std::string out = Calling([&] { return blk_rowxfer(in); });
  EXPECT_EQ(out.rfind("CS_FAIL\nCLIENT blk_rowxfer(): blklib user api layer:", 0), 0u) << out;
  CS_INT rows = -1;
  ASSERT_EQ(blk_done(in, CS_BLK_ALL, &rows), CS_SUCCEED);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(Lang("select a, datalength(b) from vc"),
            "ROW_RESULT\nROW eight ch|4\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
}

// Text copied into a varchar column is kept as it came, trailing blanks
// and all, and cut to the column's length on a character boundary.
TEST_F(BulkTest, VarcharTextIsKeptWholeOrCutOnACharacter) {
  ASSERT_EQ(Lang("create table vt (k int, v varchar(5) null)"), "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
  CS_BLKDESC* in = Start(bulk, CS_BLK_IN, "vt");
  ASSERT_NE(in, nullptr);
  CS_INT k = 0;
  char text[16] = {};
  CS_INT klen = sizeof k, vlen = 0;
  CS_SMALLINT kind = 0, vind = 0;
  CS_DATAFMT kfmt{};
  kfmt.datatype = CS_INT_TYPE;
  kfmt.maxlength = sizeof k;
  CS_DATAFMT vfmt{};
  vfmt.datatype = CS_CHAR_TYPE;
  vfmt.maxlength = sizeof text;
  ASSERT_EQ(blk_bind(in, 1, &kfmt, &k, &klen, &kind), CS_SUCCEED);
  ASSERT_EQ(blk_bind(in, 2, &vfmt, text, &vlen, &vind), CS_SUCCEED);
  const char* const values[] = {"ab  ", "Gr\xc3\xbc\xc3\x9f" "e", "abcdefg", ""};
  for (const char* value : values) {
    ++k;
    vlen = static_cast<CS_INT>(std::strlen(value));
    std::memcpy(text, value, static_cast<size_t>(vlen));
    ASSERT_EQ(Calling([&] { return blk_rowxfer(in); }), "") << value;
  }
  CS_INT rows = -1;
  ASSERT_EQ(blk_done(in, CS_BLK_ALL, &rows), CS_SUCCEED);
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(Lang("select k, '[' + v + ']', datalength(v) from vt order by k"),
            "ROW_RESULT\nROW 1|[ab  ]|4\nROW 2|[Gr\xc3\xbc]|4\nROW 3|[abcde]|5\nROW 4|[]|0\n"
            "END_DATA\nCMD_DONE 4\nEND_RESULTS\n");
}

// Values bound in their column's own datatype (and text for character
// columns) are stored exactly as the same values inserted through SQL,
// row after row in the same bound variables: a long text followed by a
// short one, a NULL after a value, text cut at its zero byte when its
// length is CS_UNUSED. A fixed-length value whose length is shorter than
// its type, and a time of day past midnight, fail their row with a client
// message naming the column, and the copy goes on.
TEST_F(BulkTest, ValuesOfTheColumnsOwnTypeAreStoredAsSqlStoresThem) {
  const char* const columns =
      "(k int, t tinyint null, s smallint null, r real null, f float null, d datetime null, "
      "c char(6) null, v varchar(40) null, x text null)";
  for (const char* table : {"own", "twin"})
    ASSERT_EQ(Lang(std::string("create table ") + table + " " + columns),
              "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
  CS_BLKDESC* in = Start(bulk, CS_BLK_IN, "own");
  ASSERT_NE(in, nullptr);
  CS_INT k = 0;
  CS_TINYINT t = 0;
  CS_SMALLINT s = 0;
  CS_REAL r = 0;
  CS_FLOAT f = 0;
  CS_DATETIME d{};
  char c[8] = {}, v[48] = {}, x[16] = {};
  CS_INT len[9] = {4, 1, 2, 4, 8, 8, 0, 0, 0};
  CS_SMALLINT ind[9] = {};
  void* buffers[] = {&k, &t, &s, &r, &f, &d, c, v, x};
  const CS_INT types[] = {CS_INT_TYPE,   CS_TINYINT_TYPE,  CS_SMALLINT_TYPE, CS_REAL_TYPE,  CS_FLOAT_TYPE,
                          CS_DATETIME_TYPE, CS_CHAR_TYPE, CS_LONGCHAR_TYPE, CS_TEXT_TYPE};
  const CS_INT sizes[] = {4, 1, 2, 4, 8, 8, sizeof c, sizeof v, sizeof x};
  for (CS_INT n = 0; n < 9; ++n) {
    CS_DATAFMT fmt{};
    fmt.datatype = types[n];
    fmt.maxlength = sizes[n];
    fmt.count = 1;
    ASSERT_EQ(blk_bind(in, n + 1, &fmt, buffers[n], &len[n], &ind[n]), CS_SUCCEED) << n;
  }
  const auto text = [&](int n, char* buffer, const char* value) {
    std::strcpy(buffer, value);
    len[n] = static_cast<CS_INT>(std::strlen(value));
  };
  // Row 1: the ends of the ranges and a long text.
  k = 1, t = 255, s = -32768, r = 1.5f, f = 0.1, d = CS_DATETIME{40000, 300 * 86400 - 1};
  text(6, c, "ab");
  text(7, v, "a text longer than any short string");
  text(8, x, "some text");
  ASSERT_EQ(Calling([&] { return blk_rowxfer(in); }), "");
  // Row 2: a short text after the long one, a char text of unused length
  // cut at its zero byte, and NULLs where row 1 had values.
  k = 2, t = 0, s = 32767, r = -2.25f, f = -1e300, d = CS_DATETIME{-53690, 0};
  std::memcpy(c, "xy\0zzz", 7);
  len[6] = CS_UNUSED;
  text(7, v, "ab");
  ind[8] = -1;
  ind[4] = -1;
  ASSERT_EQ(Calling([&] { return blk_rowxfer(in); }), "");
  ind[8] = ind[4] = 0;
  // Refused rows: an int of two bytes, a time of day of a whole day.
  k = 3;
  len[0] = 2;
  EXPECT_EQ(Calling([&] { return blk_rowxfer(in); }),
            "CS_FAIL\nCLIENT blk_rowxfer(): blklib user api layer: external error: Column 1: The value of "
            "datatype 8 and length 2 cannot be read.\n");
  len[0] = 4;
  d.dttime = 300 * 86400;
  EXPECT_EQ(Calling([&] { return blk_rowxfer(in); }),
            "CS_FAIL\nCLIENT blk_rowxfer(): blklib user api layer: external error: Column 6: The value of "
            "datatype 12 and length 8 cannot be read.\n");
  // Row 3: after the refusals, a NULL date and a value again.
  d.dttime = 0;
  ind[5] = -1;
  text(8, x, "again");
  ASSERT_EQ(Calling([&] { return blk_rowxfer(in); }), "");
  CS_INT rows = -1;
  ASSERT_EQ(blk_done(in, CS_BLK_ALL, &rows), CS_SUCCEED);
  EXPECT_EQ(rows, 3);
  ASSERT_EQ(Lang("insert twin values (1, 255, -32768, 1.5, 0.1, '2009-07-08 23:59:59.997', 'ab', "
                 "'a text longer than any short string', 'some text') "
                 "insert twin values (2, 0, 32767, -2.25, null, '1753-01-01', 'xy', 'ab', null) "
                 "insert twin values (3, 0, 32767, -2.25, -1e300, null, 'xy', 'ab', 'again')"),
            "CMD_SUCCEED\nCMD_DONE 1\nCMD_SUCCEED\nCMD_DONE 1\nCMD_SUCCEED\nCMD_DONE 1\nEND_RESULTS\n");
  const std::string select = " select k, t, s, r, f, d, '[' + c + ']', v, x, datalength(c), datalength(x) from ";
  const std::string copied = Lang(select + "own order by k");
  EXPECT_EQ(copied, Lang(select + "twin order by k"));
  EXPECT_NE(copied.find("ROW 3|"), std::string::npos) << copied;
}

// A NULL copied into a column with a constant default takes the default
// as a value of the column's type: the float, real and money defaults
// compare and sort as numbers, beside a row the server's INSERT made.
TEST_F(BulkTest, DefaultsTakenByNullsAreValuesOfTheColumnsType) {
  ASSERT_EQ(Lang("create table dflt (k int, f float default 1.5 null, r real default -2.25 null, "
                 "m money default 12.34 null)"),
            "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
  CS_BLKDESC* in = Start(bulk, CS_BLK_IN, "dflt");
  ASSERT_NE(in, nullptr);
  CS_INT k = 1;
  CS_FLOAT values[3] = {};
  CS_INT len[4] = {4, 8, 8, 8};
  CS_SMALLINT ind[4] = {0, -1, -1, -1};
  for (CS_INT n = 0; n < 4; ++n) {
    CS_DATAFMT fmt{};
    fmt.datatype = n == 0 ? CS_INT_TYPE : CS_FLOAT_TYPE;
    fmt.maxlength = n == 0 ? 4 : 8;
    fmt.count = 1;
    void* buffer = n == 0 ? static_cast<void*>(&k) : static_cast<void*>(&values[n - 1]);
    ASSERT_EQ(blk_bind(in, n + 1, &fmt, buffer, &len[n], &ind[n]), CS_SUCCEED) << n;
  }
  ASSERT_EQ(Calling([&] { return blk_rowxfer(in); }), "");
  CS_INT rows = -1;
  ASSERT_EQ(blk_done(in, CS_BLK_ALL, &rows), CS_SUCCEED);
  ASSERT_EQ(rows, 1);
  ASSERT_EQ(Lang("insert dflt (k) values (2)"), "CMD_SUCCEED\nCMD_DONE 1\nEND_RESULTS\n");
  EXPECT_EQ(Lang("select k from dflt where f > 1 and f < 2 and r < 0 and r > -3 and m = 12.34 order by k"),
            "ROW_RESULT\nROW 1\nROW 2\nEND_DATA\nCMD_DONE 2\nEND_RESULTS\n");
  EXPECT_EQ(Lang("select count(*) from dflt where f < 100"), CountIs(2));
}

// Money, smallmoney, numeric(38) and decimal at the ends of their ranges go
// in through their own types (and as text) and come out again digit for
// digit: in a select, in a comparison, and in a copy out as CS_MONEY.
TEST_F(BulkTest, MoneyAndNumericAtTheirLimitsAreCopiedInAndOutExactly) {
  ASSERT_EQ(Lang("create table ex (k int, m money, sm smallmoney, n numeric(38,0), d decimal(18,6))"),
            "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
  CS_BLKDESC* in = Start(bulk, CS_BLK_IN, "ex");
  ASSERT_NE(in, nullptr);
  CS_INT k = 0;
  CS_MONEY m{};
  CS_MONEY4 sm{};
  CS_NUMERIC n{};
  char d[32] = {};
  CS_INT len[5] = {4, sizeof m, sizeof sm, sizeof n, 0};
  CS_SMALLINT ind[5] = {};
  void* buffers[] = {&k, &m, &sm, &n, d};
  const CS_INT types[] = {CS_INT_TYPE, CS_MONEY_TYPE, CS_MONEY4_TYPE, CS_NUMERIC_TYPE, CS_CHAR_TYPE};
  const CS_INT sizes[] = {4, sizeof m, sizeof sm, sizeof n, sizeof d};
  for (CS_INT c = 0; c < 5; ++c) {
    CS_DATAFMT fmt{};
    fmt.datatype = types[c];
    fmt.maxlength = sizes[c];
    fmt.precision = c == 3 ? 38 : 0;
    fmt.count = 1;
    ASSERT_EQ(blk_bind(in, c + 1, &fmt, buffers[c], &len[c], &ind[c]), CS_SUCCEED) << c;
  }
  const auto money = [](long long units) {
    const auto bits = static_cast<unsigned long long>(units);
    return CS_MONEY{static_cast<CS_INT>(static_cast<CS_UINT>(bits >> 32)), static_cast<CS_UINT>(bits)};
  };
  // 10^38 - 1 as the published layout has it: sign, then 16 bytes big-endian.
  unsigned __int128 nines = 1;
  for (int i = 0; i < 38; ++i) nines *= 10;
  nines -= 1;
  n.precision = 38;
  n.scale = 0;
  for (int b = 0; b < 16; ++b) n.array[1 + b] = static_cast<CS_BYTE>(nines >> (8 * (15 - b)));
  for (const bool negative : {false, true}) {
    k = negative ? 2 : 1;
    m = money(negative ? LLONG_MIN : LLONG_MAX);
    sm = CS_MONEY4{negative ? INT_MIN : INT_MAX};
    n.array[0] = negative ? 1 : 0;
    std::strcpy(d, negative ? "-999999999999.999999" : "999999999999.999999");
    len[4] = static_cast<CS_INT>(std::strlen(d));
    ASSERT_EQ(Calling([&] { return blk_rowxfer(in); }), "");
  }
  CS_INT rows = -1;
  ASSERT_EQ(blk_done(in, CS_BLK_ALL, &rows), CS_SUCCEED);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(Lang("select k, m, sm, n, d from ex where m = 922337203685477.5807 or sm = -214748.3648 order by m"),
            "ROW_RESULT\n"
            "ROW 2|-922337203685477.5808|-214748.3648|-99999999999999999999999999999999999999|-999999999999.999999\n"
            "ROW 1|922337203685477.5807|214748.3647|99999999999999999999999999999999999999|999999999999.999999\n"
            "END_DATA\nCMD_DONE 2\nEND_RESULTS\n");

  CS_BLKDESC* out = Start(bulk, CS_BLK_OUT, "ex");
  ASSERT_NE(out, nullptr);
  CS_MONEY got{};
  CS_INT gotLen = 0;
  CS_SMALLINT gotInd = 0;
  CS_DATAFMT fmt{};
  fmt.datatype = CS_MONEY_TYPE;
  fmt.maxlength = sizeof got;
  fmt.count = 1;
  ASSERT_EQ(blk_bind(out, 2, &fmt, &got, &gotLen, &gotInd), CS_SUCCEED);
  for (const long long want : {LLONG_MAX, LLONG_MIN}) {
    ASSERT_EQ(blk_rowxfer(out), CS_SUCCEED);
    EXPECT_EQ(got.mnyhigh, money(want).mnyhigh);
    EXPECT_EQ(got.mnylow, money(want).mnylow);
  }
  EXPECT_EQ(blk_rowxfer(out), CS_END_DATA);
  ASSERT_EQ(blk_done(out, CS_BLK_ALL, &rows), CS_SUCCEED);
}

// Two copies driven in turn, a row of one and then a row of the other,
// each move their own rows; the handle of one dropped then fails while the
// other goes on; and a copy carried on by another thread, and then by this
// one again, keeps every row.
TEST_F(BulkTest, CopiesDrivenInTurnAndFromAnotherThreadKeepTheirOwnRows) {
  ASSERT_EQ(Lang("create table src (k int)"), "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
  ASSERT_EQ(Lang("insert src values (10) insert src values (20) insert src values (30)"),
            "CMD_SUCCEED\nCMD_DONE 1\nCMD_SUCCEED\nCMD_DONE 1\nCMD_SUCCEED\nCMD_DONE 1\nEND_RESULTS\n");
  CS_BLKDESC* in = Start(bulk, CS_BLK_IN);
  ASSERT_NE(in, nullptr);
  Row row;
  ASSERT_NO_FATAL_FAILURE(BindRow(in, row, false));
  CS_BLKDESC* out = Start(con, CS_BLK_OUT, "src");
  ASSERT_NE(out, nullptr);
  CS_INT k = 0;
  CS_DATAFMT fmt{};
  fmt.datatype = CS_INT_TYPE;
  fmt.maxlength = sizeof k;
  ASSERT_EQ(blk_bind(out, 1, &fmt, &k, nullptr, nullptr), CS_SUCCEED);
  for (int n = 1; n <= 3; ++n) {
    Fill(row, n);
    ASSERT_EQ(blk_rowxfer(in), CS_SUCCEED) << n;
    ASSERT_EQ(blk_rowxfer(out), CS_SUCCEED) << n;
    EXPECT_EQ(k, 10 * n);
  }
  EXPECT_EQ(blk_rowxfer(out), CS_END_DATA);
  CS_INT outrow = -1;
  ASSERT_EQ(blk_done(out, CS_BLK_ALL, &outrow), CS_SUCCEED);
  EXPECT_EQ(outrow, 3);
  ASSERT_EQ(blk_drop(out), CS_SUCCEED);
  descriptors.erase(std::find(descriptors.begin(), descriptors.end(), out));
  EXPECT_EQ(blk_rowxfer(out), CS_FAIL);
  Fill(row, 4);
  ASSERT_EQ(blk_rowxfer(in), CS_SUCCEED);
  std::async(std::launch::async, [&] {
    for (int n = 5; n <= 8; ++n) {
      Fill(row, n);
      EXPECT_EQ(blk_rowxfer(in), CS_SUCCEED) << n;
    }
  }).get();
  Fill(row, 9);
  ASSERT_EQ(blk_rowxfer(in), CS_SUCCEED);
  ASSERT_EQ(blk_done(in, CS_BLK_ALL, &outrow), CS_SUCCEED);
  EXPECT_EQ(outrow, 9);
  EXPECT_EQ(Lang("select count(*), sum(i) from big"),
            "ROW_RESULT\nROW 9|45\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
}

// blk_init waits for a connection another thread's command holds without
// holding the descriptor: a Synchronize step that uses the descriptor runs
// on this thread during the wait, and the copy starts once the connection
// is free.
TEST_F(BulkTest, InitWaitingForTheConnectionLetsAStepUseTheDescriptor) {
  CS_INT seconds = 10;  // a wait that served nothing fails instead of hanging
  ASSERT_EQ(ct_config(ctx, CS_SET, CS_TIMEOUT, &seconds, CS_UNUSED, nullptr), CS_SUCCEED);
  CS_BLKDESC* in = nullptr;
  ASSERT_EQ(blk_alloc(bulk, BLK_VERSION_100, &in), CS_SUCCEED);
  descriptors.push_back(in);
  CS_COMMAND* other = nullptr;
  ASSERT_EQ(ct_cmd_alloc(bulk, &other), CS_SUCCEED);
  commands.push_back(other);
  std::promise<void> holding;
  auto worker = std::async(std::launch::async, [&] {
    ct_command(other, CS_LANG_CMD, "select i from big", CS_NULLTERM, CS_UNUSED);
    EXPECT_EQ(ct_send(other), CS_SUCCEED);
    octest::Reader reader(other);
    std::string out = reader.Go(0);  // stops in the row result, holding the connection
    holding.set_value();
    CS_DATAFMT fmt{};
    CS_RETCODE described = CS_SUCCEED;
    TThread::Synchronize(nullptr, [&] { described = blk_describe(in, 1, &fmt); });
    out += "describe " + std::to_string(described) + "\n";
    return out + reader.Go();
  });
  holding.get_future().wait();
  // The step ran here, during the wait, and found no copy started yet; then
  // the copy started.
  EXPECT_EQ(Calling([&] { return blk_init(in, CS_BLK_IN, "big", CS_NULLTERM); }),
            "CLIENT blk_describe(): blklib user api layer: external error: No copy has been "
            "started (blk_init).\n");
  while (worker.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    CheckSynchronize(10);
  EXPECT_EQ(worker.get(), "ROW_RESULT\ndescribe 0\nEND_DATA\nCMD_DONE 0\nEND_RESULTS\n");
  CS_INT outrow = -1;
  EXPECT_EQ(blk_done(in, CS_BLK_ALL, &outrow), CS_SUCCEED);
  EXPECT_EQ(outrow, 0);
}

namespace {

// Text and image columns are described with the connection's text size,
// as a result column is; their values still go whole (below).
TEST_F(BulkTest, TextAndImageColumnsAreDescribedWithTheTextSize) {
  ASSERT_EQ(Lang("create table ti (t text null, i image null, v varchar(7) null)"),
            "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
  struct Case {
    CS_INT textsize;  // 0: the default
    CS_INT expected;
  } cases[] = {{0, 32768}, {100, 100}};
  for (const Case& c : cases) {
    CS_INT size = c.textsize;
    if (size) {
      ASSERT_EQ(ct_options(bulk, CS_SET, CS_OPT_TEXTSIZE, &size, CS_UNUSED, nullptr), CS_SUCCEED);
      // An option reaches the server with the connection's next command.
      CS_COMMAND* cmd = nullptr;
      ASSERT_EQ(ct_cmd_alloc(bulk, &cmd), CS_SUCCEED);
      ASSERT_EQ(ct_command(cmd, CS_LANG_CMD, "select 1", CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
      ASSERT_EQ(ct_send(cmd), CS_SUCCEED);
      CS_INT type = 0;
      while (ct_results(cmd, &type) == CS_SUCCEED)
        if (type == CS_ROW_RESULT)
          while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
          }
      ct_cmd_drop(cmd);
    }
    for (CS_INT direction : {CS_BLK_IN, CS_BLK_OUT}) {
      CS_BLKDESC* d = Start(bulk, direction, "ti");
      ASSERT_NE(d, nullptr);
      CS_DATAFMT fmt[3];
      for (CS_INT col = 0; col < 3; ++col) ASSERT_EQ(blk_describe(d, col + 1, &fmt[col]), CS_SUCCEED);
      EXPECT_EQ(fmt[0].maxlength, c.expected) << c.textsize;
      EXPECT_EQ(fmt[1].maxlength, c.expected) << c.textsize;
      EXPECT_EQ(fmt[2].maxlength, 7);
      CS_INT rows = 0;
      ASSERT_EQ(blk_done(d, CS_BLK_ALL, &rows), CS_SUCCEED);
    }
  }
}

// Text and image values longer than the connection's text size go whole
// both ways: in from bound buffers, out in pieces through blk_textxfer,
// byte for byte, whatever the text size.
TEST_F(BulkTest, TextAndImageValuesLongerThanTheTextSizeGoWholeBothWays) {
  ASSERT_EQ(Lang("create table longs (k int, t text null, i image null)"), "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
  std::string text(100000, 'x');
  std::string image(48001, '\0');
  for (std::size_t n = 0; n < text.size(); ++n) text[n] = static_cast<char>('a' + n % 26);
  for (std::size_t n = 0; n < image.size(); ++n) image[n] = static_cast<char>(n * 7 % 256);
  for (CS_INT textsize : {32768, 2147483647}) {
    SCOPED_TRACE(textsize);
    ASSERT_EQ(ct_options(bulk, CS_SET, CS_OPT_TEXTSIZE, &textsize, CS_UNUSED, nullptr), CS_SUCCEED);
    // The option reaches the server with this command.
    Lang("delete longs");

    CS_BLKDESC* in = Start(bulk, CS_BLK_IN, "longs");
    ASSERT_NE(in, nullptr);
    CS_INT k = 1, len[3] = {4, static_cast<CS_INT>(text.size()), static_cast<CS_INT>(image.size())};
    CS_SMALLINT ind[3] = {};
    void* buffers[] = {&k, text.data(), image.data()};
    const CS_INT types[] = {CS_INT_TYPE, CS_CHAR_TYPE, CS_BINARY_TYPE};
    for (CS_INT c = 0; c < 3; ++c) {
      CS_DATAFMT fmt{};
      ASSERT_EQ(blk_describe(in, c + 1, &fmt), CS_SUCCEED);
      fmt.datatype = types[c];
      fmt.maxlength = len[c];
      ASSERT_EQ(blk_bind(in, c + 1, &fmt, buffers[c], &len[c], &ind[c]), CS_SUCCEED);
    }
    ASSERT_EQ(Calling([&] { return blk_rowxfer(in); }), "");
    k = 2;
    ind[1] = ind[2] = -1;
    ASSERT_EQ(Calling([&] { return blk_rowxfer(in); }), "");
    ASSERT_EQ(blk_done(in, CS_BLK_ALL, nullptr), CS_SUCCEED);
    EXPECT_EQ(Lang("select datalength(t), datalength(i) from longs where k = 1"),
              "ROW_RESULT\nROW 100000|48001\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");

    CS_BLKDESC* out = Start(bulk, CS_BLK_OUT, "longs");
    ASSERT_NE(out, nullptr);
    CS_INT key = 0, keyLen = 0, lengths[2] = {-1, -1};
    CS_SMALLINT keyInd = 0, nulls[2] = {5, 5};
    CS_DATAFMT fmt{};
    ASSERT_EQ(blk_describe(out, 1, &fmt), CS_SUCCEED);
    ASSERT_EQ(blk_bind(out, 1, &fmt, &key, &keyLen, &keyInd), CS_SUCCEED);
    for (CS_INT c = 0; c < 2; ++c) {
      ASSERT_EQ(blk_describe(out, c + 2, &fmt), CS_SUCCEED);
      ASSERT_EQ(blk_bind(out, c + 2, &fmt, nullptr, &lengths[c], &nulls[c]), CS_SUCCEED);
    }
    for (CS_INT row = 1; row <= 2; ++row) {
      ASSERT_EQ(blk_rowxfer(out), CS_BLK_HAS_TEXT);
      EXPECT_EQ(key, row);
      const bool null = row == 2;
      EXPECT_EQ(nulls[0], null ? -1 : 0);
      EXPECT_EQ(nulls[1], null ? -1 : 0);
      EXPECT_EQ(lengths[0], null ? 0 : 100000);
      EXPECT_EQ(lengths[1], null ? 0 : 48001);
      // Pieces of 30000 bytes: the last piece of each value ends it.
      for (const std::string* want : {&text, &image}) {
        std::string got;
        CS_RETCODE rc;
        do {
          char piece[30000];
          CS_INT n = -1;
          rc = blk_textxfer(out, reinterpret_cast<CS_BYTE*>(piece), sizeof piece, &n);
          ASSERT_TRUE(rc == CS_SUCCEED || rc == CS_END_DATA) << rc;
          got.append(piece, static_cast<std::size_t>(n));
        } while (rc == CS_SUCCEED);
        EXPECT_TRUE(got == (null ? std::string() : *want)) << got.size();
      }
      // Nothing more waits in this row.
      CS_BYTE byte;
      CS_INT n = 0;
      EXPECT_EQ(Calling([&] { return blk_textxfer(out, &byte, 1, &n); }).substr(0, 8), "CS_FAIL\n");
    }
    EXPECT_EQ(blk_rowxfer(out), CS_END_DATA);
    ASSERT_EQ(blk_done(out, CS_BLK_ALL, nullptr), CS_SUCCEED);
  }

  // Pieces are for text and image columns of a copy out.
  CS_BLKDESC* in = Start(bulk, CS_BLK_IN, "longs");
  ASSERT_NE(in, nullptr);
  CS_DATAFMT fmt{};
  CS_INT len = 0;
  CS_SMALLINT ind = 0;
  ASSERT_EQ(blk_describe(in, 2, &fmt), CS_SUCCEED);
  EXPECT_EQ(Calling([&] { return blk_bind(in, 2, &fmt, nullptr, &len, &ind); }).substr(0, 8), "CS_FAIL\n");
  ASSERT_EQ(blk_done(in, CS_BLK_CANCEL, nullptr), CS_SUCCEED);
  CS_BLKDESC* out = Start(bulk, CS_BLK_OUT, "longs");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(blk_describe(out, 1, &fmt), CS_SUCCEED);
  EXPECT_EQ(Calling([&] { return blk_bind(out, 1, &fmt, nullptr, &len, &ind); }).substr(0, 8), "CS_FAIL\n");
  ASSERT_EQ(blk_done(out, CS_BLK_ALL, nullptr), CS_SUCCEED);
  ASSERT_EQ(Lang("drop table longs"), "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
}

}  // namespace
