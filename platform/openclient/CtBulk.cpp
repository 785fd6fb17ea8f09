// Bulk copy as Client-Library carries it out for libblk (BulkInt.h): a
// descriptor on an open connection, a copy in or out of one table from
// blk_init to the blk_done that ends it, its columns described, bound and
// moved row by row through the engine's bulk copy (BulkCopy.h), which
// keeps one prepared statement per copy. Every value goes whole: a text or
// image column of a copy out bound without a buffer hands its value out
// in pieces (blk_textxfer), so a program's memory follows the values, not
// the connection's text size.
//
// A copy holds its connection from blk_init until blk_done ends it with
// CS_BLK_ALL or CS_BLK_CANCEL (or the descriptor is dropped, or the
// connection's ct_cancel(CS_CANCEL_ALL) cancels it, or the connection
// closes, which rolls back its open batch): no other command runs on the
// connection meanwhile. A copy in needs a login with CS_BULK_LOGIN.
// Each value of a copy in is converted to its column's datatype as
// cs_convert converts, then passes the server's own checks; a value that
// does not convert fails its row with a client message, a row the server
// refuses (a constraint, a NULL, a duplicate key) with its server
// message, and the rows before it stay in the open batch. Each
// CS_BLK_BATCH commits the rows since the last commit.
//
// Client messages are Bulk-Library's ("blklib user api layer").
//
// Relies on CtCommandInt.h (holding the connection, values to and from
// bound variables) and the engine's BulkCopy.h.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

#include "BulkInt.h"
#include "CtCommandInt.h"
#include "executor/BulkCopy.h"

namespace ex = server::executor;
namespace cat = server::catalog;
using oc::Layer;
using oc::Msg;
using oc::Reports;

namespace {

// How a bound value of a copy in becomes its column's value. Most programs
// bind a column's own datatype, or text for a character column: such a
// value is read straight into the row the copy reuses, as ValueFromClient
// reads it, with no conversion record and no copy of the value between
// them. Every other bind, and any value the straight read does not take,
// goes through ValueFromClient, which converts it and words the failure.
enum class InPath : std::uint8_t { General, Text, TinyInt, SmallInt, Int, Real, Float, DateTime };

}  // namespace

struct oc_blkdesc {
  std::mutex mutex;
  CS_CONNECTION* const connection_handle;
  const std::shared_ptr<oc_connection> connection;

  // While a copy runs: its direction (0 when none), the login of the
  // connection it runs on, and its side of the engine's bulk copy. `lost`
  // when the connection closed under the copy, until blk_done or a new
  // blk_init.
  CS_INT direction = 0;
  std::uint64_t generation = 0;
  bool lost = false;
  std::unique_ptr<ex::BulkInsert> in;
  std::unique_ptr<ex::BulkRead> out;
  std::vector<ex::ColumnDesc> columns;
  std::vector<oc_bind> binds;
  std::vector<InPath> paths;    // per column of a copy in, chosen by blk_bind
  // Copy out: the columns bound with a null buffer, whose values
  // blk_textxfer hands out; the one it is at in the current row (npos when
  // none is waiting) and how much of it has gone.
  std::vector<bool> by_pieces;
  size_t piece_column = std::string::npos;
  size_t piece_offset = 0;
  std::vector<cat::Value> row;  // the row a copy in builds, reused
  // The thread that drove the copy's last call, which the connection's
  // hold names (Running).
  std::thread::id driver;
  long rows = 0;                // rows moved since the last blk_done
  bool dropped = false;         // blk_drop has removed it

  oc_blkdesc(CS_CONNECTION* handle, std::shared_ptr<oc_connection> owner)
      : connection_handle(handle), connection(std::move(owner)) {}
};

namespace {

using Desc = std::shared_ptr<oc_blkdesc>;

// Never destroyed, like the libraries' other registries: a copy may still
// run on another thread while the program's static destructors run.
oc::Registry<CS_BLKDESC, oc_blkdesc>& Descriptors() {
  static auto* registry = new oc::Registry<CS_BLKDESC, oc_blkdesc>;
  return *registry;
}

void Trace(const Desc& bd, std::string_view routine, const std::string& args, CS_RETCODE result) {
  oc::TraceCall(bd->connection->context, bd->connection, routine,
                oc::HandleText(bd.get()) + (args.empty() ? "" : ", " + args), result);
}

void Client(Reports& reports, Msg msg, std::string_view routine, std::string detail) {
  reports.Client(msg, routine, std::move(detail), Layer::BlkApi);
}

// Ends the running copy: what the engine holds is let go and the
// connection is free again.
void End(const Desc& bd) {
  bd->in.reset();
  bd->out.reset();
  bd->columns.clear();
  bd->binds.clear();
  bd->paths.clear();
  bd->by_pieces.clear();
  bd->piece_column = std::string::npos;
  bd->piece_offset = 0;
  bd->row.clear();
  bd->direction = 0;
  bd->driver = std::thread::id();
  bd->generation = 0;
  bd->rows = 0;
  oc::ReleaseHold(bd->connection, bd.get());
}

void ReportLost(const char* routine, Reports& reports) {
  Client(reports, Msg::OutOfSequence, routine, "The connection was closed during the copy.");
}

// False (with a message) when no copy runs, or when its connection was
// closed under it. Whatever ends a connection's session ends its copies
// first, under this descriptor's mutex: a close marks the connection
// closed, then ends them (oc::bulk::EndCopiesOf) before its session goes,
// and a cancel of the connection ends them too (CancelOnConnection). So a
// copy found running here still has its session and its hold on the
// connection, and a row sent while the connection is closing is rolled
// back with its open batch. The connection's own lock is taken only when
// the copy is driven by another thread than its last call's.
bool Running(const Desc& bd, const char* routine, Reports& reports) {
  if (bd->lost) {
    ReportLost(routine, reports);
    return false;
  }
  if (bd->direction == 0) {
    Client(reports, Msg::OutOfSequence, routine, "No copy has been started (blk_init).");
    return false;
  }
  const std::thread::id self = std::this_thread::get_id();
  if (bd->driver == self) return true;
  bool alive;
  {
    std::lock_guard lock(bd->connection->mutex);
    oc_connection& c = *bd->connection;
    alive = c.open && c.generation == bd->generation;
    // The copy's hold follows the thread that drives it: a copy started on
    // one thread and carried on by another makes the first thread's other
    // work on the connection wait for the copy instead of failing at once.
    if (alive && c.holder == bd.get()) c.holder_thread = self;
  }
  if (alive) {
    bd->driver = self;
    return true;
  }
  End(bd);
  bd->lost = true;
  ReportLost(routine, reports);
  return false;
}

CS_RETCODE Init(const Desc& bd, CS_INT direction, const CS_CHAR* table, CS_INT len,
                std::unique_lock<std::mutex>& lock, Reports& reports) {
  const char* routine = "blk_init";
  bd->lost = false;
  if (bd->direction != 0) {
    Client(reports, Msg::OutOfSequence, routine, "A copy is running; end it with blk_done first.");
    return CS_FAIL;
  }
  if (direction != CS_BLK_IN && direction != CS_BLK_OUT) {
    Client(reports, Msg::IllegalValue, routine, oc::IllegalValueText(direction, "direction"));
    return CS_FAIL;
  }
  std::string name;
  if (!oc::ReadTextArgument(table, len, name) || name.empty()) {
    Client(reports, table ? Msg::IllegalValue : Msg::NullParameter, routine,
           table ? oc::IllegalValueText(len, "tnamelen") : oc::NullParameterText("tablename"));
    return CS_FAIL;
  }
  const std::shared_ptr<oc_connection>& c = bd->connection;
  if (direction == CS_BLK_IN) {
    std::lock_guard lock(c->mutex);
    if (c->bulk_login != CS_TRUE) {
      Client(reports, Msg::OutOfSequence, routine,
             "A copy in needs a connection logged in with CS_BULK_LOGIN set to CS_TRUE.");
      return CS_FAIL;
    }
  }
  // Waiting for the connection happens without the descriptor's lock, so
  // that a Synchronize step served meanwhile may use the descriptor (and a
  // closing connection may end its copies); what changed in the wait is
  // looked at again after it.
  lock.unlock();
  const oc::Hold hold = oc::TakeConnection(c, bd.get());
  lock.lock();
  if (hold != oc::Hold::Taken) {
    oc::ReportHold(hold, routine, reports, Layer::BlkApi);
    return CS_FAIL;
  }
  if (bd->dropped || bd->direction != 0) {
    oc::ReleaseHold(c, bd.get());
    Client(reports, Msg::OutOfSequence, routine,
           bd->dropped ? "The descriptor was dropped while blk_init waited for the connection."
                       : "A copy is running; end it with blk_done first.");
    return CS_FAIL;
  }
  server::storage::Session* session = nullptr;
  std::uint64_t generation = 0;
  bool in_transaction = false;
  int textsize = 0;
  bool still_held;
  {
    std::lock_guard lock(c->mutex);
    // A close while the descriptor's lock was let go took the hold back
    // and found no copy to end: its session is gone.
    still_held = c->open && c->holder == bd.get() && c->session && c->engine;
    if (still_held) {
      session = c->session.get();
      generation = c->generation;
      in_transaction = c->engine->TranCount() > 0;
      textsize = c->engine->Opts().textsize;
    }
  }
  if (!still_held) {
    oc::ReleaseHold(c, bd.get());
    Client(reports, Msg::OutOfSequence, routine, "The connection was closed while blk_init waited for it.");
    return CS_FAIL;
  }
  try {
    const cat::TableInfo* table_info;
    if (direction == CS_BLK_IN) {
      bd->in = std::make_unique<ex::BulkInsert>(*session, name, in_transaction);
      table_info = &bd->in->Table();
    } else {
      // A bulk copy moves every value whole: the text size limits what
      // a query returns, not what a copy carries.
      bd->out = std::make_unique<ex::BulkRead>(*session, name, INT_MAX);
      table_info = &bd->out->Table();
    }
    for (const cat::ColumnInfo& column : table_info->columns) {
      bd->columns.push_back(ex::DescribeColumn(column));
      // Text and image columns are described with the connection's text
      // size, as a result column is; their values still go whole (on a
      // copy out through blk_textxfer).
      ex::ColumnDesc& described = bd->columns.back();
      if (described.datatype == CS_TEXT_TYPE || described.datatype == CS_IMAGE_TYPE)
        described.maxLength = textsize;
    }
  } catch (const ex::BulkError& e) {
    reports.Server(e.Message());
    End(bd);
    return CS_FAIL;
  } catch (const std::exception& e) {
    Client(reports, Msg::ConnectFailed, routine, std::string("The server failed: ") + e.what());
    End(bd);
    return CS_FAIL;
  }
  bd->binds.assign(bd->columns.size(), oc_bind{});
  bd->paths.assign(bd->columns.size(), InPath::General);
  bd->by_pieces.assign(bd->columns.size(), false);
  bd->row.assign(bd->columns.size(), cat::Value());
  bd->direction = direction;
  bd->generation = generation;
  bd->rows = 0;
  return CS_SUCCEED;
}

CS_RETCODE Describe(const Desc& bd, CS_INT colnum, CS_DATAFMT* fmt, Reports& reports) {
  const char* routine = "blk_describe";
  if (!Running(bd, routine, reports)) return CS_FAIL;
  if (fmt == nullptr) {
    Client(reports, Msg::NullParameter, routine, oc::NullParameterText("datafmt"));
    return CS_FAIL;
  }
  if (colnum < 1 || colnum > static_cast<CS_INT>(bd->columns.size())) {
    Client(reports, Msg::IllegalValue, routine, oc::IllegalValueText(colnum, "colnum"));
    return CS_FAIL;
  }
  oc::DescribeColumn(bd->columns[static_cast<size_t>(colnum - 1)], fmt);
  return CS_SUCCEED;
}

bool IsCharacter(CS_INT t) {
  return t == CS_CHAR_TYPE || t == CS_LONGCHAR_TYPE || t == CS_TEXT_TYPE;
}

// The straight read of a copy in for a bind of `host` values into a column
// of datatype `column`, General when the value must be converted.
InPath PathFor(CS_INT host, CS_INT column) {
  if (IsCharacter(host))
    return IsCharacter(column) || column == CS_VARCHAR_TYPE ? InPath::Text : InPath::General;
  if (host != column) return InPath::General;
  switch (host) {
    case CS_TINYINT_TYPE: return InPath::TinyInt;
    case CS_SMALLINT_TYPE: return InPath::SmallInt;
    case CS_INT_TYPE: return InPath::Int;
    case CS_REAL_TYPE: return InPath::Real;
    case CS_FLOAT_TYPE: return InPath::Float;
    case CS_DATETIME_TYPE: return InPath::DateTime;
    default: return InPath::General;
  }
}

CS_RETCODE Bind(const Desc& bd, CS_INT colnum, CS_DATAFMT* fmt, CS_VOID* buf, CS_INT* datalen,
                CS_SMALLINT* indicator, Reports& reports) {
  const char* routine = "blk_bind";
  if (!Running(bd, routine, reports)) return CS_FAIL;
  if (colnum < 1 || colnum > static_cast<CS_INT>(bd->columns.size())) {
    Client(reports, Msg::IllegalValue, routine, oc::IllegalValueText(colnum, "colnum"));
    return CS_FAIL;
  }
  oc_bind& bind = bd->binds[static_cast<size_t>(colnum - 1)];
  if (fmt == nullptr) {
    Client(reports, Msg::NullParameter, routine, oc::NullParameterText("datafmt"));
    return CS_FAIL;
  }
  const size_t column = static_cast<size_t>(colnum - 1);
  if (buf == nullptr) {
    const CS_INT type = bd->columns[column].datatype;
    if (bd->direction != CS_BLK_OUT || (type != CS_TEXT_TYPE && type != CS_IMAGE_TYPE)) {
      Client(reports, Msg::IllegalValue, routine,
             bd->direction != CS_BLK_OUT
                 ? "A copy in reads every value from a bound buffer; bind one."
                 : "Only text and image columns are read in pieces (blk_textxfer); bind a buffer.");
      return CS_FAIL;
    }
  }
  if (fmt->datatype < CS_CHAR_TYPE || fmt->datatype > CS_BOUNDARY_TYPE) {
    Client(reports, Msg::IllegalValue, routine, oc::IllegalValueText(fmt->datatype, "datafmt->datatype"));
    return CS_FAIL;
  }
  if (fmt->count > 1) {
    Client(reports, Msg::IllegalValue, routine,
           oc::IllegalValueText(fmt->count, "datafmt->count") + " Rows are moved one at a time.");
    return CS_FAIL;
  }
  bind.bound = true;
  bind.fmt = *fmt;
  bind.buffer = buf;
  bind.copied = datalen;
  bind.indicator = indicator;
  if (bd->direction == CS_BLK_OUT) bd->by_pieces[column] = buf == nullptr;
  if (bd->direction == CS_BLK_IN) bd->paths[column] = PathFor(fmt->datatype, bd->columns[column].datatype);
  return CS_SUCCEED;
}

// The length of a bound value of a copy in: its length variable, cut at a
// zero byte for character data.
CS_INT InLength(const oc_bind& b) {
  CS_INT len = b.copied ? *b.copied : CS_UNUSED;
  if (!IsCharacter(b.fmt.datatype)) return len;
  if (len == CS_UNUSED || len < 0) len = std::max<CS_INT>(b.fmt.maxlength, 0);
  const void* zero = std::memchr(b.buffer, '\0', static_cast<size_t>(len));
  return zero ? static_cast<CS_INT>(static_cast<const char*>(zero) - static_cast<const char*>(b.buffer))
              : len;
}

// A fixed-length value of a straight read, refused as ValueFromClient
// refuses it: a length given that is shorter than the type.
template <typename T>
bool ReadFixedIn(const oc_bind& b, CS_INT len, T& out) {
  if (len != CS_UNUSED && len >= 0 && static_cast<size_t>(len) < sizeof(T)) return false;
  std::memcpy(&out, b.buffer, sizeof(T));
  return true;
}

// A whole or approximate number of C type T, as the row keeps it.
template <typename T>
bool ReadNumberIn(const oc_bind& b, CS_INT len, cat::Value& v) {
  T x;
  if (!ReadFixedIn(b, len, x)) return false;
  if constexpr (std::is_floating_point_v<T>) {
    v.kind = cat::Value::Kind::Float;
    v.f = x;
  } else {
    v.kind = cat::Value::Kind::Int;
    v.i = x;
  }
  return true;
}

// Reads a bound value straight into `v` along `path`; false when the path
// is General or the value is not one the straight read takes.
bool ReadStraight(InPath path, const oc_bind& b, CS_INT len, cat::Value& v) {
  switch (path) {
    case InPath::General: return false;
    case InPath::Text:
      // The row's text keeps its room from row to row.
      v.kind = cat::Value::Kind::Text;
      v.s.assign(static_cast<const char*>(b.buffer), static_cast<size_t>(len));
      return true;
    case InPath::TinyInt: return ReadNumberIn<CS_TINYINT>(b, len, v);
    case InPath::SmallInt: return ReadNumberIn<CS_SMALLINT>(b, len, v);
    case InPath::Int: return ReadNumberIn<CS_INT>(b, len, v);
    case InPath::Real: return ReadNumberIn<CS_REAL>(b, len, v);
    case InPath::Float: return ReadNumberIn<CS_FLOAT>(b, len, v);
    case InPath::DateTime: {
      CS_DATETIME x;
      if (!ReadFixedIn(b, len, x) || x.dttime < 0 || x.dttime >= 300 * 86400) return false;
      v.kind = cat::Value::Kind::DateTime;
      v.days = x.dtdays;
      v.ticks = x.dttime;
      return true;
    }
  }
  return false;
}

CS_RETCODE SendRow(const Desc& bd, Reports& reports) {
  const char* routine = "blk_rowxfer";
  const cat::TableInfo& table = bd->in->Table();
  for (size_t i = 0; i < bd->columns.size(); ++i) {
    const oc_bind& b = bd->binds[i];
    const ex::ColumnDesc& col = bd->columns[i];
    cat::Value& v = bd->row[i];
    if (!b.bound || col.identity || col.timestamp || (b.indicator != nullptr && *b.indicator == -1)) {
      v.kind = cat::Value::Kind::Null;
      continue;
    }
    const CS_INT len = InLength(b);
    if (ReadStraight(bd->paths[i], b, len, v)) continue;
    oc::ClientValue value;
    if (!oc::ValueFromClient(b.fmt, b.buffer, len, false, col.datatype, &table.columns[i].type, value)) {
      Client(reports, value.msg, routine, "Column " + std::to_string(i + 1) + ": " + value.detail);
      return CS_FAIL;
    }
    v = std::move(value.value.value);
  }
  try {
    if (auto fault = bd->in->Insert(bd->row)) {
      reports.Server(*fault);
      return CS_FAIL;
    }
  } catch (const ex::BulkError& e) {
    reports.Server(e.Message());
    return CS_FAIL;
  }
  ++bd->rows;
  return CS_SUCCEED;
}

CS_RETCODE ReadRow(const Desc& bd, Reports& reports) {
  const char* routine = "blk_rowxfer";
  bd->piece_column = std::string::npos;
  bd->piece_offset = 0;
  try {
    if (!bd->out->Next()) return CS_END_DATA;
  } catch (const ex::BulkError& e) {
    reports.Server(e.Message());
    return CS_FAIL;
  }
  const std::vector<cat::Value>& row = bd->out->Row();
  bool all = true;
  bool pieces = false;
  for (size_t i = 0; i < bd->binds.size(); ++i) {
    oc_bind& b = bd->binds[i];
    if (!b.bound) continue;
    if (bd->by_pieces[i]) {
      // Only its length and NULL-ness now; blk_textxfer hands the value out.
      const bool null = row[i].IsNull();
      if (b.copied) *b.copied = null ? 0 : static_cast<CS_INT>(std::min<size_t>(row[i].s.size(), INT_MAX));
      if (b.indicator) *b.indicator = null ? -1 : 0;
      if (!pieces) bd->piece_column = i;
      pieces = true;
      continue;
    }
    if (!oc::PutColumnValue(bd->columns[i], row[i], b, static_cast<CS_INT>(i + 1), routine, reports,
                            Layer::BlkApi))
      all = false;
  }
  ++bd->rows;
  if (!all) return CS_ROW_FAIL;
  return pieces ? CS_BLK_HAS_TEXT : CS_SUCCEED;
}

// The next at most `buflen` bytes of the waiting column's value; its last
// bytes move on to the next column bound in pieces.
CS_RETCODE TextXfer(const Desc& bd, CS_BYTE* buffer, CS_INT buflen, CS_INT* outlen, Reports& reports) {
  const char* routine = "blk_textxfer";
  if (!Running(bd, routine, reports)) return CS_FAIL;
  if (bd->direction != CS_BLK_OUT) {
    Client(reports, Msg::OutOfSequence, routine, "A copy in reads every value from a bound buffer.");
    return CS_FAIL;
  }
  if (buflen < 0 || (buffer == nullptr && buflen > 0)) {
    Client(reports, buflen < 0 ? Msg::IllegalValue : Msg::NullParameter, routine,
           buflen < 0 ? oc::IllegalValueText(buflen, "buflen") : oc::NullParameterText("buffer"));
    return CS_FAIL;
  }
  if (bd->piece_column == std::string::npos || !bd->out) {
    Client(reports, Msg::OutOfSequence, routine, "No text or image value is waiting; call blk_rowxfer first.");
    return CS_FAIL;
  }
  const cat::Value& value = bd->out->Row()[bd->piece_column];
  const std::string_view bytes = value.IsNull() ? std::string_view() : std::string_view(value.s);
  const size_t n = std::min(bytes.size() - bd->piece_offset, static_cast<size_t>(buflen));
  if (n > 0) std::memcpy(buffer, bytes.data() + bd->piece_offset, n);
  if (outlen) *outlen = static_cast<CS_INT>(n);
  bd->piece_offset += n;
  if (bd->piece_offset < bytes.size()) return CS_SUCCEED;
  bd->piece_offset = 0;
  size_t next = bd->piece_column + 1;
  while (next < bd->by_pieces.size() && !(bd->by_pieces[next] && bd->binds[next].bound)) ++next;
  bd->piece_column = next < bd->by_pieces.size() ? next : std::string::npos;
  return CS_END_DATA;
}

CS_RETCODE RowXfer(const Desc& bd, Reports& reports) {
  if (!Running(bd, "blk_rowxfer", reports)) return CS_FAIL;
  return bd->direction == CS_BLK_IN ? SendRow(bd, reports) : ReadRow(bd, reports);
}

CS_RETCODE Done(const Desc& bd, CS_INT type, CS_INT* outrow, Reports& reports) {
  const char* routine = "blk_done";
  if (type != CS_BLK_BATCH && type != CS_BLK_ALL && type != CS_BLK_CANCEL) {
    Client(reports, Msg::IllegalValue, routine, oc::IllegalValueText(type, "type"));
    return CS_FAIL;
  }
  if (bd->lost) {
    bd->lost = false;
    ReportLost(routine, reports);
    return CS_FAIL;
  }
  if (bd->direction == 0) return CS_SUCCEED;  // nothing left to end
  if (!Running(bd, routine, reports)) return CS_FAIL;
  long rows = bd->rows;
  try {
    if (bd->in && type == CS_BLK_CANCEL) {
      bd->in->Rollback();
      rows = 0;
    } else if (bd->in) {
      rows = bd->in->Commit();
    }
  } catch (const ex::BulkError& e) {
    reports.Server(e.Message());
    if (type != CS_BLK_BATCH) End(bd);
    return CS_FAIL;
  }
  bd->rows = 0;
  if (outrow) *outrow = static_cast<CS_INT>(std::min<long>(rows, INT_MAX));
  if (type != CS_BLK_BATCH) End(bd);
  return CS_SUCCEED;
}

// Runs `body` on the live descriptor behind `handle` under its lock, then
// delivers its messages and traces the call.
template <typename Body>
CS_RETCODE WithDescriptor(CS_BLKDESC* handle, std::string_view routine, const std::string& args,
                          Body body) {
  Desc bd = Descriptors().Find(handle);
  if (!bd) return CS_FAIL;
  Reports reports(bd->connection);
  CS_RETCODE result;
  {
    std::unique_lock lock(bd->mutex);
    if constexpr (std::is_invocable_v<Body, const Desc&, Reports&, std::unique_lock<std::mutex>&>)
      result = body(bd, reports, lock);
    else
      result = body(bd, reports);
  }
  reports.Deliver();
  Trace(bd, routine, args, result);
  return result;
}

}  // namespace

namespace oc::bulk {

CS_RETCODE Alloc(CS_CONNECTION* connection, CS_INT version, CS_BLKDESC** blkdesc) {
  auto c = AcquireConnection(connection);
  if (!c) return CS_FAIL;
  Reports reports(c);
  CS_RETCODE result = CS_FAIL;
  bool open, busy;
  {
    std::lock_guard lock(c->mutex);
    open = c->open;
    busy = c->busy;
  }
  if (blkdesc == nullptr) {
    Client(reports, Msg::NullParameter, "blk_alloc", NullParameterText("blkdesc"));
  } else if (version != BLK_VERSION_100) {
    Client(reports, Msg::IllegalValue, "blk_alloc", IllegalValueText(version, "version"));
  } else if (!open) {
    Client(reports, Msg::OutOfSequence, "blk_alloc", "The connection is not open.");
  } else if (busy) {
    Client(reports, Msg::ResultsPending, "blk_alloc",
           "A command on this connection has results pending; fetch or cancel them first.");
  } else {
    *blkdesc = Descriptors().Add(std::make_shared<oc_blkdesc>(connection, c));
    result = CS_SUCCEED;
  }
  reports.Deliver();
  TraceCall(c->context, c, "blk_alloc", HandleText(connection) + ", " + ConstantText(version), result);
  return result;
}

CS_RETCODE Drop(CS_BLKDESC* handle) {
  const CS_RETCODE result = WithDescriptor(handle, "blk_drop", "", [](const Desc& bd, Reports&) {
    // The open batch is rolled back; a copy whose connection is closing
    // still has its session (Running).
    if (bd->direction != 0) End(bd);
    bd->dropped = true;
    return CS_SUCCEED;
  });
  if (result == CS_SUCCEED) Descriptors().Remove(handle);
  return result;
}

CS_RETCODE Init(CS_BLKDESC* handle, CS_INT direction, const CS_CHAR* table, CS_INT len) {
  return WithDescriptor(handle, "blk_init", ConstantText(direction) + ", " + QuotedText(table, len),
                        [&](const Desc& bd, Reports& reports, std::unique_lock<std::mutex>& lock) {
                          return ::Init(bd, direction, table, len, lock, reports);
                        });
}

CS_RETCODE Describe(CS_BLKDESC* handle, CS_INT colnum, CS_DATAFMT* fmt) {
  return WithDescriptor(handle, "blk_describe", std::to_string(colnum),
                        [&](const Desc& bd, Reports& reports) {
                          return ::Describe(bd, colnum, fmt, reports);
                        });
}

CS_RETCODE Bind(CS_BLKDESC* handle, CS_INT colnum, CS_DATAFMT* fmt, CS_VOID* buf, CS_INT* datalen,
                CS_SMALLINT* indicator) {
  return WithDescriptor(handle, "blk_bind",
                        std::to_string(colnum) + ", " + (fmt ? ConstantText(fmt->datatype) : "NULL"),
                        [&](const Desc& bd, Reports& reports) {
                          return ::Bind(bd, colnum, fmt, buf, datalen, indicator, reports);
                        });
}

CS_RETCODE RowXfer(CS_BLKDESC* handle) {
  Desc bd = Descriptors().Find(handle);
  if (!bd) return CS_FAIL;
  Reports reports(bd->connection);
  CS_RETCODE result;
  {
    std::lock_guard lock(bd->mutex);
    result = ::RowXfer(bd, reports);
  }
  reports.Deliver();
  // Called once a row: the trace line is built only when one is wanted.
  if (TraceWanted(bd->connection->context, bd->connection)) Trace(bd, "blk_rowxfer", "", result);
  return result;
}

CS_RETCODE TextXfer(CS_BLKDESC* handle, CS_BYTE* buffer, CS_INT buflen, CS_INT* outlen) {
  Desc bd = Descriptors().Find(handle);
  if (!bd) return CS_FAIL;
  Reports reports(bd->connection);
  CS_RETCODE result;
  {
    std::lock_guard lock(bd->mutex);
    result = ::TextXfer(bd, buffer, buflen, outlen, reports);
  }
  reports.Deliver();
  if (TraceWanted(bd->connection->context, bd->connection))
    Trace(bd, "blk_textxfer", std::to_string(buflen), result);
  return result;
}

CS_RETCODE Done(CS_BLKDESC* handle, CS_INT type, CS_INT* outrow) {
  return WithDescriptor(handle, "blk_done", ConstantText(type), [&](const Desc& bd, Reports& reports) {
    return ::Done(bd, type, outrow, reports);
  });
}

void CancelOnConnection(CS_CONNECTION* connection) {
  for (const Desc& bd : Descriptors().Select(
           [connection](const oc_blkdesc& d) { return d.connection_handle == connection; })) {
    std::lock_guard lock(bd->mutex);
    if (bd->direction != 0) End(bd);
  }
}

void EndCopiesOf(const oc_connection* connection) {
  for (const Desc& bd : Descriptors().Select(
           [connection](const oc_blkdesc& d) { return d.connection.get() == connection; })) {
    std::lock_guard lock(bd->mutex);
    if (bd->direction == 0) continue;
    End(bd);
    bd->lost = true;
  }
}

}  // namespace oc::bulk
