// SET of the connection's options in a batch, and the informational reports
// some of them ask for: showplan (the type of query and SQLite's plan of each
// data statement), statistics io (scan steps, sorts and rows changed) and
// statistics time (elapsed time), given as messages of number 0, severity 10.
//
// Relies on the batch run (EngineInt.h) and SQLite's statement counters and
// EXPLAIN QUERY PLAN.
#include "executor/EngineInt.h"

namespace server::executor {

const char* Batch::Impl::QueryType(tsql::StmtKind kind) {
  switch (kind) {
    case tsql::StmtKind::Select: return "SELECT";
    case tsql::StmtKind::Insert: return "INSERT";
    case tsql::StmtKind::Update: return "UPDATE";
    case tsql::StmtKind::Delete: return "DELETE";
    default: return nullptr;
  }
}

void Batch::Impl::BeginReport(const tsql::Stmt& stmt) {
  ++StatementsRun;
  Conn.Arith.abort = Conn.Opts.arithabort;
  Conn.Arith.ignore = Conn.Opts.arithignore;
  Conn.Arith.faults = 0;
  Report = StatementReport();
  const char* type = QueryType(stmt.kind);
  if (type == nullptr) return;
  Report.active = true;
  Report.planPending = Conn.Opts.showplan;
  Report.queryType = type;
  Report.line = stmt.line;
  Report.started = std::chrono::steady_clock::now();
}

// What the statement's SQLite statement did, before it is finalized.
void Batch::Impl::Account(sqlite3_stmt* stmt) {
  if (!Report.active || stmt == nullptr) return;
  Report.scanSteps += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
  Report.sorts += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_SORT, 0);
}

// The plan of the statement's first SQL, as SQLite's EXPLAIN QUERY PLAN
// gives it, in the server's informational messages.
void Batch::Impl::ShowPlan(const String& sql, const std::vector<Value>& params, int line) {
  Report.planPending = false;
  Message(0, 10, line, "QUERY PLAN FOR STATEMENT " + std::to_string(StatementsRun) + " (at line " +
                           std::to_string(line) + ").");
  Message(0, 10, line, "    The type of query is " + Report.queryType + ".");
  sqlite3_stmt* explain = nullptr;
  const String text = "EXPLAIN QUERY PLAN " + sql;
  String plan;
  if (sqlite3_prepare_v2(Db(), text.c_str(), static_cast<int>(text.size()), &explain, nullptr) == SQLITE_OK) {
    BindAll(explain, params);
    while (sqlite3_step(explain) == SQLITE_ROW) {
      const auto* detail = reinterpret_cast<const char*>(sqlite3_column_text(explain, 3));
      if (detail != nullptr) plan += (plan.empty() ? "" : "; ") + String(detail);
    }
  }
  sqlite3_finalize(explain);
  Message(0, 10, line, "    " + (plan.empty() ? String("No table is read.") : plan));
}

// The statement's arithmetic warning and statistics, once, before its
// done; nothing while its rows are still to be read.
void Batch::Impl::EndReport() {
  const int line = Report.active ? Report.line : 0;
  if (Conn.Arith.faults > 0) {
    Message(Conn.Arith.first.number, 10, line, Conn.Arith.first.text);
    Conn.Arith.faults = 0;
  }
  if (!Report.active) return;
  Report.active = false;
  if (Conn.Opts.statisticsIo)
    Message(0, 10, line, "Table scan steps: " + std::to_string(Report.scanSteps) + ", sorts: " +
                             std::to_string(Report.sorts) + ", rows changed: " + std::to_string(Report.changed) + ".");
  if (Conn.Opts.statisticsTime) {
    const auto elapsed = std::chrono::steady_clock::now() - Report.started;
    Message(0, 10, line, "Execution time: " +
                             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) +
                             " ms.");
  }
}

void Batch::Impl::RunSetOption(const tsql::SetOptionStmt& s) {
  const bool on = s.valueKind == tsql::SetOptionStmt::On;
  Options& o = Conn.Opts;
  if (s.option == "rowcount" || s.option == "textsize") {
    long n = 0;
    if (s.value) {
      const Value v = Evaluate(*s.value);
      n = v.kind == Value::Kind::Int ? static_cast<long>(v.i) : v.kind == Value::Kind::Float ? static_cast<long>(v.f) : 0;
    }
    if (n < 0) n = 0;
    if (s.option == "rowcount") o.rowcount = static_cast<int>(std::min<long>(n, 2147483647L));
    else o.textsize = n == 0 ? 32768 : static_cast<int>(std::min<long>(n, 2147483647L));
  } else if (s.option == "nocount") {
    o.nocount = on;
  } else if (s.option == "quoted_identifier") {
    o.quotedIdentifier = on;
  } else if (s.option == "fmtonly") {
    o.fmtonly = on;
  } else if (s.option == "ansinull") {
    o.ansinull = on;
  } else if (s.option == "noexec") {
    o.noexec = on;
  } else if (s.option == "parseonly") {
    o.parseonly = on;
  } else if (s.option == "chained") {
    if (Conn.TranCount > 0)
      throw Failure(226, 16, "SET CHAINED command not allowed within multi-statement transaction.");
    o.chained = on;
  } else if (s.option == "transaction isolation level") {
    o.isolation = s.value ? std::atoi(s.value->text.c_str()) : 1;
  } else if (s.option == "arithabort") {
    o.arithabort = on;
  } else if (s.option == "arithignore") {
    o.arithignore = on;
  } else if (s.option == "string_rtruncation") {
    o.stringRtruncation = on;
  } else if (s.option == "truncignore") {
    o.truncignore = on;
  } else if (s.option == "showplan") {
    o.showplan = on;
  } else if (s.option == "statistics io") {
    o.statisticsIo = on;
  } else if (s.option == "statistics time") {
    o.statisticsTime = on;
  }
  // Other options (dateformat, datefirst, forceplan, arithabort numeric_truncation...) are accepted
  // and keep their defaults.
  Succeed(-1);
}

}  // namespace server::executor
