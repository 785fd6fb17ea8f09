// The private structures of a command's work: what ct_command, ct_cursor
// and ct_dynamic build up before ct_send (a language text, or a list of
// cursor and dynamic-statement requests with their ct_param values), the
// steps of results that ct_send lines up for ct_results, the cursor a
// command owns, and the binds of the current row result. Shared by the
// command layer's units (CtResults.cpp: sending, results, binds, fetches;
// CtCommand.cpp: cursors, dynamic statements, parameters, command
// properties) and the bulk copy of CtBulk.cpp.
//
// A cursor runs its text on an engine connection and storage session of
// its own, opened on the same server, login and current database as its
// connection's, inside a read transaction begun at its open: every SELECT
// of its text reads the rows as they stood when it opened (SQLite's WAL
// snapshot), whatever its connection writes, commits or rolls back
// meanwhile. Each SELECT of the text is one CS_CURSOR_RESULT of its own,
// with its own columns, read in exchanges and ended by its CS_CMD_DONE. It
// holds its client connection only while it exchanges rows (CS_CURSOR_ROWS
// at a time), so other commands run between its fetches. What it does not
// see: the connection's own `#` tables (temporary tables live in the
// connection's SQLite connection) and writes its connection has not yet
// committed when the cursor opens. The components open cursors over
// ordinary tables and catalogue queries, outside a transaction of their
// own, so neither limit touches them.
//
// Relies on CtConnectionInt.h, the engine (executor/Engine.h) and the
// storage session (storage/Storage.h).
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CtConnectionInt.h"
#include "executor/Engine.h"
#include "storage/Storage.h"

// A variable bound to a column with ct_bind.
struct oc_bind {
  bool bound = false;
  CS_DATAFMT fmt{};
  CS_VOID* buffer = nullptr;
  CS_INT* copied = nullptr;
  CS_SMALLINT* indicator = nullptr;
  // ct_bind's copied length counts the zero byte of CS_FMT_NULLTERM;
  // blk_bind's length of a copy out counts the value's bytes only.
  bool counts_terminator = false;
};

// One ct_cursor or ct_dynamic request, run by ct_send in the order given.
struct oc_request {
  CS_INT type = 0;       // CS_CURSOR_... of ct_cursor, CS_PREPARE, CS_EXECUTE, CS_DEALLOC
  bool dynamic = false;  // a ct_dynamic request (CS_CURSOR_DECLARE among them)
  std::string name;      // cursor name, or the statement identifier
  std::string text;      // cursor text, statement text, or (dynamic declare) cursor name
  CS_INT option = CS_UNUSED;
  // Values of its `?` (CS_INPUTVALUE), in ct_param order; output
  // parameters (CS_RETURN) are counted but give no value yet.
  std::vector<server::executor::Parameter> params;
  int outputs = 0;
};

// What a cursor's text said after the rows of its current result, in
// order, up to the rows of its next SELECT or the end of the text.
struct oc_cursor_event {
  enum class Kind {
    Message,  // a server message
    Fail,     // CS_CMD_FAIL of a statement
    Done,     // CS_CMD_DONE of a statement
    Rows,     // the next SELECT's rows: a new CS_CURSOR_RESULT
  };
  Kind kind = Kind::Message;
  server::executor::ServerMessage message;
  // Fail and Done of the current result's own statement count the rows
  // handed out of it; those of a later failed statement, the server's count.
  bool own = false;
  long count = -1;
  std::vector<server::executor::ColumnDesc> columns;  // Rows
  int statement = 0;                                   // Rows: its place in the text, from 1
};

// The cursor of a command, from its declare to its deallocation.
struct oc_cursor {
  enum class State { Declared, Open, Closed };
  State state = State::Declared;
  std::string name;
  std::string text;
  CS_INT id = 0;            // CS_CUR_ID: unique within the process
  bool updatable = false;   // CS_FOR_UPDATE
  CS_INT rows = 1;          // CS_CURSOR_ROWS
  bool rows_set = false;
  std::vector<server::executor::Parameter> params;  // given with the declare

  // While open. Members end in reverse order: the text's batch, the
  // engine, then the session they run on.
  std::unique_ptr<server::storage::Session> session;
  std::unique_ptr<server::executor::Connection> engine;
  std::unique_ptr<server::executor::Batch> batch;
  // The statements of the text, and which of them gives the current
  // result (from 1): only the first SELECT's rows could ever be updated
  // through the cursor, and only the last one's are kept when ct_results
  // moves on before their end.
  int statements = 1;
  int statement = 1;
  std::vector<server::executor::ColumnDesc> columns;
  // The rows of the last exchange; slots are reused from one exchange to
  // the next, so memory stays flat however many rows the cursor reads.
  std::vector<std::vector<server::catalog::Value>> buffer;
  size_t buffered = 0;     // rows of `buffer` the last exchange filled
  size_t next = 0;         // the next of them to hand out
  bool rows_ended = false; // the current SELECT has no row left
  // Its connection closed while it was open: its rows are gone, and the
  // program hears so (a fetch and the next ct_results fail) rather than
  // taking it for the end of the rows. Cleared by a new open.
  bool lost = false;
  // Once the current SELECT's last row is in, the text has been run on to
  // the next SELECT's rows (or its end, when the batch, engine and session
  // are let go; the cursor stays open for the program): what it said on
  // the way waits here for ct_results.
  std::deque<oc_cursor_event> after;
  long delivered = 0;      // rows handed out of the current result

  CS_INT Status() const;
  // The rows of a later SELECT are read only, whatever the declare said.
  bool Updatable() const { return updatable && statement == 1; }
  bool LastStatement() const { return statement >= statements; }
  // Ends the open text and lets go of its session.
  void Shut();
  // The next SELECT's rows become the current result (`rows` is its event).
  void StartResult(const oc_cursor_event& rows);
};

// One step of the results ct_send lined up, taken by ct_results in order.
struct oc_step {
  enum class Kind {
    Message,  // a server message, delivered as ct_results passes it
    Result,   // a result type (CS_CMD_SUCCEED, CS_CMD_FAIL, CS_CMD_DONE) with its count
    Batch,    // the results of the engine batch in `oc_results::batch`
    Cursor,   // the command's cursor rows: CS_CURSOR_RESULT, then its done
  };
  explicit oc_step(Kind k = Kind::Result) : kind(k) {}
  Kind kind;
  server::executor::ServerMessage message;
  CS_INT type = 0;
  long count = -1;
  bool started = false;  // Cursor: CS_CURSOR_RESULT has been given
};

struct oc_results {
  // ct_command: the text being built; `initiated` until ct_send.
  bool initiated = false;
  bool more = false;  // the last piece came with CS_MORE
  std::string text;
  // ct_cursor / ct_dynamic: the requests to send, instead of `text`.
  std::vector<oc_request> requests;

  // From ct_send until the results end or are cancelled.
  bool active = false;
  bool started = false;  // ct_results has been called
  std::deque<oc_step> steps;
  std::unique_ptr<server::executor::Batch> batch;
  CS_INT cmd_number = 0;
  bool done_seen = false;  // a CS_CMD_DONE came; the next result counts up
  CS_INT current = 0;      // the result type ct_results gave last, 0 none
  long row_count = -1;

  // The current row result (CS_ROW_RESULT from `batch`, CS_CURSOR_RESULT
  // from `cursor`, CS_STATUS_RESULT and CS_PARAM_RESULT from `single_row`).
  std::vector<server::executor::ColumnDesc> columns;
  std::vector<oc_bind> binds;
  bool rows_over = false;
  bool have_row = false;
  // ct_get_data: the column read (1-based, 0 none) and how far.
  int data_item = 0;
  size_t data_offset = 0;
  std::string data_bytes;

  // The one row of a CS_STATUS_RESULT or CS_PARAM_RESULT, and whether
  // ct_fetch has handed it out.
  std::vector<server::catalog::Value> single_row;
  bool single_read = false;

  // The command's cursor; it outlives the results that opened it.
  std::unique_ptr<oc_cursor> cursor;
  // ct_results moved on from the cursor's rows before their end: the
  // cursor stays where it is, and once the results have ended its rows
  // are read on with the same columns and binds (`cursor_kept`), until the
  // command sends again or is cancelled.
  bool keep_cursor_rows = false;
  bool cursor_kept = false;
  // ct_fetch answered CS_CANCELED: the results are gone, and the next
  // ct_results answers CS_CANCELED too, so a results loop ends there.
  bool canceled = false;
  std::vector<server::executor::ColumnDesc> kept_columns;
  std::vector<oc_bind> kept_binds;

  void EndRows() {
    columns.clear();
    binds.clear();
    rows_over = true;
    have_row = false;
    data_item = 0;
    data_offset = 0;
    data_bytes.clear();
  }
  void Reset() {
    EndRows();
    rows_over = false;
    active = false;
    started = false;
    steps.clear();
    batch.reset();
    current = 0;
    done_seen = false;
    keep_cursor_rows = false;
    cursor_kept = false;
    canceled = false;
    kept_columns.clear();
    kept_binds.clear();
  }
  void ClearRequest() {
    initiated = false;
    more = false;
    text.clear();
    requests.clear();
  }
};

namespace oc {

// A result or table column as the program's CS_DATAFMT describes it: the
// name cut on a character boundary to fit, type, lengths, status bits.
// Varchar and varbinary columns are described as CS_CHAR_TYPE and
// CS_BINARY_TYPE with their declared length; numeric and decimal ones
// with the length of a CS_NUMERIC.
void DescribeColumn(const server::executor::ColumnDesc& col, CS_DATAFMT* fmt);

// Messages a call meets while it holds the command's mutex, delivered in
// order once it has let go.
class Reports {
 public:
  // The connection is the caller's (a command's or descriptor's own), which
  // outlives the call: held by reference, it costs no count per call.
  explicit Reports(const std::shared_ptr<oc_connection>& connection) : connection_(connection) {}
  explicit Reports(std::shared_ptr<oc_connection>&&) = delete;
  ~Reports() { Deliver(); }
  Reports(const Reports&) = delete;
  Reports& operator=(const Reports&) = delete;

  void Client(Msg msg, std::string_view routine, std::string detail,
              Layer layer = Layer::ClientApi) {
    items_.push_back({true, msg, layer, std::string(routine), std::move(detail), {}});
  }
  void Server(const server::executor::ServerMessage& m) {
    items_.push_back({false, Msg::IllegalValue, Layer::ClientApi, {}, {},
                      ServerMessage{m.number, m.severity, m.state, m.line, m.text, m.procedure}});
  }
  void Deliver() {
    for (Item& item : items_) {
      if (item.client)
        ReportConnection(connection_, item.msg, item.routine, item.detail, item.layer);
      else
        QueueServerMessage(connection_, item.server);
    }
    items_.clear();
  }

 private:
  struct Item {
    bool client;
    Msg msg;
    Layer layer;
    std::string routine;
    std::string detail;
    ServerMessage server;
  };
  const std::shared_ptr<oc_connection>& connection_;
  std::vector<Item> items_;
};

// Taken: the command holds the connection now. Busy: another thread's
// command holds it (TryHold only). SameThread: a command of this thread does.
// Canceled: `stop` went up while the command waited.
enum class Hold { Taken, Busy, SameThread, TimedOut, Closed, Canceled };

// Takes the connection for `holder`, waiting for another thread's command
// up to the context's CS_TIMEOUT, or until `stop` (the holder's attention
// flag, when given) is raised.
Hold TakeConnection(const std::shared_ptr<oc_connection>& c, const void* holder,
                    const std::atomic<bool>* stop = nullptr);
// The client message of a hold that was not taken.
void ReportHold(Hold hold, std::string_view routine, Reports& reports,
                Layer layer = Layer::ClientApi);

// ct_send of a command whose requests came from ct_cursor and ct_dynamic:
// runs them in order and lines up their result steps. Called with the
// command's mutex held and the connection taken; false (and nothing
// lined up) only when the engine itself failed.
bool RunRequests(const std::shared_ptr<oc_command>& cmd, oc_results& r, Reports& reports);

// The next exchange of the cursor whose rows the command is reading,
// holding the connection meanwhile: up to CS_CURSOR_ROWS rows into its
// buffer (Fill), or the rest of the current SELECT's rows passed over so
// that the text goes on to its next result (Skip). `lock` holds the
// command's mutex; it is let go while the connection is waited for, so
// that the command can be cancelled meanwhile. The cursor once the
// exchange is done, or null (the message, naming `routine`, in `reports`)
// when the connection could not be had or the results ended during the
// wait.
enum class Exchange { Fill, Skip };
oc_cursor* CursorExchange(const std::shared_ptr<oc_command>& cmd,
                          std::unique_lock<std::mutex>& lock, Reports& reports,
                          Exchange exchange = Exchange::Fill, const char* routine = "ct_fetch");

// A value a client program hands over (ct_param, blk_bind) as the engine
// takes it: converted first to `target` when that is not CS_ILLEGAL_TYPE
// (-1, keep the program's type). Null for indicator -1. False with the
// message kind and detail when it does not convert.
struct ClientValue {
  server::executor::Parameter value;
  Msg msg = Msg::IllegalValue;
  std::string detail;
};
bool ValueFromClient(const CS_DATAFMT& fmt, const void* data, CS_INT datalen, bool null,
                     CS_INT target, const server::catalog::TypeInfo* column, ClientValue& out);

// Puts a value of column `col` into a bound variable as ct_fetch does;
// false when it was cut or did not convert (the message names `routine`).
bool PutColumnValue(const server::executor::ColumnDesc& col, const server::catalog::Value& v,
                    oc_bind& bind, CS_INT item, std::string_view routine, Reports& reports,
                    Layer layer = Layer::ClientApi);

}  // namespace oc
