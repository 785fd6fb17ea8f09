/*
 * A C client of the published interface that checks behaviours a program
 * written against the published libraries relies on: how result columns are
 * described, what a NULL-terminated bind reports as copied, and more below.
 * Each check takes an open connection and returns 0 when every step did
 * what it should, else the number of the first step that did not; the C++
 * side (c_published_test.cpp) logs in, runs them and names the steps.
 */
#include <string.h>

#include "SybType.h"
#include "Libcs.h"
#include "libct.h"

/* Sends a language batch on cmd; 0 on success. */
static int send_text(CS_COMMAND *cmd, const char *text) {
  if (ct_command(cmd, CS_LANG_CMD, (CS_CHAR *)text, CS_NULLTERM, CS_UNUSED) != CS_SUCCEED)
    return 1;
  return ct_send(cmd) == CS_SUCCEED ? 0 : 1;
}

/* Reads results up to CS_END_RESULTS, fetching and dropping any rows. */
static int drain(CS_COMMAND *cmd) {
  CS_INT type = 0;
  CS_RETCODE rc;
  while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
    if (type == CS_ROW_RESULT || type == CS_COMPUTE_RESULT || type == CS_STATUS_RESULT ||
        type == CS_PARAM_RESULT || type == CS_CURSOR_RESULT) {
      CS_RETCODE f;
      while ((f = ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, NULL)) == CS_SUCCEED ||
             f == CS_ROW_FAIL) {
      }
    }
  }
  return rc == CS_END_RESULTS ? 0 : 1;
}

/* Runs a batch that gives no rows; 0 when it ends normally. */
static int run(CS_COMMAND *cmd, const char *text) {
  if (send_text(cmd, text) != 0) return 1;
  return drain(cmd);
}

/* Advances to the next result, which must be of type want. */
static int expect_result(CS_COMMAND *cmd, CS_INT want) {
  CS_INT type = 0;
  if (ct_results(cmd, &type) != CS_SUCCEED) return 1;
  return type == want ? 0 : 1;
}

/*
 * ct_describe gives a varchar column as CS_CHAR_TYPE and a varbinary one as
 * CS_BINARY_TYPE, with maxlength their declared length, and a numeric one
 * with maxlength sizeof(CS_NUMERIC). A program that binds the described
 * character type with CS_FMT_NULLTERM reads the text itself, and *copied
 * counts the terminator.
 */
int oc_c_describe_and_bind(CS_CONNECTION *con) {
  CS_COMMAND *cmd = NULL;
  CS_DATAFMT fmt[4];
  CS_CHAR text[8], padded[16];
  CS_BYTE bytes[4];
  CS_NUMERIC number;
  CS_INT copied[4] = {0, 0, 0, 0};
  CS_SMALLINT ind[4] = {5, 5, 5, 5};
  CS_INT rows = 0;
  int step = 0;
  int i;

  memset(fmt, 0, sizeof fmt);
  memset(text, 0x7f, sizeof text);
  memset(padded, 0x7f, sizeof padded);
  if (++step, ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return step;
  if (++step, send_text(cmd,
                        "select convert(varchar(7), '1234'), convert(varbinary(4), 0x0a0b),"
                        " convert(numeric(10,2), 12.5), convert(char(6), 'abc')") != 0)
    return step;
  if (++step, expect_result(cmd, CS_ROW_RESULT) != 0) return step;
  for (i = 0; i < 4; ++i)
    if (++step, ct_describe(cmd, i + 1, &fmt[i]) != CS_SUCCEED) return step;
  if (++step, fmt[0].datatype != CS_CHAR_TYPE || fmt[0].maxlength != 7) return step;
  if (++step, fmt[1].datatype != CS_BINARY_TYPE || fmt[1].maxlength != 4) return step;
  if (++step, fmt[2].datatype != CS_NUMERIC_TYPE ||
                  fmt[2].maxlength != (CS_INT)sizeof(CS_NUMERIC) || fmt[2].precision != 10 ||
                  fmt[2].scale != 2)
    return step;
  if (++step, fmt[3].datatype != CS_CHAR_TYPE || fmt[3].maxlength != 6) return step;
  /* Bound as described; the text buffers leave room for the terminator. */
  fmt[0].format = CS_FMT_NULLTERM;
  fmt[0].maxlength = (CS_INT)sizeof text;
  fmt[3].format = CS_FMT_NULLTERM;
  fmt[3].maxlength = (CS_INT)sizeof padded;
  if (++step, ct_bind(cmd, 1, &fmt[0], text, &copied[0], &ind[0]) != CS_SUCCEED) return step;
  if (++step, ct_bind(cmd, 2, &fmt[1], bytes, &copied[1], &ind[1]) != CS_SUCCEED) return step;
  if (++step, ct_bind(cmd, 3, &fmt[2], &number, &copied[2], &ind[2]) != CS_SUCCEED) return step;
  if (++step, ct_bind(cmd, 4, &fmt[3], padded, &copied[3], &ind[3]) != CS_SUCCEED) return step;
  if (++step, ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows) != CS_SUCCEED || rows != 1)
    return step;
  if (++step, strcmp(text, "1234") != 0 || copied[0] != 5 || ind[0] != 0) return step;
  if (++step, copied[1] != 2 || bytes[0] != 0x0a || bytes[1] != 0x0b || ind[1] != 0) return step;
  if (++step, copied[2] != (CS_INT)sizeof(CS_NUMERIC) || number.precision != 10 ||
                  number.scale != 2 || ind[2] != 0)
    return step;
  /* A char column keeps its blanks; the count includes the terminator. */
  if (++step, strcmp(padded, "abc   ") != 0 || copied[3] != 7) return step;
  if (++step, ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows) != CS_END_DATA) return step;
  if (++step, drain(cmd) != 0) return step;
  if (++step, ct_cmd_drop(cmd) != CS_SUCCEED) return step;
  return 0;
}

/*
 * A varchar column of a table, described and bound as described with
 * CS_FMT_NULLTERM into a buffer one byte longer than maxlength: every value,
 * the longest and the empty one among them, reads back whole.
 */
int oc_c_table_varchar(CS_CONNECTION *con) {
  static const char *const values[] = {"abc", "", "seven77"};
  CS_COMMAND *cmd = NULL;
  CS_DATAFMT fmt;
  CS_CHAR text[8];
  CS_INT copied = 0;
  CS_SMALLINT ind = 0;
  int step = 0;
  int i;

  memset(&fmt, 0, sizeof fmt);
  if (++step, ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return step;
  if (++step, run(cmd,
                  "create table #vc (k int, v varchar(7) null)"
                  " insert #vc values (1, 'abc') insert #vc values (2, '')"
                  " insert #vc values (3, 'seven77')") != 0)
    return step;
  if (++step, send_text(cmd, "select v from #vc order by k") != 0) return step;
  if (++step, expect_result(cmd, CS_ROW_RESULT) != 0) return step;
  if (++step, ct_describe(cmd, 1, &fmt) != CS_SUCCEED) return step;
  if (++step, fmt.datatype != CS_CHAR_TYPE || fmt.maxlength != 7 ||
                  (fmt.status & CS_CANBENULL) == 0)
    return step;
  fmt.format = CS_FMT_NULLTERM;
  fmt.maxlength += 1;
  if (++step, ct_bind(cmd, 1, &fmt, text, &copied, &ind) != CS_SUCCEED) return step;
  for (i = 0; i < 3; ++i) {
    memset(text, 0x7f, sizeof text);
    if (++step, ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, NULL) != CS_SUCCEED) return step;
    if (++step, strcmp(text, values[i]) != 0 || copied != (CS_INT)strlen(values[i]) + 1)
      return step;
  }
  if (++step, ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, NULL) != CS_END_DATA) return step;
  if (++step, drain(cmd) != 0) return step;
  if (++step, ct_cmd_drop(cmd) != CS_SUCCEED) return step;
  return 0;
}
