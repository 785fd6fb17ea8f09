// Bulk copy on a storage session: one prepared INSERT or SELECT per copy.
// See BulkCopy.h.
#include "executor/BulkCopy.h"

#include <sqlite3.h>

#include <cassert>
#include <charconv>
#include <cstdlib>

#include "executor/EngineInt.h"
#include "executor/Functions.h"
#include "parser/Lexer.h"

namespace server::executor {

namespace tc = server::catalog;

namespace {

// The engine's number for a SQLite failure it has no server number for.
constexpr int kStatementFailed = 40001;

ServerMessage MakeMessage(int number, int severity, String text) {
  ServerMessage m;
  m.number = number;
  m.severity = severity;
  m.line = 1;
  m.text = std::move(text);
  return m;
}

ServerMessage NotFound(const String& name) {
  return MakeMessage(208, 16,
                     name + " not found. Specify owner.objectname or use sp_help to check whether the object "
                            "exists (sp_help may produce lots of output).");
}

// Throws on any failure. Extended result codes are cut to their primary code, so any BUSY or
// LOCKED variant becomes 12205 at severity 17. Everything else becomes 40001 with SQLite's own
// text.
void Exec(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return;
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
    throw BulkError(MakeMessage(12205, 17, "Could not acquire a lock within the specified wait period."));
  throw BulkError(MakeMessage(kStatementFailed, 16, String("The bulk copy failed: ") + sqlite3_errmsg(db)));
}

// A value in the form SQLite keeps it, bound to parameter `n`; `scratch`
// holds a made text until the statement has run.
void BindStored(sqlite3_stmt* stmt, int n, const Value& v, String& scratch) {
  // Every binding is SQLITE_STATIC, so the bytes must stay alive until the step. Row values live
  // in the caller's row, and made texts live in `scratch`, which each parameter owns.
  switch (v.kind) {
    case Value::Kind::Null: sqlite3_bind_null(stmt, n); return;
    case Value::Kind::Int: sqlite3_bind_int64(stmt, n, v.i); return;
    case Value::Kind::Float: sqlite3_bind_double(stmt, n, v.f); return;
    case Value::Kind::Money: {
      // Money units are 1/10000, so the exact value has 4 decimals. The key is the stored form of
      // money columns.
      const tc::ExactKey key = tc::KeyOf(tc::Exact{v.i, 4});
      scratch.assign(reinterpret_cast<const char*>(key.data()), key.size());
      sqlite3_bind_blob(stmt, n, scratch.data(), static_cast<int>(scratch.size()), SQLITE_STATIC);
      return;
    }
    case Value::Kind::Numeric:  // its text, read exactly by the column's conversion
      sqlite3_bind_text(stmt, n, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
      return;
    case Value::Kind::Binary:
      sqlite3_bind_blob(stmt, n, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
      return;
    case Value::Kind::DateTime: {
      // The scratch text keeps its room from row to row.
      char text[tc::StoredDateTimeRoom];
      // The text is written on the stack and copied into `scratch`, because the array dies when
      // this returns while the binding must last until the step.
      scratch.assign(text, tc::WriteStoredDateTime(v.days, v.ticks, text));
      sqlite3_bind_text(stmt, n, scratch.data(), static_cast<int>(scratch.size()), SQLITE_STATIC);
      return;
    }
    case Value::Kind::Text:
      sqlite3_bind_text(stmt, n, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
      return;
  }
}

// Columns whose values, already in their declared type, are kept as they
// come: whole numbers, floats, money, date-times, and varchar text (cut to
// the column's length on a character boundary, as the server's conversion
// does, in Insert). Char, text, binaries and exact decimals pass the
// server's conversion (padding, blanks, lengths, scale).
bool BindsDirectly(const tc::TypeInfo& t) {
  return t.IsInteger() || t.code == tc::tcFloat || t.code == tc::tcReal || t.IsMoney() || t.IsDateTime() ||
         t.code == tc::tcVarChar;
}

// A column's constant default, kept as text: an integer column's affinity
// makes a number of it; a float or real column has no affinity, so the
// text is read as the double it stands for, and a money or numeric column
// takes its key.
void BindDefault(sqlite3_stmt* stmt, int n, const tc::ColumnInfo& c, String& scratch) {
  // Float text must parse to its very end: "1.5e3" binds 1500.0, while "1.5 " falls through and is
  // bound as text.
  const String& text = c.defaultValue;
  if (c.type.code == tc::tcFloat || c.type.code == tc::tcReal) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) {
      sqlite3_bind_double(stmt, n, value);
      return;
    }
  }
  if (c.type.IsMoney() || c.type.IsExactDecimal()) {
    // Money keys use 4 decimals and numeric keys use the column's scale. Text that does not parse
    // is bound as it is.
    if (const auto exact = tc::ParseExact(text, c.type.IsMoney() ? 4 : c.type.scale, true)) {
      const tc::ExactKey key = tc::KeyOf(*exact);
      scratch.assign(reinterpret_cast<const char*>(key.data()), key.size());
      sqlite3_bind_blob(stmt, n, scratch.data(), static_cast<int>(scratch.size()), SQLITE_STATIC);
      return;
    }
  }
  sqlite3_bind_text(stmt, n, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// A value of the kind and range its directly bound column keeps.
bool FitsDirectly(const Value& v, const tc::TypeInfo& t) {
  // Integer kinds must also fit the column: 300 into tinyint, 2 into bit, or 3000000000 into int
  // fail. Insert then answers 257.
  if (t.IsInteger()) {
    if (v.kind != Value::Kind::Int) return false;
    switch (t.code) {
      case tc::tcTinyInt: return v.i >= 0 && v.i <= 255;
      case tc::tcSmallInt: return v.i >= -32768 && v.i <= 32767;
      case tc::tcBit: return v.i == 0 || v.i == 1;
      default: return v.i >= -2147483648LL && v.i <= 2147483647LL;
    }
  }
  // A float column takes only Float values, so an Int for a float column is refused rather than
  // widened.
  if (t.code == tc::tcFloat || t.code == tc::tcReal) return v.kind == Value::Kind::Float;
  if (t.code == tc::tcVarChar) return v.kind == Value::Kind::Text;
  if (t.IsMoney()) return v.kind == Value::Kind::Money;
  // Smalldatetime needs whole minutes, that is ticks divisible by 18000. 10:23:00 is 11214000
  // ticks and passes; 10:23:05 is 11215500 ticks and fails.
  if (t.code == tc::tcDateTime4) return v.kind == Value::Kind::DateTime && v.ticks % (300 * 60) == 0;
  return v.kind == Value::Kind::DateTime;
}

// The text after "constraint failed: " split at ", ", each without its
// table prefix.
std::vector<String> FailedColumns(const String& message) {
  // Example: "UNIQUE constraint failed: t.a, t.b" gives {"a", "b"}. The last '.' is the split
  // point, so "main.t.a" still gives "a". Text without ": " gives an empty list.
  std::vector<String> columns;
  const std::size_t colon = message.find(": ");
  if (colon == String::npos) return columns;
  String list = message.substr(colon + 2);
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t comma = list.find(", ", start);
    String item = list.substr(start, comma == String::npos ? String::npos : comma - start);
    const std::size_t dot = item.rfind('.');
    columns.push_back(dot == String::npos ? item : item.substr(dot + 1));
    if (comma == String::npos) break;
    start = comma + 2;
  }
  return columns;
}

}  // namespace

tc::TableInfo FindBulkTable(storage::Session& session, const String& name) {
  std::vector<String> parts;
  // More than three name parts, or an empty last part, is reported as not found (208).
  if (!tsql::SplitQualifiedName(name, parts) || parts.size() > 3 || parts.back().empty()) throw BulkError(NotFound(name));
  const String& table = parts.back();
  String schema;
  // A '#' name always goes to the temporary schema, whatever database part it has.
  if (!table.empty() && table[0] == '#') {
    schema = storage::Session::TempSchema;
  } else {
    // Only a three-part name with a non-empty first part picks the database. "db..t" names db,
    // while "t" and "owner.t" use the current database.
    const String database = parts.size() == 3 && !parts[0].empty() ? parts[0] : session.CurrentDatabase();
    try {
      schema = session.SchemaOf(database);
    } catch (const storage::StorageError&) {
      // An unknown database is reported as the object not being found.
      throw BulkError(NotFound(name));
    }
  }
  std::optional<tc::TableInfo> found;
  try {
    found = tc::FindTable(session.Handle(), schema, table);
  } catch (const tc::SqliteError& e) {
    throw BulkError(MakeMessage(kStatementFailed, 16, "The bulk copy failed: " + e.Message()));
  }
  if (!found) throw BulkError(NotFound(name));
  return *found;
}

ColumnDesc DescribeColumn(const tc::ColumnInfo& column) {
  ColumnDesc d;
  d.name = column.name;
  d.datatype = column.type.code;
  d.maxLength = column.type.length;
  d.precision = column.type.precision;
  d.scale = column.type.scale;
  d.nullable = column.nullable;
  d.identity = column.identity;
  d.timestamp = column.type.timestamp;
  d.usertype = column.type.usertype;
  return d;
}

// ---- BulkInsert ----------------------------------------------------------------

BulkInsert::BulkInsert(storage::Session& session, const String& table, bool inTransaction)
    : FSession(&session), FTable(FindBulkTable(session, table)), FInTransaction(inTransaction) {
  // Registers the engine's SQL functions, tsql_conv and tsql_timestamp, on the handle before
  // preparing, since the INSERT calls them.
  sqlite3* db = session.Handle();
  RegisterFunctions(db);
  String names, values;
  int n = 0;
  for (std::size_t i = 0; i < FTable.columns.size(); ++i) {
    const tc::ColumnInfo& c = FTable.columns[i];
    // Identity columns are left out, so the table assigns them whatever the row holds.
    if (c.identity) continue;
    names += (names.empty() ? "" : ", ") + tc::QuoteName(c.name);
    values += values.empty() ? "" : ", ";
    // Timestamp columns are filled by tsql_timestamp() and get no parameter, so they are not in
    // FColumns.
    if (c.type.timestamp) {
      values += "tsql_timestamp()";
      continue;
    }
    // Parameters are numbered in FColumns order, so parameter p+1 carries FColumns[p]. Insert
    // relies on this.
    const String placeholder = "?" + std::to_string(++n);
    FColumns.push_back(static_cast<int>(i));
    FDirect.push_back(BindsDirectly(c.type));
    if (FDirect.back()) {
      values += placeholder;
      continue;
    }
    const String code = std::to_string(c.type.code);
    const String scale = std::to_string(c.type.scale);
    // Non-direct columns pass through tsql_conv, with the column's code, length, precision and
    // scale written into the SQL. Example: numeric(10,2) becomes "tsql_conv(?2, 16, 6, 10, 2, 16,
    // 2)".
    values += "tsql_conv(" + placeholder + ", " + code + ", " + std::to_string(c.type.length) + ", " +
              std::to_string(c.type.precision) + ", " + scale + ", " + code + ", " + scale + ")";
  }
  // One scratch string per parameter, because every made text must outlive all the other bindings
  // until the step.
  FScratch.resize(FColumns.size());
  const String sql = "INSERT INTO " + FTable.QualifiedName() +
                     (names.empty() ? String(" DEFAULT VALUES") : " (" + names + ") VALUES (" + values + ")");
  // A constructor that throws gets no destructor call, so the half-made statement is finalized
  // here.
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &FInsert, nullptr) != SQLITE_OK) {
    const String why = sqlite3_errmsg(db);
    sqlite3_finalize(FInsert);
    FInsert = nullptr;
    throw BulkError(MakeMessage(kStatementFailed, 16, "The bulk copy failed: " + why));
  }
}

BulkInsert::~BulkInsert() {
  // After Abandon the statement is already finalized and the session is not to be touched.
  if (FSession == nullptr) return;
  try {
    // An unfinished batch is undone. The destructor must not throw, so a failed rollback is
    // swallowed.
    Rollback();
  } catch (const BulkError&) {
    // The batch's transaction ends with the connection at the latest.
  }
  sqlite3_finalize(FInsert);
}

// A session closed with sqlite3_close_v2 stays alive while a statement of
// it is unfinalized, holding its transaction; finalizing lets it go.
void BulkInsert::Abandon() {
  FSession = nullptr;
  sqlite3_finalize(FInsert);
  FInsert = nullptr;
  FOpen = false;
}

void BulkInsert::Begin() {
  // Inside a caller's transaction, a savepoint lets the batch be undone without ending that
  // transaction. Otherwise BEGIN IMMEDIATE takes the write lock at once, so a busy database fails
  // here with 12205 before any row is sent.
  Exec(FSession->Handle(), FInTransaction ? "SAVEPOINT bulk_batch" : "BEGIN IMMEDIATE");
  FOpen = true;
}

std::optional<ServerMessage> BulkInsert::Insert(const std::vector<Value>& row) {
  assert(FSession != nullptr && row.size() == FTable.columns.size());
  // A batch begins with its first row, so a batch with no rows never touches the database.
  if (!FOpen) Begin();
  for (std::size_t p = 0; p < FColumns.size(); ++p) {
    const tc::ColumnInfo& c = FTable.columns[static_cast<std::size_t>(FColumns[p])];
    const Value& v = row[static_cast<std::size_t>(FColumns[p])];
    // A NULL takes the column's constant default, as the server's insert does.
    const int n = static_cast<int>(p) + 1;
    // A NULL for a column without a constant default goes to BindStored and binds NULL. A NOT NULL
    // column then yields 515 from the step.
    if (v.IsNull() && c.defaultKind == tc::ColumnInfo::Default::Value) {
      BindDefault(FInsert, n, c, FScratch[p]);
    } else if (FDirect[p] && !v.IsNull() && !FitsDirectly(v, c.type)) {
      // Returns before the step with some parameters bound. No row is inserted and the batch stays
      // open.
      return MakeMessage(257, 16, "Implicit conversion to datatype '" + tc::TypeName(c.type.code) +
                                      "' of column '" + c.name + "' is not allowed.");
    } else if (FDirect[p] && c.type.code == tc::tcVarChar && !v.IsNull() &&
               static_cast<int>(v.s.size()) > c.type.length) {
      // Cuts varchar text to the column's length without splitting a UTF-8 character.
      const std::size_t kept = Utf8PrefixLength(v.s, static_cast<std::size_t>(c.type.length));
      sqlite3_bind_text(FInsert, n, v.s.data(), static_cast<int>(kept), SQLITE_STATIC);
    } else {
      BindStored(FInsert, n, v, FScratch[p]);
    }
  }
  const int rc = sqlite3_step(FInsert);
  if (rc == SQLITE_DONE) {
    // Reset readies the statement for the next row. Every parameter is bound again on each row, so
    // no old binding carries over.
    sqlite3_reset(FInsert);
    // Counts the rows of this batch for Commit.
    ++FPending;
    return std::nullopt;
  }
  sqlite3* db = FSession->Handle();
  const int code = sqlite3_extended_errcode(db);
  // The code and text are read before the reset.
  const String message = sqlite3_errmsg(db);
  sqlite3_reset(FInsert);
  // Failures raised inside tsql_conv carry a server message number, which takes precedence over
  // SQLite's classification.
  if (auto fault = ParseFunctionFault(message.c_str())) return MakeMessage(fault->number, 16, fault->text);
  if (code == SQLITE_CONSTRAINT_NOTNULL) {
    const std::vector<String> columns = FailedColumns(message);
    return MakeMessage(515, 16,
                       "Attempt to insert NULL value into column '" + (columns.empty() ? String() : columns[0]) +
                           "', table '" + FTable.name + "'; column does not allow nulls.  Update fails.");
  }
  // The index named is the one whose key columns equal the failed list, in order. If none matches,
  // the name is empty.
  if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
    const std::vector<String> columns = FailedColumns(message);
    String index;
    for (const auto& i : tc::IndexesOf(db, FTable.schema, FTable.id))
      if (i.keys == columns) index = i.name;
    return MakeMessage(2601, 14,
                       "Attempt to insert duplicate key row in object '" + FTable.name + "' with unique index '" +
                           index + "'");
  }
  if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
    return MakeMessage(12205, 17, "Could not acquire a lock within the specified wait period.");
  // Failures come back as a message rather than a throw, and the batch stays open for the caller
  // to commit or roll back.
  return MakeMessage(kStatementFailed, 16, "The bulk copy failed: " + message);
}

// Returns the rows inserted since the last Commit or Rollback. RELEASE folds the batch into the
// caller's transaction, which stays uncommitted.
long BulkInsert::Commit() {
  assert(FSession != nullptr);
  const long rows = FPending;
  if (FOpen) {
    Exec(FSession->Handle(), FInTransaction ? "RELEASE bulk_batch" : "COMMIT");
    FOpen = false;
  }
  FPending = 0;
  return rows;
}

void BulkInsert::Rollback() {
  if (FSession == nullptr) return;
  // The count is dropped even when no batch was open.
  FPending = 0;
  if (!FOpen) return;
  // Cleared before Exec, so a rollback that throws is not retried by the destructor.
  FOpen = false;
  // ROLLBACK TO leaves the savepoint in place, so RELEASE follows to remove it.
  Exec(FSession->Handle(), FInTransaction ? "ROLLBACK TO bulk_batch; RELEASE bulk_batch" : "ROLLBACK");
}

// ---- BulkRead ------------------------------------------------------------------

BulkRead::BulkRead(storage::Session& session, const String& table, int textsize)
    : FSession(&session), FTable(FindBulkTable(session, table)), FTextSize(textsize) {
  String names;
  // Selects every column in catalogue order, so FRow[c] corresponds to FTable.columns[c].
  for (const auto& c : FTable.columns) names += (names.empty() ? "" : ", ") + tc::QuoteName(c.name);
  const String sql = "SELECT " + names + " FROM " + FTable.QualifiedName();
  sqlite3* db = session.Handle();
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &FSelect, nullptr) != SQLITE_OK) {
    const String why = sqlite3_errmsg(db);
    sqlite3_finalize(FSelect);
    FSelect = nullptr;
    throw BulkError(MakeMessage(kStatementFailed, 16, "The bulk copy failed: " + why));
  }
  // One Value per column, filled again on each row and kept between rows.
  FRow.assign(FTable.columns.size(), Value());
}

BulkRead::~BulkRead() {
  // After Abandon, or after Next reached the end, FSelect may already be finalized. This skips the
  // call only when Abandon cleared FSession.
  if (FSession != nullptr) sqlite3_finalize(FSelect);
}

void BulkRead::Abandon() {
  FSession = nullptr;
  sqlite3_finalize(FSelect);
  FSelect = nullptr;
}

bool BulkRead::Next() {
  // After the last row or an error, every later call returns false.
  if (FSelect == nullptr) return false;
  const int rc = sqlite3_step(FSelect);
  if (rc == SQLITE_DONE) {
    sqlite3_finalize(FSelect);  // the read transaction ends with the last row
    FSelect = nullptr;
    return false;
  }
  if (rc != SQLITE_ROW) {
    // The error text is read before finalizing.
    const String why = sqlite3_errmsg(FSession->Handle());
    sqlite3_finalize(FSelect);
    FSelect = nullptr;
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
      throw BulkError(MakeMessage(12205, 17, "Could not acquire a lock within the specified wait period."));
    throw BulkError(MakeMessage(kStatementFailed, 16, "The bulk copy failed: " + why));
  }
  // Each column of the current row is converted into FRow by its declared type, with the read's
  // text size passed along.
  for (std::size_t c = 0; c < FRow.size(); ++c)
    OutputValue(FSelect, static_cast<int>(c), FTable.columns[c].type, FTextSize, FRow[c]);
  return true;
}

}  // namespace server::executor
