// Dynamic statements through the published interface: ct_dynamic's
// prepare, execute and deallocation with positional `?` parameters given
// by ct_param, every datatype the dataset binds (char, smallint, int, bit
// as a 16-bit word of length 2, float, datetime) and NULL, a statement
// executed again and again with new values and from another command of
// the connection, and the refusals with their server and client messages.
#include <gtest/gtest.h>

#include "CursorTestSupport.h"

namespace {

using octest::CursorFixture;

// One parameter as ct_param takes it.
struct Param {
  // The CS_ type code that Execute copies into the CS_DATAFMT given to ct_param.
  CS_INT datatype;
  // Execute sends empty bytes as a null data pointer with indicator -1, and any other bytes with
  // indicator 0.
  std::vector<char> bytes;  // empty: NULL
  // CS_RETURN instead of the default makes the parameter an OUTPUT argument whose value comes back
  // in a parameter result.
  CS_INT status = CS_INPUTVALUE;
};

// Copies the raw bytes of the value, so the explicit template argument fixes the width that is
// sent: Of<CS_SMALLINT>(CS_BIT_TYPE, 1) gives two bytes, and Execute sets maxlength and datalen to
// 2.
template <typename T>
Param Of(CS_INT datatype, T value) {
  Param p{datatype, std::vector<char>(sizeof value)};
  std::memcpy(p.bytes.data(), &value, sizeof value);
  return p;
}
// Sends the string's bytes without a terminator, so the length is the string's size; an empty
// string gives empty bytes and is therefore sent as NULL.
Param Text(const std::string& s) { return Param{CS_CHAR_TYPE, std::vector<char>(s.begin(), s.end())}; }
Param Null(CS_INT datatype) { return Param{datatype, {}}; }

// Each test gets its own table p, with one nullable column for each datatype the dataset binds.
class DynamicTest : public CursorFixture {
 protected:
  void SetUp() override {
    CursorFixture::SetUp();
    // The ASSERT stops a test before any ct_dynamic call if the table could not be created.
    ASSERT_EQ(Lang("create table p (c varchar(20) null, s smallint null, i int null,"
                   " b bit null, f float null, d datetime null)"),
              "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
  }

  // Returns what Calling records for the ct_dynamic call, then the result lines from SendAll. A
  // successful call records nothing, so success reads as kSucceed alone.
  std::string Prepare(CS_COMMAND* c, const std::string& id, const std::string& text) {
    std::string out = Calling([&] {
      return ct_dynamic(c, CS_PREPARE, id.c_str(), CS_NULLTERM, text.c_str(), CS_NULLTERM);
    });
    return out + SendAll(c);
  }

  // Parameters are positional: the vector's order must match the order of the `?` marks in the
  // prepared text. Every ct_param follows the single CS_EXECUTE on the same command, before
  // anything is sent.
  std::string Execute(CS_COMMAND* c, const std::string& id, const std::vector<Param>& params) {
    std::string out = Calling([&] {
      return ct_dynamic(c, CS_EXECUTE, id.c_str(), CS_NULLTERM, nullptr, CS_UNUSED);
    });
    for (const Param& p : params) {
      CS_DATAFMT fmt{};
      fmt.datatype = p.datatype;
      fmt.maxlength = static_cast<CS_INT>(p.bytes.size());
      fmt.status = p.status;
      fmt.count = 1;
      out += Calling([&] {
        // Null parameters pass a null pointer, length 0 and indicator -1; all others pass their
        // bytes with indicator 0.
        return ct_param(c, &fmt, p.bytes.empty() ? nullptr : p.bytes.data(),
                        static_cast<CS_INT>(p.bytes.size()), p.bytes.empty() ? -1 : 0);
      });
    }
    // Client messages from ct_dynamic or ct_param come first, then the server's results.
    return out + SendAll(c);
  }

  // Deallocation goes through the same send as prepare and execute, so an unknown identifier
  // surfaces as a server message in the returned text.
  std::string Dealloc(CS_COMMAND* c, const std::string& id) {
    std::string out = Calling([&] {
      return ct_dynamic(c, CS_DEALLOC, id.c_str(), CS_NULLTERM, nullptr, CS_UNUSED);
    });
    return out + SendAll(c);
  }

  // The result lines of a command that returns no rows, where CMD_DONE reports no count (-1).
  static constexpr const char* kSucceed = "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n";
};

TEST_F(DynamicTest, PreparedInsertRunsWithEveryDatatypeAndNullAsOftenAsExecuted) {
  // Two commands on one connection: the statement prepared on prep is executed from exec, so a
  // prepared statement is found by identifier on the connection, not on the command.
  CS_COMMAND* prep = NewCommand();
  CS_COMMAND* exec = NewCommand();
  ASSERT_EQ(Prepare(prep, "PrepId", "insert p values (?, ?, ?, ?, ?, ?)"), kSucceed);
  // 1 January 1900 12:00:00.500 as the dataset sends it.
  const CS_DATETIME noon{0, 12 * 3600 * 300 + 150};
  // 36524 days after 1 January 1900 is 1 January 2000, and 300 ticks of 1/300 second make one
  // second, so the select shows "Jan  1 2000 12:00:01:000AM".
  const CS_DATETIME later{36524, 300};
  // One inserted row: CMD_DONE reports a count of 1.
  const std::string one = "CMD_SUCCEED\nCMD_DONE 1\nEND_RESULTS\n";
  // The escaped bytes of the text come back unchanged in the select below, so char data passes
  // through without conversion.
  EXPECT_EQ(Execute(exec, "PrepId",
                    {Text("h\xc3\xa9llo"), Of<CS_SMALLINT>(CS_SMALLINT_TYPE, -123),
                     Of<CS_INT>(CS_INT_TYPE, 2000000000), Of<CS_SMALLINT>(CS_BIT_TYPE, 1),
                     Of<CS_FLOAT>(CS_FLOAT_TYPE, 1.25), Of(CS_DATETIME_TYPE, noon)}),
            one);
  EXPECT_EQ(Execute(exec, "PrepId",
                    {Text("second"), Of<CS_SMALLINT>(CS_SMALLINT_TYPE, 32767),
                     Of<CS_INT>(CS_INT_TYPE, -7), Of<CS_SMALLINT>(CS_BIT_TYPE, 0),
                     Of<CS_FLOAT>(CS_FLOAT_TYPE, -0.5), Of(CS_DATETIME_TYPE, later)}),
            one);
  // Executed from the preparing command, with every column sent as NULL.
  EXPECT_EQ(Execute(prep, "PrepId",
                    {Null(CS_CHAR_TYPE), Null(CS_SMALLINT_TYPE), Null(CS_INT_TYPE),
                     Null(CS_BIT_TYPE), Null(CS_FLOAT_TYPE), Null(CS_DATETIME_TYPE)}),
            one);
  // Ordering by i places the NULL row first, then -7, then 2000000000, which fixes the order of
  // the expected rows.
  EXPECT_EQ(Lang("select c, s, i, b, f, convert(varchar, d, 109) from p order by i"),
            "ROW_RESULT\n"
            "ROW NULL|NULL|NULL|NULL|NULL|NULL\n"
            "ROW second|32767|-7|0|-0.5|Jan  1 2000 12:00:01:000AM\n"
            "ROW h\xc3\xa9llo|-123|2000000000|1|1.25|Jan  1 1900 12:00:00:500PM\n"
            "END_DATA\nCMD_DONE 3\nEND_RESULTS\n");
  EXPECT_EQ(Dealloc(prep, "PrepId"), kSucceed);
  // After deallocation, the identifier is unknown to the server even from the other command.
  EXPECT_EQ(Execute(exec, "PrepId", {}),
            "MSG 2812/16: Dynamic statement 'PrepId' not found. Prepare it before it is used.\n"
            "CMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n");
}

TEST_F(DynamicTest, PreparedSelectGivesItsRowsAndTakesNewValuesEachTime) {
  ASSERT_EQ(Lang("insert p (c, i) values ('a', 1) insert p (c, i) values ('b', 2)"
                 " insert p (c, i) values ('c', 3)"),
            "CMD_SUCCEED\nCMD_DONE 1\nCMD_SUCCEED\nCMD_DONE 1\nCMD_SUCCEED\nCMD_DONE 1\n"
            "END_RESULTS\n");
  CS_COMMAND* c = NewCommand();
  ASSERT_EQ(Prepare(c, "sel", "select c from p where i >= ? order by i"), kSucceed);
  // With i >= 2, the rows a=1, b=2, c=3 give b and c; the second run with 3 gives only c, so each
  // execute takes fresh values.
  EXPECT_EQ(Execute(c, "sel", {Of<CS_INT>(CS_INT_TYPE, 2)}),
            "ROW_RESULT\nROW b\nROW c\nEND_DATA\nCMD_DONE 2\nEND_RESULTS\n");
  EXPECT_EQ(Execute(c, "sel", {Of<CS_INT>(CS_INT_TYPE, 3)}),
            "ROW_RESULT\nROW c\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
}

struct Refusal {
  const char* name;
  // A run of "prepare" compares the prepare's own output with expect and stops there.
  const char* statement;  // prepared as "st" unless null
  const char* run;        // "execute" or "dealloc" of `id`
  const char* id;
  // An execute sends the ints 1, 2, … up to this count, as CS_INT_TYPE.
  int values;             // int parameters given to an execute
  const char* expect;
};

class DynamicRefusal : public DynamicTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DynamicRefusal, FailsWithItsServerMessage) {
  const Refusal& r = GetParam();
  CS_COMMAND* c = NewCommand();
  // With no statement, the run addresses an identifier that was never prepared.
  if (r.statement) {
    const std::string prepared = Prepare(c, "st", r.statement);
    if (std::string(r.run) == "prepare") {
      EXPECT_EQ(prepared, r.expect);
      return;
    }
    // Every other case needs a successful prepare before its run can fail as expected.
    ASSERT_EQ(prepared, kSucceed);
  }
  std::vector<Param> params;
  for (int i = 0; i < r.values; ++i) params.push_back(Of<CS_INT>(CS_INT_TYPE, i + 1));
  const std::string got =
      std::string(r.run) == "dealloc" ? Dealloc(c, r.id) : Execute(c, r.id, params);
  EXPECT_EQ(got, r.expect);
  // The command is idle again and the connection free.
  EXPECT_EQ(Lang("select 1"), "ROW_RESULT\nROW 1\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
}

// The name field becomes the test's name. In TooManyValues, the `?` inside quotes and the one
// after `--` are not parameters, so the statement takes 1 and two are given. In
// ValueOverflowsItsColumn, the first value 1 times 100000 exceeds the smallint range, so the
// insert aborts.
INSTANTIATE_TEST_SUITE_P(
    Cases, DynamicRefusal,
    ::testing::Values(
        Refusal{"DeallocUnknown", nullptr, "dealloc", "nosuch", 0,
                "MSG 2812/16: Dynamic statement 'nosuch' not found. Prepare it before it is used.\n"
                "CMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n"},
        Refusal{"ExecuteUnknown", nullptr, "execute", "nosuch", 0,
                "MSG 2812/16: Dynamic statement 'nosuch' not found. Prepare it before it is used.\n"
                "CMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n"},
        Refusal{"TooFewValues", "insert p (i, s) values (?, ?)", "execute", "st", 1,
                "MSG 7332/16: The statement takes 2 parameters; 1 was given.\n"
                "CMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n"},
        Refusal{"TooManyValues", "select '?' where 1 = ? -- ?", "execute", "st", 2,
                "MSG 7332/16: The statement takes 1 parameter; 2 were given.\n"
                "CMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n"},
        Refusal{"ValueOverflowsItsColumn", "insert p (s) values (? * 100000)", "execute", "st", 1,
                "MSG 247/16: Arithmetic overflow during implicit conversion of INT value '100000' to a "
                "SMALLINT field .\nMSG 3621/10: Command has been aborted.\n"
                "CMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n"},
        Refusal{"SyntaxErrorAtPrepare", "select from where ?", "prepare", "st", 0,
                "MSG 156/15: Incorrect syntax near the keyword 'from'.\n"
                "CMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DynamicTest, ValueThatDoesNotConvertFailsWithServerMessage) {
  CS_COMMAND* c = NewCommand();
  ASSERT_EQ(Prepare(c, "st", "insert p (i, d) values (?, ?)"), kSucceed);
  // Text sent to the int column fails before insertion; in the second execute, text sent to the
  // datetime column also fails. The final count of 0 shows that neither row was kept.
  EXPECT_EQ(Execute(c, "st", {Text("abc"), Null(CS_DATETIME_TYPE)}),
            "MSG 257/16: Implicit conversion from datatype 'VARCHAR' to 'INT' is not allowed.  "
            "Use the CONVERT function to run this query.\nCMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n");
  EXPECT_EQ(Execute(c, "st", {Null(CS_INT_TYPE), Text("not a date")}),
            "MSG 249/16: Syntax error during explicit conversion of VARCHAR value 'not a date' to a "
            "DATETIME field.\nMSG 3621/10: Command has been aborted.\n"
            "CMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n");
  EXPECT_EQ(Lang("select count(*) from p"), "ROW_RESULT\nROW 0\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
}

// A prepared call of a procedure: its select's rows, then its return
// status as a result of its own.
TEST_F(DynamicTest, PreparedProcedureCallGivesItsRowsAndReturnStatus) {
  // For 9, the select gives 9/2 = 4 and the return status is 9%2 = 1. For 4, they are 2 and 0.
  ASSERT_EQ(Lang("create procedure half @n int as select @n / 2 return @n % 2"), kSucceed);
  CS_COMMAND* c = NewCommand();
  ASSERT_EQ(Prepare(c, "call", "exec half ?"), kSucceed);
  EXPECT_EQ(Execute(c, "call", {Of<CS_INT>(CS_INT_TYPE, 9)}),
            "ROW_RESULT\nROW 4\nEND_DATA\nCMD_DONE 1\nSTATUS_RESULT\nROW 1\nEND_DATA\n"
            "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
  EXPECT_EQ(Execute(c, "call", {Of<CS_INT>(CS_INT_TYPE, 4)}),
            "ROW_RESULT\nROW 2\nEND_DATA\nCMD_DONE 1\nSTATUS_RESULT\nROW 0\nEND_DATA\n"
            "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");
}

// CS_RETURN parameters of a prepared call are the procedure's OUTPUT
// arguments: their values come back in a parameter result after the
// return status, named after the procedure's parameters.
TEST_F(DynamicTest, ReturnParametersOfAPreparedCallComeBackAsAParameterResult) {
  // With 9, @out becomes 18 and @label becomes "n=9"; the procedure selects no rows, so the status
  // result of 5 comes first, then the parameter result.
  ASSERT_EQ(Lang("create procedure twice @n int, @out int output, @label varchar(20) output as"
                 " select @out = @n * 2, @label = 'n=' + convert(varchar, @n) return 5"),
            kSucceed);
  CS_COMMAND* c = NewCommand();
  ASSERT_EQ(Prepare(c, "call", "exec twice ?, ? output, ? output"), kSucceed);
  // Return parameters carry no value: Execute sends them with a null pointer, maxlength 0 and
  // indicator -1.
  const Param out{CS_INT_TYPE, {}, CS_RETURN};
  const Param label{CS_CHAR_TYPE, {}, CS_RETURN};
  EXPECT_EQ(Execute(c, "call", {Of<CS_INT>(CS_INT_TYPE, 9), out, label}),
            "STATUS_RESULT\nROW 5\nEND_DATA\nPARAM_RESULT\nROW 18|n=9\nEND_DATA\n"
            "CMD_SUCCEED\nCMD_DONE -1\nEND_RESULTS\n");

  // The same through ct_describe and an int binding, as a program reads it.
  ASSERT_EQ(ct_dynamic(c, CS_EXECUTE, "call", CS_NULLTERM, nullptr, CS_UNUSED), CS_SUCCEED);
  // -4 doubled gives the -8 that is checked in the parameter result.
  CS_INT n = -4;
  CS_DATAFMT in{};
  in.datatype = CS_INT_TYPE;
  in.status = CS_INPUTVALUE;
  ASSERT_EQ(ct_param(c, &in, &n, sizeof n, 0), CS_SUCCEED);
  CS_DATAFMT ret{};
  ret.datatype = CS_INT_TYPE;
  ret.status = CS_RETURN;
  ASSERT_EQ(ct_param(c, &ret, nullptr, 0, -1), CS_SUCCEED);
  CS_DATAFMT text{};
  text.datatype = CS_CHAR_TYPE;
  // The maximum length matches @label's varchar(20).
  text.maxlength = 20;
  text.status = CS_RETURN;
  ASSERT_EQ(ct_param(c, &text, nullptr, 0, -1), CS_SUCCEED);
  ASSERT_EQ(ct_send(c), CS_SUCCEED);
  CS_INT type = 0, value = 0, copied = 0;
  CS_SMALLINT indicator = 0;
  bool sawParams = false;
  CS_RETCODE rc;
  // Results are read until ct_results stops succeeding. The status rows are fetched away, and
  // types other than the parameter result are skipped without fetching.
  while ((rc = ct_results(c, &type)) == CS_SUCCEED) {
    if (type == CS_STATUS_RESULT) {
      while (ct_fetch(c, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
      }
    }
    if (type != CS_PARAM_RESULT) continue;
    sawParams = true;
    CS_INT columns = 0;
    // Two columns: @out and @label, in the procedure's order.
    ASSERT_EQ(ct_res_info(c, CS_NUMDATA, &columns, CS_UNUSED, nullptr), CS_SUCCEED);
    EXPECT_EQ(columns, 2);
    CS_DATAFMT described{};
    ASSERT_EQ(ct_describe(c, 1, &described), CS_SUCCEED);
    EXPECT_EQ(std::string(described.name, static_cast<size_t>(described.namelen)), "@out");
    EXPECT_EQ(described.datatype, CS_INT_TYPE);
    CS_DATAFMT bind{};
    bind.datatype = CS_INT_TYPE;
    bind.maxlength = sizeof value;
    // Only the first column is bound; the fetch fills value, copied and indicator from @out.
    ASSERT_EQ(ct_bind(c, 1, &bind, &value, &copied, &indicator), CS_SUCCEED);
    ASSERT_EQ(ct_fetch(c, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
    EXPECT_EQ(value, -8);
    EXPECT_EQ(indicator, 0);
    // A parameter result holds exactly one row.
    EXPECT_EQ(ct_fetch(c, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_END_DATA);
  }
  // The loop must end at CS_END_RESULTS, not on a failure.
  EXPECT_EQ(rc, CS_END_RESULTS);
  EXPECT_TRUE(sawParams);
}

TEST_F(DynamicTest, CallsOutOfOrderFailWithClientMessages) {
  CS_COMMAND* c = NewCommand();
  CS_DATAFMT fmt{};
  fmt.datatype = CS_INT_TYPE;
  fmt.status = CS_INPUTVALUE;
  CS_INT v = 1;
  // A parameter needs an execute or a cursor request before it.
  EXPECT_NE(Calling([&] { return ct_param(c, &fmt, &v, sizeof v, 0); }).find("CLIENT ct_param"),
            std::string::npos);
  // A language command and a dynamic request do not mix.
  ASSERT_EQ(ct_command(c, CS_LANG_CMD, "select 1", CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
  EXPECT_NE(Calling([&] {
              return ct_dynamic(c, CS_EXECUTE, "x", CS_NULLTERM, nullptr, CS_UNUSED);
            }).find("CLIENT ct_dynamic"),
            std::string::npos);
  // Cancelling clears the pending language command, so the next checks start from an idle command.
  ASSERT_EQ(ct_cancel(nullptr, c, CS_CANCEL_ALL), CS_SUCCEED);
  // A prepare needs its text; describing input is not available.
  EXPECT_NE(Calling([&] {
              // A prepare with no statement text is refused on the client, before anything is
              // sent.
              return ct_dynamic(c, CS_PREPARE, "x", CS_NULLTERM, nullptr, CS_UNUSED);
            }).find("CLIENT ct_dynamic"),
            std::string::npos);
  EXPECT_NE(Calling([&] {
              return ct_dynamic(c, CS_DESCRIBE_INPUT, "x", CS_NULLTERM, nullptr, CS_UNUSED);
            }).find("CLIENT ct_dynamic"),
            std::string::npos);
}

}  // namespace

namespace {

// ct_param with a CS_VARCHAR / CS_VARBINARY record in a buffer shorter
// than the whole record: its size (maxlength, else datalen) bounds what is
// read, and a length field reaching past it is refused with a client
// message before anything is sent.
struct ShortRecord {
  const char* name;
  CS_INT datatype;
  // When nonzero, it bounds the bytes read; with 0, datalen bounds them instead.
  CS_INT maxlength;
  // CS_UNUSED in the varbinary cases leaves maxlength alone to bound the record.
  CS_INT datalen;
  CS_SMALLINT len;  // the record's length field
  bool accepted;
};

class ShortVariableParam : public DynamicTest, public ::testing::WithParamInterface<ShortRecord> {};

TEST_P(ShortVariableParam, ReadsNoMoreThanTheBuffer) {
  const ShortRecord& r = GetParam();
  CS_COMMAND* c = NewCommand();
  // datalength of the parameter returns the body length the record's length field gave.
  ASSERT_EQ(Prepare(c, "st", "select datalength(?)"), kSucceed);
  ASSERT_EQ(ct_dynamic(c, CS_EXECUTE, "st", CS_NULLTERM, nullptr, CS_UNUSED), CS_SUCCEED);
  // Six bytes: the length field and four bytes of body.
  std::vector<char> buffer(6, 'q');
  // The length field fills the first two bytes of the buffer; the remaining bytes stay 'q'.
  std::memcpy(buffer.data(), &r.len, sizeof r.len);
  CS_DATAFMT fmt{};
  fmt.datatype = r.datatype;
  fmt.maxlength = r.maxlength;
  fmt.status = CS_INPUTVALUE;
  fmt.count = 1;
  // A refused record produces a CLIENT ct_param line; an accepted one produces no output at all.
  const std::string out = Calling([&] { return ct_param(c, &fmt, buffer.data(), r.datalen, 0); });
  if (!r.accepted) {
    // rfind at position 0 checks that the output starts with the failure and its client message.
    EXPECT_EQ(out.rfind("CS_FAIL\nCLIENT ct_param(", 0), 0u) << out;
    // After the refusal, the pending execute is cancelled so the fixture finds the command idle.
    ASSERT_EQ(ct_cancel(nullptr, c, CS_CANCEL_ALL), CS_SUCCEED);
    return;
  }
  EXPECT_EQ(out, "");
  // An accepted length of 4 returns "ROW 4"; the body bytes themselves are never shown.
  EXPECT_EQ(SendAll(c), "ROW_RESULT\nROW " + std::to_string(r.len) +
                            "\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
}

// Length field plus body must fit in the bound: 2+4 = 6 fits in 6, and 2+3 fits in 6, but 2+5 = 7
// does not. A bound of 1 cannot hold the two-byte field, and -1 is refused outright.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortVariableParam,
    ::testing::Values(ShortRecord{"VarcharFitsMaxlength", CS_VARCHAR_TYPE, 6, 6, 4, true},
                      ShortRecord{"VarcharFitsDatalen", CS_VARCHAR_TYPE, 0, 6, 3, true},
                      ShortRecord{"VarbinaryFits", CS_VARBINARY_TYPE, 6, CS_UNUSED, 4, true},
                      ShortRecord{"VarcharPastMaxlength", CS_VARCHAR_TYPE, 6, 6, 5, false},
                      ShortRecord{"VarcharPastDatalen", CS_VARCHAR_TYPE, 0, 6, 200, false},
                      ShortRecord{"VarbinaryPastMaxlength", CS_VARBINARY_TYPE, 6, CS_UNUSED, 5, false},
                      ShortRecord{"NoRoomForTheLength", CS_VARCHAR_TYPE, 1, 1, 0, false},
                      ShortRecord{"NegativeLength", CS_VARCHAR_TYPE, 6, 6, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// An identifier prepared twice on a connection: the second prepare is
// refused as a server refuses it, from any command, and the first
// statement stays, runs and is deallocated as its own; once deallocated,
// the identifier may be prepared again.
TEST_F(DynamicTest, PreparingAnIdentifierTwiceIsRefusedAndTheFirstStays) {
  // The primary key on k means the first statement's insert of 4 succeeds only once, and the later
  // delete of 3 leaves exactly row 4.
  ASSERT_EQ(Lang("create table d (k int primary key, v varchar(5))\ninsert d values (3, 'x')"),
            "CMD_SUCCEED\nCMD_DONE -1\nCMD_SUCCEED\nCMD_DONE 1\nEND_RESULTS\n");
  CS_COMMAND* first = NewCommand();
  CS_COMMAND* second = NewCommand();
  ASSERT_EQ(Prepare(first, "PrepId", "insert d values (?, 'new')"), kSucceed);
  const std::string refused =
      "MSG 2714/16: Dynamic statement 'PrepId' already exists. Deallocate it before it is "
      "prepared again.\nCMD_FAIL\nCMD_DONE -1\nEND_RESULTS\n";
  // The second prepare is refused both from another command and from the command that holds the
  // statement, with the same server message.
  EXPECT_EQ(Prepare(second, "PrepId", "delete d where k = ?"), refused);
  EXPECT_EQ(Prepare(first, "PrepId", "delete d where k = ?"), refused);
  // The surviving statement is still the first insert, so 4 becomes a new row rather than a
  // delete.
  EXPECT_EQ(Execute(first, "PrepId", {Of<CS_INT>(CS_INT_TYPE, 4)}),
            "CMD_SUCCEED\nCMD_DONE 1\nEND_RESULTS\n");
  EXPECT_EQ(Lang("select k, v from d order by k"),
            "ROW_RESULT\nROW 3|x\nROW 4|new\nEND_DATA\nCMD_DONE 2\nEND_RESULTS\n");
  EXPECT_EQ(Dealloc(first, "PrepId"), kSucceed);
  // Once deallocated, the identifier is free to be prepared again with different text, from
  // another command.
  EXPECT_EQ(Prepare(second, "PrepId", "delete d where k = ?"), kSucceed);
  EXPECT_EQ(Execute(second, "PrepId", {Of<CS_INT>(CS_INT_TYPE, 3)}),
            "CMD_SUCCEED\nCMD_DONE 1\nEND_RESULTS\n");
  EXPECT_EQ(Dealloc(second, "PrepId"), kSucceed);
  EXPECT_EQ(Lang("select k from d"), "ROW_RESULT\nROW 4\nEND_DATA\nCMD_DONE 1\nEND_RESULTS\n");
}

}  // namespace
