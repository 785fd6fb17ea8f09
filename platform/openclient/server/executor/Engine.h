// The embedded server's engine: runs T-SQL batches of one client connection
// on its storage session and hands the results out in the client library's
// result model, one at a time, as the caller pulls them.
//
//   Connection conn(server, session, "sa");
//   auto batch = conn.Execute("insert t values (1) select * from t");
//   for (Result r; (r = batch->Next()) != Result::End;) {
//     if (r == Result::Row) while (batch->Fetch()) use(batch->Row());
//     if (r == Result::Message) show(batch->Message());
//     if (r == Result::CmdDone) count = batch->RowCount();
//   }
//
// Per statement: a Row result (Columns(), then Fetch() row by row, read
// straight from sqlite3_step) or CmdSucceed / CmdFail, then CmdDone with
// the statement's row count (-1 where none applies, and always under
// `set nocount on`). A SELECT with COMPUTE clauses gives a Compute result
// after each group of a clause's BY columns and, for every clause, after
// the last row (Compute.h); the rows of the next group come as a new Row
// result with the same columns, and CmdDone counts the rows of all. Control-of-flow statements (IF, WHILE, BEGIN...END,
// RETURN, BREAK, CONTINUE), DECLARE, SET @v, PRINT and RAISERROR give no
// result of their own, only their messages; a batch that gives no CmdDone
// of its own (`if 1=0 select 1`, `declare @x int`) ends with CmdSucceed and
// CmdDone (-1), as every batch ends with a done. A server message comes as a
// Message result just where it arose. A syntax error fails the whole batch
// before anything runs; an unknown object or column fails its statement and
// ends the batch; other errors fail their statement and the batch goes on.
//
// EXEC of a procedure gives the Row and CmdDone of each select in its body
// (its other statements give nothing of their own), then a Status result
// (ReturnStatus(): the value of its RETURN, 0 when it ended without one,
// -6 when one of its statements failed), then, when the call passed
// parameters with OUTPUT, a Params result (Columns() names them "@p" in
// declaration order, Row() holds their values; nothing to Fetch), then
// CmdSucceed and CmdDone with the count of its last change after its last
// select (-1 when none). A procedure that does not exist gives CmdFail and
// CmdDone and ends the batch. Messages from inside a procedure carry its
// name and lines within its text.
//
// A trigger (CREATE TRIGGER name ON table FOR INSERT, UPDATE, DELETE AS
// ...) runs after each insert, update or delete of its table, inside that
// statement, with the statement's rows readable as `inserted` and
// `deleted`; its messages carry its name. A failed statement, a RAISERROR
// above severity 10 or a division by zero in its body fails the firing
// statement, whose changes are undone, and the batch goes on; ROLLBACK
// TRANSACTION in it undoes the client's transaction too and ends the batch
// (3609). A trigger's SELECT may assign variables but not return rows. A
// trigger is not fired again by its own body's changes. A default bound
// with sp_bindefault gives the value of its column when an insert leaves
// the column out; a rule bound with sp_bindrule fails an insert or update
// whose new value breaks it (513).
//
// Options (`set` in a batch, or Opts() between batches): under `noexec` a
// statement is bound, so unknown names still fail, but nothing runs and it
// gives no result; under `parseonly` only the batch's syntax is checked. The
// `set` of those two options itself always runs. Under `chained` a select,
// insert, update, delete or truncate outside a transaction begins one
// (@@trancount 1) that lasts until COMMIT or ROLLBACK. Every transaction
// holds its database's write lock from its first statement to its end, so
// its reads are serializable at each isolation level; the level is kept for
// @@isolation. With `arithabort` off an overflow or division by zero gives
// NULL and, once per statement, the error's own message at severity 10;
// with `arithignore` on it gives NULL without a message. Under
// `string_rtruncation` (and `truncignore` off) an insert or update of a
// character or binary value longer than its column fails with 8152. The
// `showplan` and `statistics io` / `statistics time` options add
// informational messages (number 0, severity 10) to each select, insert,
// update and delete: "QUERY PLAN FOR STATEMENT n (at line l).", then the
// type of query and SQLite's plan; "Table scan steps: f, sorts: s, rows
// changed: c."; "Execution time: n ms.".
//
// One batch runs at a time on a connection; Execute ends an unfinished one.
// A Connection and its batches are used by one thread at a time. A batch
// that outlives its connection gives End and no rows.
//
// Relies on the storage session, the parser, the binder and SQLite.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

#include "catalog/Types.h"
#include "storage/Storage.h"

namespace server::executor {

using catalog::Value;

// One column of a row result, in the client library's terms.
struct ColumnDesc {
  String name;
  int datatype = 0;    // the client library's datatype code, 0 to 24
  int maxLength = 0;   // bytes
  int precision = 0;
  int scale = 0;
  bool nullable = true;
  bool identity = false;
  bool timestamp = false;
  int usertype = 0;
};

struct ServerMessage {
  int number = 0;
  int severity = 0;
  int state = 1;
  int line = 0;        // within the batch, 1-based
  String procedure;    // empty outside procedures
  String text;
};

// The connection's options, as `set` and the client library's options give them.
struct Options {
  int rowcount = 0;          // 0: no limit
  int textsize = 32768;      // longest text or image value handed out
  bool nocount = false;
  bool quotedIdentifier = false;
  bool fmtonly = false;
  bool ansinull = false;
  bool noexec = false;             // statements are compiled (names checked), not run
  bool parseonly = false;          // batches are only parsed
  bool chained = false;            // a data statement outside a transaction begins one
  int isolation = 1;               // 0 to 3, as @@isolation gives it
  bool arithabort = true;          // an overflow or a division by zero aborts its statement
  bool arithignore = false;        // ... gives NULL without a message
  bool stringRtruncation = false;  // a string too long for its column fails the insert or update
  bool truncignore = false;        // ... is cut silently even under string_rtruncation
  bool showplan = false;           // each data statement's plan as informational messages
  bool statisticsIo = false;       // each data statement's scan, sort and change counts
  bool statisticsTime = false;     // each data statement's elapsed time
};

enum class Result { Message, Row, Compute, CmdSucceed, CmdFail, CmdDone, Status, Params, End };

// A value for a `?` of a batch: its type and its value in the form Row()
// hands values out (money in 1/10000 units, date-time as days and ticks,
// numeric as text).
struct Parameter {
  catalog::TypeInfo type;
  Value value;
};

class Batch;

class Connection {
 public:
  // `session` must outlive the connection; `login` is the client's login
  // name, `spid` the number @@spid gives.
  Connection(std::shared_ptr<storage::Server> server, storage::Session& session, String login, int spid = 1,
             String serverName = "EMBEDDED");
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs a batch; `parameters` give the values of its `?` in order. When
  // `stop` is given, raising it (from any thread, or a signal handler)
  // stops the batch as Interrupt() does; it must outlive the batch.
  std::unique_ptr<Batch> Execute(std::string_view text, const std::vector<Parameter>& parameters = {},
                                 const std::atomic<bool>* stop = nullptr);
  // Stops the running batch as soon as it can; the only call that may come
  // from another thread. The batch then ends as if cancelled.
  void Interrupt();

  Options& Opts();
  const Options& Opts() const;
  int TranCount() const;
  String CurrentDatabase() const;
  storage::Session& Session();

  struct Impl;

 private:
  std::shared_ptr<Impl> FImpl;  // shared with its batches, which may outlive it
  friend class Batch;
};

class Batch {
 public:
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // The next result; End when the batch is over (and for ever after).
  // Rows of a Row result not yet fetched are read and counted first.
  Result Next();
  // After Message.
  const ServerMessage& Message() const;
  // After Row (and Params): the result's columns.
  const std::vector<ColumnDesc>& Columns() const;
  // After Row: reads the next row; false at its end or on a failure, whose
  // message the next Next() gives.
  bool Fetch();
  // The current row, valid until the next Fetch; after Params, the output
  // parameters' values, valid until the next Next.
  const std::vector<Value>& Row() const;
  // After Status: the procedure's return status.
  int ReturnStatus() const;
  // After Compute: the aggregates of a COMPUTE clause (named after their
  // function, "sum") and their one row, valid until the next Next.
  const std::vector<ColumnDesc>& ComputeColumns() const;
  const std::vector<Value>& ComputeRow() const;
  // After CmdDone (and CmdSucceed or CmdFail): the row count, or -1.
  long RowCount() const;
  // Drops the rest of the batch: the statement running stops, nothing more
  // runs, and Next() gives End.
  void Cancel();

  struct Impl;

 private:
  explicit Batch(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> FImpl;
  friend class Connection;
};

}  // namespace server::executor
