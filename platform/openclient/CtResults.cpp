// Client-Library language commands and their results: ct_command, ct_send,
// ct_results, ct_res_info, ct_describe, ct_bind, ct_fetch, ct_get_data and
// ct_cancel, on the embedded server's engine connection that a login opens.
//
// A command holds its connection from ct_send until its results end or are
// cancelled. A send on the same thread while another command holds the
// connection fails with a client message; one from another thread waits
// for the connection, up to the context's CS_TIMEOUT, and on the
// user-interface thread keeps serving Synchronize steps meanwhile.
//
// Server messages are delivered as the engine gives them, before the call
// that met them returns. Calls lock the command's mutex for its state and
// collect their messages, which go out once the mutex is released, so a
// handler may call back into the library (ct_cancel with CS_CANCEL_ATTN
// among others).
//
// Fetched values reach bound variables through the conversion of
// cs_convert (CsConvertInt.h).
//
// Relies on CtConnectionInt.h and the engine (executor/Engine.h).
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "BulkInt.h"
#include "CsConvertInt.h"
#include "CsDateTime.h"
#include "CtCommandInt.h"
#include "Thread.h"
#include "executor/Engine.h"
#include "libct.h"

namespace ex = server::executor;
namespace cat = server::catalog;
using oc::Msg;

oc_command::oc_command(CS_CONNECTION* handle, std::shared_ptr<oc_connection> owner)
    : connection_handle(handle),
      connection(std::move(owner)),
      results(new oc_results),
      attention([this] {
        std::atomic<bool>* slot = oc::attention::Claim(this);
        return slot != nullptr ? slot : &own_attention;
      }()) {}

oc_command::~oc_command() {
  if (attention != &own_attention) oc::attention::Release(this);
}

namespace oc {

bool CommandPending(const std::shared_ptr<oc_command>& command) {
  std::lock_guard lock(command->mutex);
  return command->results->active;
}

namespace {

// How long a wait for the connection goes at most before it looks at its
// command's attention flag again.
constexpr int kStopCheckMs = 20;

Hold TryHold(const std::shared_ptr<oc_connection>& c, const void* holder) {
  std::lock_guard lock(c->mutex);
  if (!c->open || !c->engine) return Hold::Closed;
  if (c->busy) return c->holder_thread == std::this_thread::get_id() ? Hold::SameThread
                                                                     : Hold::Busy;
  c->busy = true;
  c->held = true;
  c->holder = holder;
  c->holder_thread = std::this_thread::get_id();
  return Hold::Taken;
}

}  // namespace

Hold TakeConnection(const std::shared_ptr<oc_connection>& c, const void* holder,
                    const std::atomic<bool>* stop) {
  CS_INT timeout;
  {
    std::lock_guard lock(c->context->mutex);
    timeout = c->context->timeout;
  }
  const auto limit = SessionTimeout(timeout);
  const bool unlimited = limit == server::storage::Session::NoTimeLimit;
  // No deadline without a limit: now() plus the largest duration overflows.
  std::chrono::steady_clock::time_point deadline;
  if (!unlimited) deadline = std::chrono::steady_clock::now() + limit;
  const auto stopped = [stop] { return stop != nullptr && stop->load(); };
  for (;;) {
    const Hold hold = TryHold(c, holder);
    if (hold != Hold::Busy) return hold;
    if (stopped()) return Hold::Canceled;
    // An attention may come from a signal handler, which cannot wake the
    // wait: it is looked at again after each slice.
    int wait_ms = kStopCheckMs;
    if (!unlimited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Hold::TimedOut;
      wait_ms = static_cast<int>(std::min<long long>(left.count(), wait_ms));
    }
    oc_connection* raw = c.get();
    ServeSynchronizeUntil([raw, &stopped] { return !raw->held.load() || stopped(); }, wait_ms);
  }
}

void ReportHold(Hold hold, std::string_view routine, Reports& reports, Layer layer) {
  switch (hold) {
    case Hold::Taken: return;
    case Hold::Closed:
      reports.Client(Msg::OutOfSequence, routine, "The connection is not open.", layer);
      return;
    case Hold::SameThread:
      reports.Client(Msg::ResultsPending, routine,
                     "Another command on this connection has results pending; "
                     "fetch or cancel them first.", layer);
      return;
    case Hold::Canceled:
      reports.Client(Msg::OutOfSequence, routine,
                     "The command was cancelled while it waited for the connection.", layer);
      return;
    case Hold::Busy:  // not given back by TakeConnection
    case Hold::TimedOut:
      reports.Client(Msg::ConnectionTimedOut, routine,
                     "The connection stayed busy with another command past the "
                     "time-out (CS_TIMEOUT).", layer);
      return;
  }
}

namespace {

// The client type a server column is described with: varchar and varbinary
// columns read as CS_CHAR_TYPE and CS_BINARY_TYPE (CS_VARCHAR_TYPE and
// CS_VARBINARY_TYPE are host records a program may bind to, not the types
// of server columns), other types by their own code.
CS_INT DescribedType(int datatype) {
  if (datatype == CS_VARCHAR_TYPE) return CS_CHAR_TYPE;
  if (datatype == CS_VARBINARY_TYPE) return CS_BINARY_TYPE;
  return datatype;
}

// The bytes of the described type's value: a numeric or decimal column
// takes a whole CS_NUMERIC, others their declared length.
CS_INT DescribedLength(const ex::ColumnDesc& col) {
  if (col.datatype == CS_NUMERIC_TYPE || col.datatype == CS_DECIMAL_TYPE)
    return static_cast<CS_INT>(sizeof(CS_NUMERIC));
  return col.maxLength;
}

}  // namespace

void DescribeColumn(const ex::ColumnDesc& col, CS_DATAFMT* fmt) {
  *fmt = CS_DATAFMT{};
  // The longest name of at most CS_MAX_NAME - 1 bytes ending on a character boundary.
  size_t n = std::min<size_t>(col.name.size(), CS_MAX_NAME - 1);
  while (n > 0 && n < col.name.size() && (static_cast<unsigned char>(col.name[n]) & 0xC0) == 0x80) --n;
  std::memcpy(fmt->name, col.name.data(), n);
  fmt->namelen = static_cast<CS_INT>(n);
  fmt->datatype = DescribedType(col.datatype);
  fmt->format = CS_FMT_UNUSED;
  fmt->maxlength = DescribedLength(col);
  fmt->precision = col.precision;
  fmt->scale = col.scale;
  fmt->status = (col.nullable ? CS_CANBENULL : 0) | (col.identity ? CS_IDENTITY : 0) |
                (col.timestamp ? CS_TIMESTAMP : 0);
  fmt->count = 1;
  fmt->usertype = col.usertype;
}

}  // namespace oc

namespace {

using Command = std::shared_ptr<oc_command>;
using ConnectionPtr = std::shared_ptr<oc_connection>;

using oc::Hold;
using oc::Reports;

std::string Plain(CS_INT v) { return oc::ConstantText(v); }

// A result whose rows ct_fetch reads.
bool IsRowResult(CS_INT type) {
  return type == CS_ROW_RESULT || type == CS_CURSOR_RESULT || type == CS_STATUS_RESULT ||
         type == CS_PARAM_RESULT || type == CS_COMPUTE_RESULT;
}

// A result of one row, held by the command (`single_row`).
bool IsSingleRow(CS_INT type) {
  return type == CS_STATUS_RESULT || type == CS_PARAM_RESULT || type == CS_COMPUTE_RESULT;
}

// Writes the call's trace line; `args` is built only when one is wanted.
template <typename Args>
void Trace(const Command& cmd, std::string_view routine, Args args, CS_RETCODE result) {
  if (!oc::TraceWanted(cmd->connection->context, cmd->connection)) return;
  const std::string shown = args();
  oc::TraceCall(cmd->connection->context, cmd->connection, routine,
                oc::HandleText(cmd.get()) + (shown.empty() ? "" : ", " + shown), result);
}

// ---- ct_command ----------------------------------------------------------

CS_RETCODE SetCommand(const Command& cmd, CS_INT type, const CS_CHAR* buffer, CS_INT buflen,
                   CS_INT option, Reports& reports) {
  const char* routine = "ct_command";
  std::lock_guard lock(cmd->mutex);
  oc_results& r = *cmd->results;
  if (type != CS_LANG_CMD) {
    reports.Client(Msg::IllegalValue, routine,
                   oc::IllegalValueText(type, "type") + " Only CS_LANG_CMD is available.");
    return CS_FAIL;
  }
  if (option != CS_UNUSED && option != CS_MORE && option != CS_END) {
    reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(option, "option"));
    return CS_FAIL;
  }
  if (r.active) {
    reports.Client(Msg::ResultsPending, routine,
                   "The command has results pending; fetch or cancel them first.");
    return CS_FAIL;
  }
  if (r.initiated && !r.more) {
    reports.Client(Msg::OutOfSequence, routine,
                   "A command has already been initiated; send or cancel it first.");
    return CS_FAIL;
  }
  std::string piece;
  if (!oc::ReadTextArgument(buffer, buflen, piece)) {
    reports.Client(buffer ? Msg::IllegalValue : Msg::NullParameter, routine,
                   buffer ? oc::IllegalValueText(buflen, "buflen") : oc::NullParameterText("buffer"));
    return CS_FAIL;
  }
  if (!r.initiated) r.text.clear();
  r.text += piece;
  r.initiated = true;
  r.more = option == CS_MORE;
  return CS_SUCCEED;
}

// The server switch behind each ct_options option the engine acts on: a
// number or an on/off flag of the engine's options.
struct EngineOption {
  CS_INT option;
  int ex::Options::*number;
  bool ex::Options::*flag;
};
constexpr EngineOption kEngineOptions[] = {
    {CS_OPT_ROWCOUNT, &ex::Options::rowcount, nullptr},
    {CS_OPT_TEXTSIZE, &ex::Options::textsize, nullptr},
    {CS_OPT_ISOLATION, &ex::Options::isolation, nullptr},
    {CS_OPT_NOCOUNT, nullptr, &ex::Options::nocount},
    {CS_OPT_QUOTED_IDENT, nullptr, &ex::Options::quotedIdentifier},
    {CS_OPT_FORMATONLY, nullptr, &ex::Options::fmtonly},
    {CS_OPT_ANSINULL, nullptr, &ex::Options::ansinull},
    {CS_OPT_NOEXEC, nullptr, &ex::Options::noexec},
    {CS_OPT_PARSEONLY, nullptr, &ex::Options::parseonly},
    {CS_OPT_CHAINXACTS, nullptr, &ex::Options::chained},
    {CS_OPT_ARITHABORT, nullptr, &ex::Options::arithabort},
    {CS_OPT_ARITHIGNORE, nullptr, &ex::Options::arithignore},
    {CS_OPT_STR_RTRUNC, nullptr, &ex::Options::stringRtruncation},
    {CS_OPT_TRUNCIGNORE, nullptr, &ex::Options::truncignore},
    {CS_OPT_SHOWPLAN, nullptr, &ex::Options::showplan},
    {CS_OPT_STATS_IO, nullptr, &ex::Options::statisticsIo},
    {CS_OPT_STATS_TIME, nullptr, &ex::Options::statisticsTime},
};

// Gives the engine the ct_options values changed since it last had them,
// and the context's current CS_TIMEOUT to the session. An option the
// program never set leaves the server's own default, and a cleared one
// goes back to it: the server's defaults are not all the library's
// (arithabort is on at the server). An unchanged option leaves a batch's
// own `set` alone.
void ApplySettings(const ConnectionPtr& c) {
  CS_INT timeout;
  {
    std::lock_guard lock(c->context->mutex);
    timeout = c->context->timeout;
  }
  std::lock_guard lock(c->mutex);
  c->session->SetBusyTimeout(oc::SessionTimeout(timeout));
  ex::Options& opts = c->engine->Opts();
  static const ex::Options serverDefaults;
  for (const EngineOption& e : kEngineOptions) {
    const auto set = c->options.find(e.option);
    const auto given = c->engine_options.find(e.option);
    if (set == c->options.end()) {
      if (given == c->engine_options.end()) continue;
      c->engine_options.erase(given);
      if (e.number) opts.*e.number = serverDefaults.*e.number;
      if (e.flag) opts.*e.flag = serverDefaults.*e.flag;
      continue;
    }
    const oc_option_value& value = set->second;
    if (given != c->engine_options.end() && given->second.number == value.number) continue;
    c->engine_options[e.option] = value;
    if (e.number) opts.*e.number = value.number;
    if (e.flag) opts.*e.flag = value.number != CS_FALSE;
  }
}

// ---- ct_send -------------------------------------------------------------

// Ends the command's results: the batch stops and the connection is free.
void Finish(const Command& cmd, oc_results& r) {
  if (r.batch) r.batch->Cancel();
  r.Reset();
  oc::ReleaseHold(cmd->connection, cmd.get());
}

// True when the command's pending requests close its own cursor, which
// may be sent while that cursor's rows are still being read.
bool ClosesOwnCursor(const oc_results& r) {
  return r.current == CS_CURSOR_RESULT && !r.requests.empty() &&
         r.requests.front().type == CS_CURSOR_CLOSE && !r.requests.front().dynamic;
}

// Whether the connection is still open and held by the command. Checked
// with the command's mutex held: a close that came after the connection was
// taken has then either not reached the command yet (and waits for the
// mutex before the engine goes) or has ended it already.
bool StillHeld(const ConnectionPtr& c, const Command& cmd) {
  std::lock_guard lock(c->mutex);
  return c->open && c->busy && c->holder == cmd.get();
}

CS_RETCODE Send(const Command& cmd, Reports& reports) {
  const char* routine = "ct_send";
  const ConnectionPtr& c = cmd->connection;
  {
    std::lock_guard lock(cmd->mutex);
    oc_results& r = *cmd->results;
    if (r.active && r.initiated && ClosesOwnCursor(r)) {
      // The rows not yet read are dropped; the close goes ahead.
      Finish(cmd, r);
    }
    if (r.active) {
      reports.Client(Msg::ResultsPending, routine,
                     "The command has results pending; fetch or cancel them first.");
      return CS_FAIL;
    }
    if (!r.initiated) {
      reports.Client(Msg::OutOfSequence, routine, "No command has been initiated (ct_command).");
      return CS_FAIL;
    }
  }
  // Waiting happens without the command's lock, so that the command can
  // still be cancelled meanwhile; an attention from here on (CS_CANCEL_ATTN)
  // ends the wait, or stops the batch once it runs. One raised before this
  // send has no effect.
  cmd->attention->store(false);
  const Hold hold = oc::TakeConnection(c, cmd.get(), cmd->attention);
  if (hold != Hold::Taken) {
    oc::ReportHold(hold, routine, reports);
    return CS_FAIL;
  }
  std::lock_guard lock(cmd->mutex);
  oc_results& r = *cmd->results;
  if (!StillHeld(c, cmd)) {  // closed with force before this command got on
    reports.Client(Msg::OutOfSequence, routine, "The connection is not open.");
    return CS_FAIL;
  }
  if (!r.initiated) {  // cancelled while waiting
    oc::ReleaseHold(c, cmd.get());
    reports.Client(Msg::OutOfSequence, routine, "The command was cancelled before it was sent.");
    return CS_FAIL;
  }
  try {
    ApplySettings(c);
    r.Reset();
    if (!r.requests.empty()) {
      if (!oc::RunRequests(cmd, r, reports)) {
        r.Reset();
        r.ClearRequest();
        oc::ReleaseHold(c, cmd.get());
        return CS_FAIL;
      }
    } else {
      r.batch = c->engine->Execute(r.text, {}, cmd->attention);
      r.steps.push_back(oc_step{oc_step::Kind::Batch});
    }
  } catch (const std::exception& e) {
    r.Reset();
    r.ClearRequest();
    oc::ReleaseHold(c, cmd.get());
    reports.Client(Msg::ConnectFailed, routine, std::string("The server failed: ") + e.what());
    return CS_FAIL;
  }
  r.ClearRequest();
  r.active = true;
  r.cmd_number = 1;
  r.row_count = -1;
  oc::TraceState(c, "command sent");
  return CS_SUCCEED;
}

// ---- ct_results ----------------------------------------------------------

// Gives result type `type` with its count, counting logical commands.
CS_RETCODE Give(oc_results& r, CS_INT type, long count, CS_INT* result_type) {
  if (r.done_seen) {
    ++r.cmd_number;
    r.done_seen = false;
  }
  r.current = type;
  if (type != CS_ROW_RESULT && type != CS_CURSOR_RESULT && type != CS_COMPUTE_RESULT) r.row_count = count;
  if (type == CS_CMD_DONE) r.done_seen = true;
  *result_type = type;
  return CS_SUCCEED;
}

// What the engine batch gave: a result, its end, or a stop because the
// command's attention flag went up (whatever the stopped statement said
// is dropped with it).
enum class BatchNext { Gave, Over, Canceled };

// The next result of the engine batch.
BatchNext NextOfBatch(const Command& cmd, oc_results& r, CS_INT* result_type, Reports& reports) {
  for (;;) {
    const ex::Result next = r.batch->Next();
    if (cmd->attention->load()) return BatchNext::Canceled;
    switch (next) {
      case ex::Result::Message:
        reports.Server(r.batch->Message());
        continue;
      case ex::Result::End:
        r.batch.reset();
        return BatchNext::Over;
      case ex::Result::Row:
        r.columns = r.batch->Columns();
        r.binds.assign(r.columns.size(), oc_bind{});
        Give(r, CS_ROW_RESULT, -1, result_type);
        return BatchNext::Gave;
      case ex::Result::CmdSucceed:
        Give(r, CS_CMD_SUCCEED, r.batch->RowCount(), result_type);
        return BatchNext::Gave;
      case ex::Result::CmdFail:
        Give(r, CS_CMD_FAIL, r.batch->RowCount(), result_type);
        return BatchNext::Gave;
      case ex::Result::CmdDone:
        Give(r, CS_CMD_DONE, r.batch->RowCount(), result_type);
        return BatchNext::Gave;
      case ex::Result::Status: {
        // One row of one int, the procedure's return status.
        ex::ColumnDesc status;
        status.datatype = CS_INT_TYPE;
        status.maxLength = sizeof(CS_INT);
        status.nullable = false;
        r.columns.assign(1, status);
        r.single_row.assign(1, cat::Value::OfInt(r.batch->ReturnStatus()));
        r.single_read = false;
        r.binds.assign(1, oc_bind{});
        Give(r, CS_STATUS_RESULT, -1, result_type);
        return BatchNext::Gave;
      }
      case ex::Result::Compute:
        // One row of a COMPUTE clause's aggregates.
        r.columns = r.batch->ComputeColumns();
        r.single_row = r.batch->ComputeRow();
        r.single_read = false;
        r.binds.assign(r.columns.size(), oc_bind{});
        Give(r, CS_COMPUTE_RESULT, -1, result_type);
        return BatchNext::Gave;
      case ex::Result::Params:
        // One row of the output parameters, in declaration order.
        r.columns = r.batch->Columns();
        r.single_row = r.batch->Row();
        r.single_read = false;
        r.binds.assign(r.columns.size(), oc_bind{});
        Give(r, CS_PARAM_RESULT, -1, result_type);
        return BatchNext::Gave;
    }
  }
}

// What a step of the results gave.
enum class Outcome { Gave, GaveLast, Over, Failed };

constexpr const char* kCursorLost =
    "The connection was closed while the cursor was open; its rows are lost.";

// The next result of the cursor step: CS_CURSOR_RESULT first, then what
// its text says after each SELECT's rows (each SELECT's CS_CMD_DONE, a
// failed statement's CS_CMD_FAIL and CS_CMD_DONE) and the CS_CURSOR_RESULT
// of each later SELECT. The cursor holds the connection only while it
// exchanges rows, so the command lets go of it once the rows are there.
Outcome NextOfCursor(const Command& cmd, oc_results& r, oc_step& step, CS_INT* result_type,
                     Reports& reports) {
  oc_cursor* cursor = r.cursor.get();
  if (cursor != nullptr && cursor->lost) {
    reports.Client(Msg::OutOfSequence, "ct_results", kCursorLost);
    return Outcome::Failed;
  }
  if (cursor == nullptr || cursor->state != oc_cursor::State::Open) return Outcome::Over;
  if (!step.started) {
    step.started = true;
    r.columns = cursor->columns;
    r.binds.assign(r.columns.size(), oc_bind{});
    Give(r, CS_CURSOR_RESULT, -1, result_type);
    oc::ReleaseHold(cmd->connection, cmd.get());
    return Outcome::Gave;
  }
  // Left before its last row, the last SELECT's cursor stays where it is
  // (an earlier one's rows have been passed over before this call).
  if (!cursor->rows_ended) {
    Give(r, CS_CMD_DONE, cursor->delivered, result_type);
    return Outcome::GaveLast;
  }
  // With its rows all read, the text has run on to its next SELECT's rows
  // or its end: what it said on the way comes now, in order.
  using Kind = oc_cursor_event::Kind;
  while (!cursor->after.empty()) {
    const oc_cursor_event e = std::move(cursor->after.front());
    cursor->after.pop_front();
    switch (e.kind) {
      case Kind::Message:
        reports.Server(e.message);
        continue;
      case Kind::Fail:
        Give(r, CS_CMD_FAIL, e.own ? cursor->delivered : e.count, result_type);
        return Outcome::Gave;
      case Kind::Done:
        Give(r, CS_CMD_DONE, e.own ? cursor->delivered : e.count, result_type);
        return Outcome::Gave;
      case Kind::Rows:
        cursor->StartResult(e);
        r.columns = cursor->columns;
        r.binds.assign(r.columns.size(), oc_bind{});
        Give(r, CS_CURSOR_RESULT, -1, result_type);
        return Outcome::Gave;
    }
  }
  return Outcome::Over;
}

// True while the command's open cursor has rows it has not handed out.
bool CursorRowsLeft(const oc_results& r) {
  const oc_cursor* cursor = r.cursor.get();
  return cursor != nullptr && cursor->state == oc_cursor::State::Open && !cursor->lost &&
         (cursor->next < cursor->buffered || !cursor->rows_ended);
}

// Moving on before the end of a SELECT's rows that another statement of
// the cursor's text follows passes over the rest of them, as for the rows
// of a language batch; only the last SELECT's rows are kept for ct_fetch.
// The rows not yet read are read on the cursor's session, which takes the
// connection; false (the message in `reports`) when it cannot be had, and
// the results stay as they were.
bool PassOverCursorRows(const Command& cmd, oc_results& r, std::unique_lock<std::mutex>& lock,
                        Reports& reports) {
  if (r.current != CS_CURSOR_RESULT || !CursorRowsLeft(r) || r.cursor->LastStatement()) return true;
  oc_cursor& cursor = *r.cursor;
  if (cursor.rows_ended) {
    cursor.buffered = cursor.next = 0;
    return true;
  }
  return oc::CursorExchange(cmd, lock, reports, oc::Exchange::Skip, "ct_results") != nullptr;
}

// ct_results leaves the cursor's rows before their end: they and their
// binds are kept for ct_fetch once the results have ended.
void KeepCursorRows(oc_results& r) {
  r.keep_cursor_rows = true;
  r.kept_columns = std::move(r.columns);
  r.kept_binds = std::move(r.binds);
}

// Ends the results; kept cursor rows are then the command's row result
// again, read on by ct_fetch.
void FinishKeepingCursorRows(const Command& cmd, oc_results& r) {
  const bool keep = r.keep_cursor_rows;
  std::vector<ex::ColumnDesc> columns = std::move(r.kept_columns);
  std::vector<oc_bind> binds = std::move(r.kept_binds);
  Finish(cmd, r);
  if (!keep) return;
  r.columns = std::move(columns);
  r.binds = std::move(binds);
  r.current = CS_CURSOR_RESULT;
  r.cursor_kept = true;
}

CS_RETCODE Results(const Command& cmd, CS_INT* result_type, Reports& reports) {
  const char* routine = "ct_results";
  std::unique_lock lock(cmd->mutex);
  oc_results& r = *cmd->results;
  if (!r.active && r.canceled) {
    r.canceled = false;
    return CS_CANCELED;
  }
  if (!r.active && r.cursor_kept && result_type != nullptr) {
    // The results have ended; the cursor's rows stay for ct_fetch.
    *result_type = CS_END_RESULTS;
    return CS_END_RESULTS;
  }
  if (!r.active) {
    reports.Client(Msg::OutOfSequence, routine, "No command has been sent (ct_send).");
    return CS_FAIL;
  }
  if (result_type == nullptr) {
    reports.Client(Msg::NullParameter, routine, oc::NullParameterText("result_type"));
    return CS_FAIL;
  }
  r.started = true;
  if (cmd->attention->exchange(false)) {
    Finish(cmd, r);
    return CS_CANCELED;
  }
  if (!PassOverCursorRows(cmd, r, lock, reports)) return CS_FAIL;
  if (r.current == CS_CURSOR_RESULT && !r.rows_over && CursorRowsLeft(r)) KeepCursorRows(r);
  r.EndRows();
  r.rows_over = false;
  while (!r.steps.empty()) {
    oc_step& step = r.steps.front();
    switch (step.kind) {
      case oc_step::Kind::Message:
        reports.Server(step.message);
        r.steps.pop_front();
        continue;
      case oc_step::Kind::Result: {
        const CS_INT type = step.type;
        const long count = step.count;
        r.steps.pop_front();
        return Give(r, type, count, result_type);
      }
      case oc_step::Kind::Batch: {
        const BatchNext next = r.batch ? NextOfBatch(cmd, r, result_type, reports) : BatchNext::Over;
        if (next == BatchNext::Gave) return CS_SUCCEED;
        if (next == BatchNext::Canceled) {
          cmd->attention->store(false);
          Finish(cmd, r);
          return CS_CANCELED;
        }
        r.steps.pop_front();
        continue;
      }
      case oc_step::Kind::Cursor:
        switch (NextOfCursor(cmd, r, step, result_type, reports)) {
          case Outcome::Gave: return CS_SUCCEED;
          case Outcome::GaveLast: r.steps.pop_front(); return CS_SUCCEED;
          case Outcome::Over: r.steps.pop_front(); continue;
          case Outcome::Failed: return CS_FAIL;
        }
        continue;
    }
  }
  FinishKeepingCursorRows(cmd, r);
  *result_type = CS_END_RESULTS;
  return CS_END_RESULTS;
}

// ---- ct_res_info ---------------------------------------------------------

CS_RETCODE ResInfo(const Command& cmd, CS_INT type, CS_VOID* buffer, CS_INT buflen,
                   CS_INT* outlen, Reports& reports) {
  const char* routine = "ct_res_info";
  std::lock_guard lock(cmd->mutex);
  oc_results& r = *cmd->results;
  if (buffer == nullptr) {
    reports.Client(Msg::NullParameter, routine, oc::NullParameterText("buffer"));
    return CS_FAIL;
  }
  CS_INT value = 0;
  switch (type) {
    case CS_NUMDATA:
      if (!IsRowResult(r.current)) {
        reports.Client(Msg::OutOfSequence, routine, "The current result has no data items.");
        return CS_FAIL;
      }
      value = static_cast<CS_INT>(r.columns.size());
      break;
    case CS_ROW_COUNT:
      if (r.current != CS_CMD_SUCCEED && r.current != CS_CMD_FAIL && r.current != CS_CMD_DONE) {
        reports.Client(Msg::OutOfSequence, routine,
                       "CS_ROW_COUNT is known only after CS_CMD_SUCCEED, CS_CMD_FAIL or "
                       "CS_CMD_DONE.");
        return CS_FAIL;
      }
      value = r.row_count < 0 ? -1 : static_cast<CS_INT>(std::min<long>(r.row_count, INT_MAX));
      break;
    case CS_CMD_NUMBER:
      value = r.cmd_number;
      break;
    default:
      reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(type, "type"));
      return CS_FAIL;
  }
  if (buflen != CS_UNUSED && buflen < static_cast<CS_INT>(sizeof(CS_INT))) {
    if (outlen) *outlen = sizeof(CS_INT);
    reports.Client(Msg::BufferTooSmall, routine, oc::BufferTooSmallText(buflen, sizeof(CS_INT)));
    return CS_FAIL;
  }
  std::memcpy(buffer, &value, sizeof value);
  if (outlen) *outlen = sizeof(CS_INT);
  return CS_SUCCEED;
}

// ---- ct_describe ---------------------------------------------------------

bool CheckItem(const oc_results& r, CS_INT item, std::string_view routine, Reports& reports) {
  if (!IsRowResult(r.current) || r.rows_over) {
    reports.Client(Msg::OutOfSequence, std::string(routine), "There is no row result to read.");
    return false;
  }
  if (item < 1 || item > static_cast<CS_INT>(r.columns.size())) {
    reports.Client(Msg::IllegalValue, std::string(routine), oc::IllegalValueText(item, "item"));
    return false;
  }
  return true;
}

CS_RETCODE Describe(const Command& cmd, CS_INT item, CS_DATAFMT* fmt, Reports& reports) {
  const char* routine = "ct_describe";
  std::lock_guard lock(cmd->mutex);
  oc_results& r = *cmd->results;
  if (fmt == nullptr) {
    reports.Client(Msg::NullParameter, routine, oc::NullParameterText("datafmt"));
    return CS_FAIL;
  }
  // Unlike binds and reads, a description stays readable after the last row.
  if (!IsRowResult(r.current)) {
    reports.Client(Msg::OutOfSequence, routine, "There is no row result to describe.");
    return CS_FAIL;
  }
  if (item < 1 || item > static_cast<CS_INT>(r.columns.size())) {
    reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(item, "item"));
    return CS_FAIL;
  }
  oc::DescribeColumn(r.columns[static_cast<size_t>(item - 1)], fmt);
  return CS_SUCCEED;
}

// ---- ct_bind -------------------------------------------------------------

bool ValidTarget(CS_INT type) { return type >= CS_CHAR_TYPE && type <= CS_BOUNDARY_TYPE; }

CS_RETCODE Bind(const Command& cmd, CS_INT item, CS_DATAFMT* fmt, CS_VOID* buffer,
                CS_INT* copied, CS_SMALLINT* indicator, Reports& reports) {
  const char* routine = "ct_bind";
  std::lock_guard lock(cmd->mutex);
  oc_results& r = *cmd->results;
  if (!CheckItem(r, item, routine, reports)) return CS_FAIL;
  oc_bind& bind = r.binds[static_cast<size_t>(item - 1)];
  if (fmt == nullptr && buffer == nullptr) {  // clears the bind
    bind = oc_bind{};
    return CS_SUCCEED;
  }
  if (fmt == nullptr || buffer == nullptr) {
    reports.Client(Msg::NullParameter, routine,
                   oc::NullParameterText(fmt == nullptr ? "datafmt" : "buffer"));
    return CS_FAIL;
  }
  if (!ValidTarget(fmt->datatype)) {
    reports.Client(Msg::IllegalValue, routine,
                   oc::IllegalValueText(fmt->datatype, "datafmt->datatype"));
    return CS_FAIL;
  }
  if (fmt->count > 1 || fmt->count < 0) {
    reports.Client(Msg::IllegalValue, routine,
                   oc::IllegalValueText(fmt->count, "datafmt->count") +
                       " Rows are fetched one at a time.");
    return CS_FAIL;
  }
  // A numeric target's digits are sized by its precision and scale.
  if (fmt->datatype == CS_NUMERIC_TYPE || fmt->datatype == CS_DECIMAL_TYPE) {
    if (fmt->precision < CS_MIN_PREC || fmt->precision > CS_MAX_PREC) {
      reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(fmt->precision, "datafmt->precision"));
      return CS_FAIL;
    }
    if (fmt->scale < CS_MIN_SCALE || fmt->scale > fmt->precision) {
      reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(fmt->scale, "datafmt->scale"));
      return CS_FAIL;
    }
  }
  bind.bound = true;
  bind.fmt = *fmt;
  bind.buffer = buffer;
  bind.copied = copied;
  bind.indicator = indicator;
  bind.counts_terminator = true;
  return CS_SUCCEED;
}

// ---- Values as cs_convert sources ----------------------------------------

// A fetched value in the binary layout of a datatype, the source of its
// conversions and the unconverted bytes ct_get_data hands out.
struct Source {
  // Filled field by field: zeroing the whole record, name and all, for
  // every value of every row costs more than the conversion.
  CS_DATAFMT fmt;
  const void* data = nullptr;
  union {
    CS_TINYINT tiny;
    CS_SMALLINT small;
    CS_INT integer;
    CS_BIT bit;
    CS_REAL real;
    CS_FLOAT flt;
    CS_MONEY money;
    CS_MONEY4 money4;
    CS_DATETIME datetime;
    CS_DATETIME4 datetime4;
    CS_NUMERIC numeric;
  } u;
  std::string text;  // a text form, when the value has no binary one

  size_t Size() const { return static_cast<size_t>(fmt.maxlength); }
};

template <typename T>
void Fixed(Source& s, CS_INT type, const T& value, T& slot) {
  slot = value;
  s.fmt.datatype = type;
  s.fmt.maxlength = sizeof(T);
  s.data = &slot;
}

void AsText(Source& s, std::string text, CS_INT type = CS_CHAR_TYPE) {
  s.text = std::move(text);
  s.fmt.datatype = type;
  s.fmt.maxlength = static_cast<CS_INT>(s.text.size());
  s.data = s.text.data();
}

// Builds the source of a non-null value of column `col`.
void MakeSource(const ex::ColumnDesc& col, const cat::Value& v, Source& s) {
  using K = cat::Value::Kind;
  s.fmt.namelen = 0;
  s.fmt.format = CS_FMT_UNUSED;
  s.fmt.status = 0;
  s.fmt.count = 0;
  s.fmt.usertype = 0;
  s.fmt.locale = nullptr;
  s.fmt.precision = col.precision;
  s.fmt.scale = col.scale;
  switch (v.kind) {
    case K::Int:
      if (col.datatype == CS_TINYINT_TYPE && v.i >= 0 && v.i <= 255)
        Fixed(s, CS_TINYINT_TYPE, static_cast<CS_TINYINT>(v.i), s.u.tiny);
      else if (col.datatype == CS_SMALLINT_TYPE && v.i >= SHRT_MIN && v.i <= SHRT_MAX)
        Fixed(s, CS_SMALLINT_TYPE, static_cast<CS_SMALLINT>(v.i), s.u.small);
      else if (col.datatype == CS_BIT_TYPE && (v.i == 0 || v.i == 1))
        Fixed(s, CS_BIT_TYPE, static_cast<CS_BIT>(v.i), s.u.bit);
      else if (v.i >= INT_MIN && v.i <= INT_MAX)
        Fixed(s, CS_INT_TYPE, static_cast<CS_INT>(v.i), s.u.integer);
      else
        AsText(s, std::to_string(v.i));
      return;
    case K::Float:
      if (col.datatype == CS_REAL_TYPE)
        Fixed(s, CS_REAL_TYPE, static_cast<CS_REAL>(v.f), s.u.real);
      else
        Fixed(s, CS_FLOAT_TYPE, v.f, s.u.flt);
      return;
    case K::Money:
      if (col.datatype == CS_MONEY4_TYPE && v.i >= INT_MIN && v.i <= INT_MAX) {
        Fixed(s, CS_MONEY4_TYPE, CS_MONEY4{static_cast<CS_INT>(v.i)}, s.u.money4);
      } else {
        const auto bits = static_cast<unsigned long long>(v.i);
        Fixed(s, CS_MONEY_TYPE,
              CS_MONEY{static_cast<CS_INT>(static_cast<long long>(v.i) >> 32),
                       static_cast<CS_UINT>(bits & 0xffffffffu)},
              s.u.money);
      }
      return;
    case K::DateTime:
      if (col.datatype == CS_DATETIME4_TYPE && v.days >= 0 && v.days <= 65535)
        Fixed(s, CS_DATETIME4_TYPE,
              CS_DATETIME4{static_cast<CS_USHORT>(v.days),
                           static_cast<CS_USHORT>(v.ticks / (300 * 60))},
              s.u.datetime4);
      else
        Fixed(s, CS_DATETIME_TYPE, CS_DATETIME{v.days, v.ticks}, s.u.datetime);
      return;
    case K::Numeric: {
      // The text with its scale decimals, made a CS_NUMERIC of the column.
      CS_DATAFMT from{};
      from.datatype = CS_CHAR_TYPE;
      from.maxlength = static_cast<CS_INT>(v.s.size());
      CS_DATAFMT to{};
      to.datatype = col.datatype == CS_DECIMAL_TYPE ? CS_DECIMAL_TYPE : CS_NUMERIC_TYPE;
      to.precision = col.precision > 0 ? col.precision : CS_MAX_PREC;
      to.scale = col.scale;
      to.maxlength = sizeof(CS_NUMERIC);
      if (oc::ConvertValue(from, v.s.data(), to, &s.u.numeric).done) {
        s.fmt = to;
        s.data = &s.u.numeric;
      } else {
        AsText(s, v.s);
      }
      return;
    }
    case K::Binary:
      AsText(s, v.s, col.datatype == CS_IMAGE_TYPE ? CS_IMAGE_TYPE : CS_BINARY_TYPE);
      return;
    default:
      // Text: pointed at, not copied.
      s.fmt.datatype = col.datatype == CS_TEXT_TYPE ? CS_TEXT_TYPE : CS_CHAR_TYPE;
      s.fmt.maxlength = static_cast<CS_INT>(v.s.size());
      s.data = v.s.data();
      return;
  }
}

bool IsVariableTarget(CS_INT type) {
  switch (type) {
    case CS_CHAR_TYPE: case CS_LONGCHAR_TYPE: case CS_TEXT_TYPE: case CS_VARCHAR_TYPE:
    case CS_BINARY_TYPE: case CS_LONGBINARY_TYPE: case CS_IMAGE_TYPE: case CS_VARBINARY_TYPE:
    case CS_SENSITIVITY_TYPE: case CS_BOUNDARY_TYPE:
      return true;
  }
  return false;
}

// The bytes a target's layout takes when it is a fixed type or a
// CS_VARCHAR / CS_VARBINARY record; 0 for plain character and binary
// targets, whose maxlength the conversion keeps to.
size_t LayoutSize(const CS_DATAFMT& fmt) {
  if (fmt.datatype == CS_VARCHAR_TYPE) return sizeof(CS_VARCHAR);
  if (fmt.datatype == CS_VARBINARY_TYPE) return sizeof(CS_VARBINARY);
  return oc::FixedSize(fmt.datatype);
}

// A caller's buffer smaller than the target's layout: its maxlength says
// how many bytes it holds, and nothing is written beyond them.
bool Narrow(const CS_DATAFMT& fmt) {
  const size_t layout = LayoutSize(fmt);
  return layout > 0 && fmt.maxlength > 0 && static_cast<size_t>(fmt.maxlength) < layout;
}

// Converts into the bound buffer as cs_convert does; a narrow buffer gets
// the value through a scratch record of the full layout, cut or refused
// when it does not fit.
oc::ConvertOutcome ConvertInto(const CS_DATAFMT& srcfmt, const void* data, oc_bind& bind) {
  if (!Narrow(bind.fmt)) return oc::ConvertValue(srcfmt, data, bind.fmt, bind.buffer);
  union {
    CS_VARCHAR varchar;
    CS_VARBINARY varbinary;
    CS_NUMERIC numeric;
    CS_FLOAT align;
  } scratch;
  // The scratch record is whole: the cut to the buffer comes below.
  CS_DATAFMT whole_fmt = bind.fmt;
  whole_fmt.maxlength = static_cast<CS_INT>(LayoutSize(bind.fmt));
  oc::ConvertOutcome out = oc::ConvertValue(srcfmt, data, whole_fmt, &scratch);
  if (!out.done && out.msg != Msg::ConversionTruncated) return out;
  const size_t room = static_cast<size_t>(bind.fmt.maxlength);
  const CS_INT type = bind.fmt.datatype;
  if (type == CS_VARCHAR_TYPE || type == CS_VARBINARY_TYPE) {
    // len, then as much of the body as the buffer holds.
    CS_SMALLINT len;
    std::memcpy(&len, &scratch, sizeof len);
    const size_t body = room > sizeof len ? room - sizeof len : 0;
    size_t n = static_cast<size_t>(std::max<CS_SMALLINT>(len, 0));
    const char* bytes = reinterpret_cast<const char*>(&scratch) + sizeof len;
    if (n > body) {
      const size_t whole = n;
      n = body;
      if (type == CS_VARCHAR_TYPE)
        while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
      out.done = false;
      out.msg = Msg::ConversionTruncated;
      out.detail = "The result is truncated to " + std::to_string(n) + " bytes.";
      out.whole = static_cast<CS_INT>(whole);
    }
    if (room >= sizeof len) {
      const CS_SMALLINT cut = static_cast<CS_SMALLINT>(n);
      std::memcpy(bind.buffer, &cut, sizeof cut);
      std::memcpy(static_cast<char*>(bind.buffer) + sizeof cut, bytes, n);
    }
    out.written = static_cast<CS_INT>(n);
    return out;
  }
  if (type == CS_NUMERIC_TYPE || type == CS_DECIMAL_TYPE) {
    // Precision, scale, sign, then the magnitude bytes the precision needs.
    const int precision = std::clamp<int>(scratch.numeric.precision, 1, CS_MAX_PREC);
    const size_t needed = 3 + static_cast<size_t>(precision * 3322 / 8000 + 1);
    if (needed > room) {
      out.done = false;
      out.msg = Msg::ConversionOverflow;
      out.detail = "The buffer of " + std::to_string(room) + " bytes cannot hold the numeric value.";
      out.written = 0;
      return out;
    }
  }
  std::memcpy(bind.buffer, &scratch, room);
  out.written = std::min<CS_INT>(out.written, static_cast<CS_INT>(room));
  return out;
}

// A character target that CS_FMT_NULLTERM ends with a zero byte, which the
// copied length counts ("abc" copies 4 bytes).
bool Terminated(const CS_DATAFMT& fmt) {
  return (fmt.format & CS_FMT_NULLTERM) && fmt.maxlength > 0 &&
         (fmt.datatype == CS_CHAR_TYPE || fmt.datatype == CS_LONGCHAR_TYPE ||
          fmt.datatype == CS_TEXT_TYPE || fmt.datatype == CS_SENSITIVITY_TYPE ||
          fmt.datatype == CS_BOUNDARY_TYPE);
}

// A NULL: the default null value of the target, indicator -1.
void PutNull(oc_bind& bind) {
  CS_INT written = 0;
  if (IsVariableTarget(bind.fmt.datatype)) {
    // An empty value, padded and terminated as the format asks.
    CS_DATAFMT from{};
    from.datatype = CS_CHAR_TYPE;
    from.maxlength = 0;
    const oc::ConvertOutcome out = ConvertInto(from, "", bind);
    written = out.done ? out.written : 0;
    if (!out.done && bind.fmt.maxlength > 0) static_cast<char*>(bind.buffer)[0] = '\0';
  } else {
    size_t n = oc::FixedSize(bind.fmt.datatype);
    if (Narrow(bind.fmt)) n = static_cast<size_t>(bind.fmt.maxlength);
    if (bind.fmt.datatype == CS_NUMERIC_TYPE || bind.fmt.datatype == CS_DECIMAL_TYPE) {
      CS_NUMERIC zero{};
      zero.precision = static_cast<CS_BYTE>(bind.fmt.precision);
      zero.scale = static_cast<CS_BYTE>(bind.fmt.scale);
      std::memcpy(bind.buffer, &zero, n);
    } else {
      std::memset(bind.buffer, 0, n);
    }
    written = static_cast<CS_INT>(n);
  }
  if (bind.copied) *bind.copied = IsVariableTarget(bind.fmt.datatype) ? 0 : written;
  if (bind.indicator) *bind.indicator = -1;
}

// A character target a value's text form goes into as it is, with no
// scratch record in between.
bool CharacterTarget(const CS_DATAFMT& fmt) {
  switch (fmt.datatype) {
    case CS_CHAR_TYPE: case CS_LONGCHAR_TYPE: case CS_TEXT_TYPE: case CS_VARCHAR_TYPE:
      return !Narrow(fmt);
  }
  return false;
}

// The common values of a fetch bound as text (integers, floats, date-times,
// texts) written in their text form straight from the row, as the
// conversion of their source record (MakeSource) would write them; false,
// with nothing written, for a value that takes that conversion instead.
bool PutAsText(const ex::ColumnDesc& col, const cat::Value& v, oc_bind& bind, oc::ConvertOutcome& out) {
  using K = cat::Value::Kind;
  if (!CharacterTarget(bind.fmt)) return false;
  char text[oc::kTextFormSize];
  std::string_view form;
  bool cuttable = false;  // only a text is cut to fit; a number is refused
  switch (v.kind) {
    case K::Int:
      form = std::string_view(text, oc::IntegerText(v.i, text));
      cuttable = v.i < INT_MIN || v.i > INT_MAX;  // sent as text, being no CS_INT
      break;
    case K::Float:
      form = std::string_view(text, oc::ApproxText(v.f, col.datatype == CS_REAL_TYPE, text));
      break;
    case K::DateTime:
      // A small date-time keeps its own rounding; one out of range its refusal.
      if (col.datatype == CS_DATETIME4_TYPE || v.ticks < 0 || v.ticks >= oc::datetime::kTicksPerDay ||
          v.days < oc::datetime::kFirstDay || v.days > oc::datetime::kLastDay)
        return false;
      form = std::string_view(text, oc::datetime::FormatInto(v.days, v.ticks, text));
      break;
    case K::Text:
      // A zero byte ends a text source: that cut is the conversion's.
      if (std::memchr(v.s.data(), '\0', v.s.size()) != nullptr) return false;
      form = v.s;
      cuttable = true;
      break;
    default:
      return false;
  }
  out = oc::PutText(form, cuttable, bind.fmt, bind.buffer);
  return true;
}

}  // namespace

// Converts one value into its bound variable; false when it failed or was
// cut, with the message in `reports`.
bool oc::PutColumnValue(const ex::ColumnDesc& col, const cat::Value& v, oc_bind& bind, CS_INT item,
                        std::string_view routine, Reports& reports, Layer layer) {
  if (v.IsNull()) {
    PutNull(bind);
    return true;
  }
  oc::ConvertOutcome out;
  if (!PutAsText(col, v, bind, out)) {
    Source source;
    MakeSource(col, v, source);
    out = ConvertInto(source.fmt, source.data, bind);
  }
  // A value cut to fit is terminated too; one refused is not written at all.
  const bool wrote = out.done || out.msg == Msg::ConversionTruncated;
  const bool terminated = wrote && bind.counts_terminator && Terminated(bind.fmt);
  if (bind.copied) *bind.copied = out.written + (terminated ? 1 : 0);
  if (out.done) {
    if (bind.indicator) *bind.indicator = 0;
    return true;
  }
  // The true length, as far as an indicator holds it.
  const CS_INT whole = std::max<CS_INT>(out.whole, 1);
  if (bind.indicator) *bind.indicator = static_cast<CS_SMALLINT>(std::min<CS_INT>(whole, SHRT_MAX));
  reports.Client(out.msg, routine, "Column " + std::to_string(item) + ": " + out.detail, layer);
  return false;
}

namespace {

// ---- ct_fetch ------------------------------------------------------------

// A fetch that meets the command's attention: the results are dropped and
// the command is idle; the next ct_results answers CS_CANCELED as well.
CS_RETCODE Canceled(const Command& cmd, oc_results& r) {
  Finish(cmd, r);
  r.canceled = true;
  return CS_CANCELED;
}

CS_RETCODE Fetch(const Command& cmd, CS_INT type, CS_INT offset, CS_INT option,
                 CS_INT* rows_read, Reports& reports) {
  const char* routine = "ct_fetch";
  std::unique_lock lock(cmd->mutex);
  oc_results& r = *cmd->results;
  if ((!r.active && !r.cursor_kept) || !IsRowResult(r.current)) {
    reports.Client(Msg::OutOfSequence, routine, "There is no row result to fetch from.");
    return CS_FAIL;
  }
  for (auto [value, name] : {std::pair{type, "type"}, {offset, "offset"}, {option, "option"}}) {
    if (value != CS_UNUSED) {
      reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(value, name));
      return CS_FAIL;
    }
  }
  if (cmd->attention->exchange(false)) return Canceled(cmd, r);
  const std::vector<cat::Value>* row = nullptr;
  if (!r.rows_over) {
    if (r.current == CS_ROW_RESULT) {
      if (r.batch->Fetch()) row = &r.batch->Row();
    } else if (IsSingleRow(r.current)) {
      if (!r.single_read) row = &r.single_row;
      r.single_read = true;
    } else if (oc_cursor* cursor = r.cursor.get()) {
      if (cursor->lost) {
        reports.Client(Msg::OutOfSequence, routine, kCursorLost);
        return CS_FAIL;
      }
      if (cursor->next >= cursor->buffered && !cursor->rows_ended) {
        cursor = oc::CursorExchange(cmd, lock, reports);
        if (cursor == nullptr) return CS_FAIL;
      }
      if (cursor->next < cursor->buffered) {
        row = &cursor->buffer[cursor->next++];
        ++cursor->delivered;
      }
    }
  }
  // The rows stopped because the command's attention went up meanwhile.
  if (row == nullptr && cmd->attention->exchange(false)) return Canceled(cmd, r);
  if (row == nullptr) {
    // The rest of the result (a failure's message among it) comes with the
    // next ct_results; past the end of the results, with this end.
    if (r.cursor_kept && r.cursor) {
      for (const oc_cursor_event& e : r.cursor->after)
        if (e.kind == oc_cursor_event::Kind::Message) reports.Server(e.message);
      r.cursor->after.clear();
    }
    r.rows_over = true;
    r.have_row = false;
    return CS_END_DATA;
  }
  r.have_row = true;
  r.data_item = 0;
  r.data_offset = 0;
  r.data_bytes.clear();
  bool all = true;
  for (size_t i = 0; i < r.binds.size() && i < row->size(); ++i) {
    oc_bind& bind = r.binds[i];
    if (bind.bound && !oc::PutColumnValue(r.columns[i], (*row)[i], bind,
                                          static_cast<CS_INT>(i + 1), routine, reports))
      all = false;
  }
  if (rows_read) *rows_read = 1;
  return all ? CS_SUCCEED : CS_ROW_FAIL;
}

// The row ct_fetch last read.
const std::vector<cat::Value>& CurrentRow(const oc_results& r) {
  if (r.current == CS_CURSOR_RESULT) return r.cursor->buffer[r.cursor->next - 1];
  if (IsSingleRow(r.current)) return r.single_row;
  return r.batch->Row();
}

// ---- ct_get_data ---------------------------------------------------------

// The unconverted bytes of a value: text and binaries as they are, other
// types in their binary layout.
std::string RawBytes(const ex::ColumnDesc& col, const cat::Value& v) {
  if (v.IsNull()) return {};
  using K = cat::Value::Kind;
  if (v.kind == K::Text || v.kind == K::Binary) return v.s;
  Source s;
  MakeSource(col, v, s);
  return std::string(static_cast<const char*>(s.data), s.Size());
}

CS_RETCODE GetData(const Command& cmd, CS_INT item, CS_VOID* buffer, CS_INT buflen,
                   CS_INT* outlen, Reports& reports) {
  const char* routine = "ct_get_data";
  std::lock_guard lock(cmd->mutex);
  oc_results& r = *cmd->results;
  if (!CheckItem(r, item, routine, reports)) return CS_FAIL;
  if (!r.have_row) {
    reports.Client(Msg::OutOfSequence, routine, "No row has been fetched (ct_fetch).");
    return CS_FAIL;
  }
  if (buffer == nullptr) {
    reports.Client(Msg::NullParameter, routine, oc::NullParameterText("buffer"));
    return CS_FAIL;
  }
  if (buflen < 0) {
    reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(buflen, "buflen"));
    return CS_FAIL;
  }
  const size_t index = static_cast<size_t>(item - 1);
  if (r.binds[index].bound) {
    reports.Client(Msg::OutOfSequence, routine,
                   "Column " + std::to_string(item) + " is bound; ct_get_data reads unbound columns.");
    return CS_FAIL;
  }
  if (item < r.data_item) {
    reports.Client(Msg::OutOfSequence, routine,
                   "Columns are read in ascending order; column " + std::to_string(r.data_item) +
                       " has been read already.");
    return CS_FAIL;
  }
  if (item != r.data_item) {
    r.data_item = item;
    r.data_offset = 0;
    r.data_bytes = RawBytes(r.columns[index], CurrentRow(r)[index]);
  }
  if (buflen == 0) {
    if (outlen) *outlen = 0;
    return CS_SUCCEED;
  }
  const size_t left = r.data_bytes.size() - r.data_offset;
  const size_t n = std::min(left, static_cast<size_t>(buflen));
  std::memcpy(buffer, r.data_bytes.data() + r.data_offset, n);
  r.data_offset += n;
  if (outlen) *outlen = static_cast<CS_INT>(n);
  if (r.data_offset < r.data_bytes.size()) return CS_SUCCEED;
  return item == static_cast<CS_INT>(r.columns.size()) ? CS_END_DATA : CS_END_ITEM;
}

// ---- ct_cancel -----------------------------------------------------------

// CS_CANCEL_ALL on one command: its results are dropped, its unsent text
// too, and it is idle again.
void CancelAll(const Command& cmd) {
  // A call of the command in progress on another thread stops at the
  // engine's next check (a wait for a lock among them), so the lock below
  // is not held up for the length of a statement.
  cmd->attention->store(true);
  std::lock_guard lock(cmd->mutex);
  oc_results& r = *cmd->results;
  cmd->attention->store(false);
  r.ClearRequest();
  if (r.active) Finish(cmd, r);
  else r.Reset();  // kept cursor rows too
}

// CS_CANCEL_ATTN: the command's flag goes up; its running statement stops
// at the engine's next check and its next read answers CS_CANCELED.
void Attention(const Command& cmd) { cmd->attention->store(true); }

CS_RETCODE CancelCurrent(const Command& cmd) {
  std::lock_guard lock(cmd->mutex);
  oc_results& r = *cmd->results;
  if ((r.active || r.cursor_kept) && IsRowResult(r.current)) r.EndRows();  // the rest is skipped
  return CS_SUCCEED;
}

// The command a connection's cancel applies to: the one holding it.
Command Holder(const ConnectionPtr& c, CS_CONNECTION* handle) {
  const void* holder;
  {
    std::lock_guard lock(c->mutex);
    holder = c->holder;
  }
  for (Command& cmd : oc::CommandsOf(handle))
    if (cmd.get() == holder) return cmd;
  return nullptr;
}

CS_RETCODE Cancel(CS_CONNECTION* handle, const ConnectionPtr& c, const Command& cmd,
                  CS_INT type, Reports& reports) {
  const char* routine = "ct_cancel";
  if (type != CS_CANCEL_ALL && type != CS_CANCEL_ATTN && type != CS_CANCEL_CURRENT) {
    reports.Client(Msg::IllegalValue, routine, oc::IllegalValueText(type, "type"));
    return CS_FAIL;
  }
  if ((handle != nullptr) == (cmd != nullptr)) {
    reports.Client(Msg::IllegalValue, routine,
                   "Exactly one of connection and cmd must be given.");
    return CS_FAIL;
  }
  if (type == CS_CANCEL_CURRENT) {
    if (!cmd) {
      reports.Client(Msg::IllegalValue, routine, "CS_CANCEL_CURRENT needs a command.");
      return CS_FAIL;
    }
    return CancelCurrent(cmd);
  }
  if (cmd) {
    if (type == CS_CANCEL_ALL) CancelAll(cmd);
    else Attention(cmd);
    return CS_SUCCEED;
  }
  if (type == CS_CANCEL_ATTN) {
    if (Command holder = Holder(c, handle)) Attention(holder);
    return CS_SUCCEED;
  }
  for (const Command& each : oc::CommandsOf(handle)) CancelAll(each);
  oc::bulk::CancelOnConnection(handle);
  return CS_SUCCEED;
}

std::string ResultTypeText(const CS_INT* type) {
  return type ? oc::ConstantText(*type) : "NULL";
}

}  // namespace

// ---- The exported calls --------------------------------------------------

extern "C" {

CS_RETCODE ct_command(CS_COMMAND* handle, CS_INT type, const CS_CHAR* buffer, CS_INT buflen,
                      CS_INT option) {
  OC_FAULT_POINT("ct_command");
  auto cmd = oc::AcquireCommand(handle);
  if (!cmd) return CS_FAIL;
  Reports reports(cmd->connection);
  const CS_RETCODE result = SetCommand(cmd, type, buffer, buflen, option, reports);
  reports.Deliver();
  Trace(cmd, "ct_command", [&] {
    return Plain(type) + ", " + oc::QuotedText(buffer, buflen) + ", " + Plain(buflen) + ", " +
           Plain(option);
  }, result);
  return result;
}

CS_RETCODE ct_send(CS_COMMAND* handle) {
  OC_FAULT_POINT("ct_send");
  auto cmd = oc::AcquireCommand(handle);
  if (!cmd) return CS_FAIL;
  Reports reports(cmd->connection);
  const CS_RETCODE result = Send(cmd, reports);
  reports.Deliver();
  Trace(cmd, "ct_send", [] { return std::string(); }, result);
  return result;
}

CS_RETCODE ct_results(CS_COMMAND* handle, CS_INT* result_type) {
  OC_FAULT_POINT("ct_results");
  auto cmd = oc::AcquireCommand(handle);
  if (!cmd) return CS_FAIL;
  Reports reports(cmd->connection);
  const CS_RETCODE result = Results(cmd, result_type, reports);
  reports.Deliver();
  Trace(cmd, "ct_results", [&] { return ResultTypeText(result_type); }, result);
  return result;
}

CS_RETCODE ct_res_info(CS_COMMAND* handle, CS_INT type, CS_VOID* buffer, CS_INT buflen,
                       CS_INT* outlen) {
  OC_FAULT_POINT("ct_res_info");
  auto cmd = oc::AcquireCommand(handle);
  if (!cmd) return CS_FAIL;
  Reports reports(cmd->connection);
  const CS_RETCODE result = ResInfo(cmd, type, buffer, buflen, outlen, reports);
  reports.Deliver();
  Trace(cmd, "ct_res_info", [&] { return Plain(type) + ", " + Plain(buflen); }, result);
  return result;
}

CS_RETCODE ct_describe(CS_COMMAND* handle, CS_INT item, CS_DATAFMT* datafmt) {
  OC_FAULT_POINT("ct_describe");
  auto cmd = oc::AcquireCommand(handle);
  if (!cmd) return CS_FAIL;
  Reports reports(cmd->connection);
  const CS_RETCODE result = Describe(cmd, item, datafmt, reports);
  reports.Deliver();
  Trace(cmd, "ct_describe", [&] { return std::to_string(item); }, result);
  return result;
}

CS_RETCODE ct_bind(CS_COMMAND* handle, CS_INT item, CS_DATAFMT* datafmt, CS_VOID* buffer,
                   CS_INT* copied, CS_SMALLINT* indicator) {
  OC_FAULT_POINT("ct_bind");
  auto cmd = oc::AcquireCommand(handle);
  if (!cmd) return CS_FAIL;
  Reports reports(cmd->connection);
  const CS_RETCODE result = Bind(cmd, item, datafmt, buffer, copied, indicator, reports);
  reports.Deliver();
  Trace(cmd, "ct_bind", [&] {
    // The length tells what room the caller gave the value.
    return std::to_string(item) + ", " +
           (datafmt ? Plain(datafmt->datatype) + ", maxlength " + std::to_string(datafmt->maxlength)
                    : std::string("NULL"));
  }, result);
  return result;
}

CS_RETCODE ct_fetch(CS_COMMAND* handle, CS_INT type, CS_INT offset, CS_INT option,
                    CS_INT* rows_read) {
  if (rows_read) *rows_read = 0;
  OC_FAULT_POINT("ct_fetch");
  auto cmd = oc::AcquireCommand(handle);
  if (!cmd) return CS_FAIL;
  Reports reports(cmd->connection);
  const CS_RETCODE result = Fetch(cmd, type, offset, option, rows_read, reports);
  reports.Deliver();
  Trace(cmd, "ct_fetch", [] { return std::string(); }, result);
  return result;
}

CS_RETCODE ct_get_data(CS_COMMAND* handle, CS_INT item, CS_VOID* buffer, CS_INT buflen,
                       CS_INT* outlen) {
  if (outlen) *outlen = 0;
  OC_FAULT_POINT("ct_get_data");
  auto cmd = oc::AcquireCommand(handle);
  if (!cmd) return CS_FAIL;
  Reports reports(cmd->connection);
  const CS_RETCODE result = GetData(cmd, item, buffer, buflen, outlen, reports);
  reports.Deliver();
  Trace(cmd, "ct_get_data", [&] { return std::to_string(item) + ", " + Plain(buflen); }, result);
  return result;
}

CS_RETCODE ct_cancel(CS_CONNECTION* connection, CS_COMMAND* command, CS_INT type) {
  OC_FAULT_POINT("ct_cancel");
  // The attention of one command may come from a signal handler: it only
  // raises the command's flag, found with no lock and no allocation, and
  // so writes no trace line.
  if (connection == nullptr && type == CS_CANCEL_ATTN && oc::attention::Raise(command))
    return CS_SUCCEED;
  Command cmd;
  ConnectionPtr c;
  if (command != nullptr) {
    cmd = oc::AcquireCommand(command);
    if (!cmd) return CS_FAIL;
    c = cmd->connection;
  }
  if (connection != nullptr) {
    c = oc::AcquireConnection(connection);
    if (!c) return CS_FAIL;
  }
  if (!c) return CS_FAIL;
  if (cmd && connection != nullptr) cmd.reset();  // both given: refused below
  Reports reports(c);
  const CS_RETCODE result =
      command != nullptr && connection != nullptr
          ? (reports.Client(Msg::IllegalValue, "ct_cancel",
                            "Exactly one of connection and cmd must be given."),
             CS_FAIL)
          : Cancel(connection, c, cmd, type, reports);
  reports.Deliver();
  oc::TraceCall(c->context, c, "ct_cancel",
                oc::HandleText(connection) + ", " + oc::HandleText(command) + ", " + Plain(type),
                result);
  return result;
}

}  // extern "C"
