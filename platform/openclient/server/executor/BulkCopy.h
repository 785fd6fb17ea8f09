// The server side of bulk copy: rows copied into one table through one
// prepared SQLite INSERT (BulkInsert), and a table's rows read out through
// one prepared SELECT (BulkRead), on a client connection's storage
// session, without the SQL parser per row.
//
//   BulkInsert in(session, "db..t", inTransaction);
//   for (row : rows) if (auto fault = in.Insert(row)) report(*fault);
//   in.Commit();                      // each batch; Rollback() abandons one
//
// Values come and go in the forms the engine hands out (Engine.h, Row()):
// in the column's declared type, money in 1/10000 units, date-time as days
// and ticks, numeric as text. Text, binaries and exact decimals pass the
// server's own conversion to their column (tsql_conv: lengths, padding,
// scale); whole numbers, floats, money and date-times, already exact, are
// checked for their kind and range and kept as they come. A value that
// does not fit, a NULL in a NOT NULL column and a duplicate key fail their
// row with the server's message and number, and the batch's earlier rows
// stay. Rows are
// committed in batches: a batch is a transaction of its own (a savepoint
// when the client's connection has one open), so a crash keeps every
// committed batch and nothing of the open one. Identity and timestamp
// columns take the values the server makes.
//
// Relies on the catalogue (Catalog.h, Types.h), the storage session, the
// SQL functions of Functions.h and SQLite.
#pragma once

#include <optional>
#include <vector>

#include "catalog/Catalog.h"
#include "executor/Engine.h"
#include "storage/Storage.h"

struct sqlite3_stmt;

namespace server::executor {

// A table the server does not know, or another failure before any row:
// the server's message.
class BulkError : public Exception {
 public:
  explicit BulkError(ServerMessage message) : Exception(message.text), FMessage(std::move(message)) {}
  const ServerMessage& Message() const { return FMessage; }

 private:
  ServerMessage FMessage;
};

// The table a bulk copy names (`t`, `owner.t`, `db..t`, `db.owner.t`, each
// part plain or delimited as `[a]]b]` or `"a.b"`,
// `#t`) on the session; BulkError 208 when there is none.
catalog::TableInfo FindBulkTable(storage::Session& session, const String& name);

// The client library's description of a column.
ColumnDesc DescribeColumn(const catalog::ColumnInfo& column);

class BulkInsert {
 public:
  // `inTransaction`: the client's connection has a transaction open, whose
  // savepoint each batch becomes.
  BulkInsert(storage::Session& session, const String& table, bool inTransaction);
  ~BulkInsert();
  BulkInsert(const BulkInsert&) = delete;
  BulkInsert& operator=(const BulkInsert&) = delete;

  const catalog::TableInfo& Table() const { return FTable; }
  // Adds one row, a value per column of Table() (identity and timestamp
  // columns' values are not used); the server's message when it fails.
  std::optional<ServerMessage> Insert(const std::vector<Value>& row);
  // Commits the rows since the last commit; the count of them.
  long Commit();
  // Abandons the rows since the last commit.
  void Rollback();
  // The session was closed under the copy: nothing more touches it, and
  // the statement is finalized so the closed connection can go.
  void Abandon();

 private:
  void Begin();
  storage::Session* FSession;
  catalog::TableInfo FTable;
  bool FInTransaction;
  sqlite3_stmt* FInsert = nullptr;
  std::vector<int> FColumns;  // the columns of Table() the INSERT takes, in order
  std::vector<bool> FDirect;  // per INSERT parameter: bound as it comes, no conversion
  std::vector<String> FScratch;  // per INSERT parameter: a made text, kept until the step
  bool FOpen = false;         // a batch's transaction is open
  long FPending = 0;
};

class BulkRead {
 public:
  BulkRead(storage::Session& session, const String& table, int textsize = 32768);
  ~BulkRead();
  BulkRead(const BulkRead&) = delete;
  BulkRead& operator=(const BulkRead&) = delete;

  const catalog::TableInfo& Table() const { return FTable; }
  // The next row, or false at the end; a failure throws BulkError.
  bool Next();
  const std::vector<Value>& Row() const { return FRow; }
  void Abandon();

 private:
  storage::Session* FSession;
  catalog::TableInfo FTable;
  sqlite3_stmt* FSelect = nullptr;
  int FTextSize;
  std::vector<Value> FRow;
};

}  // namespace server::executor
