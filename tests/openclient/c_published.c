/*
 * A C client of the published interface that checks behaviours a program
 * written against the published libraries relies on: how result columns are
 * described, what a NULL-terminated bind reports as copied, and more below.
 * Each check takes an open connection and returns 0 when every step did
 * what it should, else the number of the first step that did not; the C++
 * side (c_published_test.cpp) logs in, runs them and names the steps.
 */
/* setitimer and sigaction, for the cancel from a signal handler. */
#define _XOPEN_SOURCE 700

#include <signal.h>
#include <string.h>
#include <sys/time.h>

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

/* Declares cursor name on cmd over text and opens it in one send, with
 * CS_CURSOR_ROWS rows; 0 when the results reach CS_CURSOR_RESULT. */
static int open_cursor(CS_COMMAND *cmd, const char *name, const char *text, CS_INT rows) {
  CS_INT type = 0;
  if (ct_cursor(cmd, CS_CURSOR_DECLARE, (CS_CHAR *)name, CS_NULLTERM, (CS_CHAR *)text,
                CS_NULLTERM, CS_READ_ONLY) != CS_SUCCEED)
    return 1;
  if (ct_cursor(cmd, CS_CURSOR_ROWS, NULL, CS_UNUSED, NULL, CS_UNUSED, rows) != CS_SUCCEED)
    return 2;
  if (ct_cursor(cmd, CS_CURSOR_OPEN, NULL, CS_UNUSED, NULL, CS_UNUSED, CS_UNUSED) != CS_SUCCEED)
    return 3;
  if (ct_send(cmd) != CS_SUCCEED) return 4;
  while (ct_results(cmd, &type) == CS_SUCCEED) {
    if (type == CS_CURSOR_RESULT) return 0;
    if (type != CS_CMD_SUCCEED && type != CS_CMD_DONE) return 5;
  }
  return 6;
}

static CS_INT cursor_status(CS_COMMAND *cmd) {
  CS_INT status = -1;
  if (ct_cmd_props(cmd, CS_GET, CS_CUR_STATUS, &status, CS_UNUSED, NULL) != CS_SUCCEED)
    return -1;
  return status;
}

/* Fetches one row of an int column bound to *value; the fetch's code. */
static CS_RETCODE fetch_int(CS_COMMAND *cmd) {
  CS_INT rows = 0;
  return ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows);
}

static int bind_int(CS_COMMAND *cmd, CS_INT *value) {
  CS_DATAFMT fmt;
  memset(&fmt, 0, sizeof fmt);
  fmt.datatype = CS_INT_TYPE;
  fmt.maxlength = (CS_INT)sizeof *value;
  fmt.count = 1;
  return ct_bind(cmd, 1, &fmt, value, NULL, NULL) == CS_SUCCEED ? 0 : 1;
}

/* Closes and deallocates the command's cursor; 0 on the published results. */
static int close_cursor(CS_COMMAND *cmd) {
  if (ct_cursor(cmd, CS_CURSOR_CLOSE, NULL, CS_UNUSED, NULL, CS_UNUSED, CS_DEALLOC) != CS_SUCCEED)
    return 1;
  if (ct_send(cmd) != CS_SUCCEED) return 2;
  if (expect_result(cmd, CS_CMD_SUCCEED) != 0 || expect_result(cmd, CS_CMD_DONE) != 0) return 3;
  return drain(cmd);
}

/*
 * A cursor over an ordinary table, declared, given CS_CURSOR_ROWS and opened
 * in one send: right after the open's results reach CS_CURSOR_RESULT, before
 * any fetch, CS_CUR_STATUS says open and read only (not declared); its rows come
 * in order, then CS_CMD_DONE and CS_END_RESULTS; closed with CS_DEALLOC it
 * has no status left.
 */
int oc_c_cursor_status(CS_CONNECTION *con) {
  CS_COMMAND *cmd = NULL;
  CS_INT value = 0;
  CS_INT status;
  int step = 0;
  int k;

  if (++step, ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return step;
  if (++step, run(cmd,
                  "create table cur_rows (k int) insert cur_rows values (1)"
                  " insert cur_rows values (2) insert cur_rows values (3)") != 0)
    return step;
  if (++step, open_cursor(cmd, "c_status", "select k from cur_rows order by k", 1) != 0)
    return step;
  /* Open, and no longer only declared. */
  status = cursor_status(cmd);
  if (++step, status != (CS_CURSTAT_OPEN | CS_CURSTAT_RDONLY)) return step;
  if (++step, bind_int(cmd, &value) != 0) return step;
  for (k = 1; k <= 3; ++k)
    if (++step, fetch_int(cmd) != CS_SUCCEED || value != k) return step;
  if (++step, fetch_int(cmd) != CS_END_DATA) return step;
  if (++step, expect_result(cmd, CS_CMD_DONE) != 0) return step;
  if (++step, (cursor_status(cmd) & CS_CURSTAT_OPEN) == 0) return step;
  if (++step, drain(cmd) != 0) return step;
  if (++step, close_cursor(cmd) != 0) return step;
  if (++step, cursor_status(cmd) != CS_CURSTAT_NONE) return step;
  if (++step, ct_cmd_drop(cmd) != CS_SUCCEED) return step;
  return 0;
}

/* Declares and opens a cursor as open_cursor does, binds its int column to
 * *value at CS_CURSOR_RESULT and moves on with ct_results to the end of the
 * open's results without fetching; 0 when they end normally. */
static int open_cursor_and_move_on(CS_COMMAND *cmd, const char *name, const char *text,
                                   CS_INT *value) {
  CS_INT type = 0;
  CS_RETCODE rc;
  if (open_cursor(cmd, name, text, 1) != 0) return 1;
  if (bind_int(cmd, value) != 0) return 2;
  while ((rc = ct_results(cmd, &type)) == CS_SUCCEED)
    if (type != CS_CMD_DONE) return 3;
  return rc == CS_END_RESULTS ? 0 : 4;
}

/*
 * Two cursors over ordinary tables, open at once on two commands of one
 * connection: each hands out its own rows in order while the other is
 * fetched, and while the other's ct_results moves on to its end.
 */
int oc_c_two_cursors(CS_CONNECTION *con) {
  CS_COMMAND *setup = NULL, *a = NULL, *b = NULL;
  CS_INT va = 0, vb = 0;
  int step = 0;
  int k;

  if (++step, ct_cmd_alloc(con, &setup) != CS_SUCCEED) return step;
  if (++step, run(setup,
                  "create table cur_a (k int) create table cur_b (k int)"
                  " insert cur_a values (1) insert cur_a values (2) insert cur_a values (3)"
                  " insert cur_b values (10) insert cur_b values (20) insert cur_b values (30)"
                  " insert cur_b values (40)") != 0)
    return step;
  if (++step, ct_cmd_alloc(con, &a) != CS_SUCCEED || ct_cmd_alloc(con, &b) != CS_SUCCEED)
    return step;
  if (++step, open_cursor(a, "cur_one", "select k from cur_a order by k", 1) != 0) return step;
  if (++step, open_cursor(b, "cur_two", "select k from cur_b order by k", 2) != 0) return step;
  if (++step, bind_int(a, &va) != 0 || bind_int(b, &vb) != 0) return step;
  /* Turn about: a row of a, then a row of b. */
  for (k = 1; k <= 3; ++k) {
    if (++step, fetch_int(a) != CS_SUCCEED || va != k) return step;
    if (++step, fetch_int(b) != CS_SUCCEED || vb != 10 * k) return step;
  }
  /* a ends its rows and its results while b still has a row. */
  if (++step, fetch_int(a) != CS_END_DATA) return step;
  if (++step, expect_result(a, CS_CMD_DONE) != 0) return step;
  if (++step, drain(a) != 0) return step;
  if (++step, fetch_int(b) != CS_SUCCEED || vb != 40) return step;
  if (++step, fetch_int(b) != CS_END_DATA) return step;
  if (++step, expect_result(b, CS_CMD_DONE) != 0 || drain(b) != 0) return step;
  /* Other commands run while both cursors stay open. */
  if (++step, run(setup, "insert cur_a values (4)") != 0) return step;
  if (++step, close_cursor(a) != 0 || close_cursor(b) != 0) return step;
  /* Both opened, bound and their open's results read to the end before
   * either is fetched: the rows are still there, each cursor's own. */
  if (++step, open_cursor_and_move_on(a, "cur_one", "select k from cur_a order by k", &va) != 0)
    return step;
  if (++step, (cursor_status(a) & CS_CURSTAT_OPEN) == 0) return step;
  if (++step, open_cursor_and_move_on(b, "cur_two", "select k from cur_b order by k", &vb) != 0)
    return step;
  for (k = 1; k <= 4; ++k) {
    if (++step, fetch_int(a) != CS_SUCCEED || va != k) return step;
    if (++step, fetch_int(b) != CS_SUCCEED || vb != 10 * k) return step;
  }
  if (++step, fetch_int(a) != CS_END_DATA || fetch_int(b) != CS_END_DATA) return step;
  if (++step, close_cursor(a) != 0 || close_cursor(b) != 0) return step;
  if (++step, ct_cmd_drop(a) != CS_SUCCEED || ct_cmd_drop(b) != CS_SUCCEED) return step;
  if (++step, ct_cmd_drop(setup) != CS_SUCCEED) return step;
  return 0;
}

/* The command the timer's signal handler cancels. */
static CS_COMMAND *volatile g_cancel_target = NULL;

static void cancel_on_signal(int signo) {
  (void)signo;
  ct_cancel(NULL, g_cancel_target, CS_CANCEL_ATTN);
}

/* Arms (every 2 ms) or disarms the interval timer. */
static int set_timer(int on) {
  struct itimerval every;
  memset(&every, 0, sizeof every);
  if (on) {
    every.it_value.tv_usec = 2000;
    every.it_interval.tv_usec = 2000;
  }
  return setitimer(ITIMER_REAL, &every, NULL);
}

/*
 * ct_cancel(NULL, cmd, CS_CANCEL_ATTN) from a signal handler, raised every
 * 2 ms while ct_fetch reads a long result, `runs` times over: the fetch
 * loop ends with CS_CANCELED (or, should it outrun the timer, CS_END_DATA),
 * the next ct_results answers CS_CANCELED too, and the command runs the
 * next batch as usual. The handler interrupts the library anywhere, inside
 * its locks and allocations among other places. *canceled_runs counts the
 * runs the cancel ended.
 */
int oc_c_signal_cancel(CS_CONNECTION *con, int runs, int *canceled_runs) {
  struct sigaction action, previous;
  CS_COMMAND *cmd = NULL;
  CS_CHAR text[32];
  CS_DATAFMT fmt;
  CS_INT type = 0;
  CS_RETCODE rc = CS_FAIL;
  int step = 0;
  int run_no;

  *canceled_runs = 0;
  memset(&fmt, 0, sizeof fmt);
  fmt.datatype = CS_CHAR_TYPE;
  fmt.format = CS_FMT_NULLTERM;
  fmt.maxlength = (CS_INT)sizeof text;
  if (++step, ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return step;
  /* 2^15 rows of two columns. */
  if (++step, run(cmd,
                  "create table #many (k int, v varchar(20))"
                  " insert #many values (1, 'value one')"
                  " declare @n int select @n = 0"
                  " while @n < 15 begin"
                  "   insert #many select k + (select count(*) from #many), v from #many"
                  "   select @n = @n + 1 end") != 0)
    return step;
  memset(&action, 0, sizeof action);
  action.sa_handler = cancel_on_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (++step, sigaction(SIGALRM, &action, &previous) != 0) return step;
  g_cancel_target = cmd;
  for (run_no = 0; run_no < runs; ++run_no) {
    step = 3;
    if (++step, send_text(cmd, "select k, v from #many") != 0) break;
    if (++step, expect_result(cmd, CS_ROW_RESULT) != 0) break;
    if (++step, ct_bind(cmd, 2, &fmt, text, NULL, NULL) != CS_SUCCEED) break;
    if (++step, set_timer(1) != 0) break;
    while ((rc = ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, NULL)) == CS_SUCCEED) {
    }
    if (++step, set_timer(0) != 0) break;
    if (rc == CS_CANCELED) {
      ++*canceled_runs;
      if (++step, ct_results(cmd, &type) != CS_CANCELED) break;
      continue;
    }
    /* The rows ran out first; the rest of the results may still meet a
     * late signal's cancel. */
    if (++step, rc != CS_END_DATA) break;
    while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
    }
    if (++step, rc != CS_END_RESULTS && rc != CS_CANCELED) break;
  }
  set_timer(0);
  sigaction(SIGALRM, &previous, NULL);
  g_cancel_target = NULL;
  if (run_no < runs) return step;
  /* Nothing of the cancels is left over for the next batch. */
  step = 20;
  if (++step, run(cmd, "select count(*) from #many") != 0) return step;
  if (++step, ct_cmd_drop(cmd) != CS_SUCCEED) return step;
  return 0;
}
