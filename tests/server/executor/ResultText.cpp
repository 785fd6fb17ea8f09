// The result sequence as text, and the temporary server of the tests.
#include "ResultText.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "catalog/Types.h"

namespace tc = server::catalog;
using server::executor::Batch;
using server::executor::Result;
using server::executor::Value;

// mkdtemp replaces the trailing XXXXXX of the pattern in place and creates that directory, so the
// edited string becomes the directory path; the server is created in its "server" subdirectory and
// then opened from there.
TestServer::TestServer() {
  std::string pattern = (std::filesystem::temp_directory_path() / "executor-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FDirectory = pattern;
  server::storage::Server::Create(FDirectory + "/server", "Vx7-test-only-password");
  FServer = server::storage::Server::Open(FDirectory + "/server");
}

// Teardown runs in this order because each connection holds a reference to its session, and both
// belong to the server. The directory is removed last, and the error_code overload keeps a failed
// removal from throwing out of the destructor.
TestServer::~TestServer() {
  FConnections.clear();
  FSessions.clear();
  FServer.reset();
  std::error_code ec;
  std::filesystem::remove_all(FDirectory, ec);
}

// Each call adds one session and one connection and never reuses an earlier one. Both are held by
// unique_ptr, so the returned reference stays valid as the vectors grow. Connections are numbered
// from 1: the first gets 1, the second 2.
server::executor::Connection& TestServer::Connect(const std::string& database, int busyMs) {
  FSessions.push_back(FServer->OpenSession(database));
  FSessions.back()->SetBusyTimeout(std::chrono::milliseconds(busyMs));
  FConnections.push_back(std::make_unique<server::executor::Connection>(
      FServer, *FSessions.back(), "sa", static_cast<int>(FConnections.size()) + 1));
  return *FConnections.back();
}

// Text values are quoted and binary ones get a 0x prefix. For floats the column's datatype decides
// whether real formatting applies. The trailing "?" is reached only for a kind outside the listed
// enumerators.
std::string ValueText(const Value& v, int datatype) {
  switch (v.kind) {
    case Value::Kind::Null: return "NULL";
    case Value::Kind::Int: return std::to_string(v.i);
    case Value::Kind::Float: return tc::FloatText(v.f, datatype == tc::tcReal);
    case Value::Kind::Money: return tc::MoneyText(v.i, 4);
    case Value::Kind::Numeric: return v.s;
    case Value::Kind::Text: return "'" + v.s + "'";
    case Value::Kind::Binary: return "0x" + tc::ValueText(v, tc::MakeType(tc::tcVarBinary));
    case Value::Kind::DateTime: return tc::DateTimeToStored(v.days, v.ticks);
  }
  return "?";
}

namespace {

// For example, a nullable varchar with maxLength 10 prints as its type name then "(10)?", and an
// identity numeric with precision 9 and scale 2 prints as its name then "(9,2)+".
std::string TypeText(const server::executor::ColumnDesc& c) {
  std::string t = tc::TypeName(c.datatype);
  if (c.datatype == tc::tcChar || c.datatype == tc::tcVarChar || c.datatype == tc::tcBinary ||
      c.datatype == tc::tcVarBinary)
    t += "(" + std::to_string(c.maxLength) + ")";
  if (c.datatype == tc::tcNumeric || c.datatype == tc::tcDecimal)
    t += "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
  if (c.nullable) t += "?";
  if (c.identity) t += "+";
  return t;
}

}  // namespace

// Results are read with Next until End. A row result writes its column header once and then one
// line per fetched row. Params and Compute results always write exactly one value row. A message
// shows " in proc" only when the procedure name is not empty.
std::string ResultText(Batch& batch) {
  std::string out;
  for (Result r; (r = batch.Next()) != Result::End;) {
    switch (r) {
      case Result::Message: {
        const auto& m = batch.Message();
        out += "MSG " + std::to_string(m.number) + " " + std::to_string(m.severity) + " line " +
               std::to_string(m.line) + (m.procedure.empty() ? "" : " in " + m.procedure) + ": " + m.text + "\n";
        break;
      }
      case Result::Row: {
        out += "ROW";
        for (const auto& c : batch.Columns()) out += " " + c.name + ":" + TypeText(c);
        out += "\n";
        // This loop reads every row of the current result set before the outer loop asks for the
        // next result.
        while (batch.Fetch()) {
          out += "|";
          for (std::size_t i = 0; i < batch.Row().size(); ++i)
            out += " " + ValueText(batch.Row()[i], batch.Columns()[i].datatype) + " |";
          out += "\n";
        }
        break;
      }
      case Result::CmdSucceed: out += "SUCCEED\n"; break;
      case Result::CmdFail: out += "FAIL\n"; break;
      case Result::CmdDone: out += "DONE " + std::to_string(batch.RowCount()) + "\n"; break;
      case Result::Status: out += "STATUS " + std::to_string(batch.ReturnStatus()) + "\n"; break;
      case Result::Params: {
        out += "PARAMS";
        for (const auto& c : batch.Columns()) out += " " + c.name + ":" + TypeText(c);
        out += "\n|";
        for (std::size_t i = 0; i < batch.Row().size(); ++i)
          out += " " + ValueText(batch.Row()[i], batch.Columns()[i].datatype) + " |";
        out += "\n";
        break;
      }
      case Result::Compute: {
        out += "COMPUTE";
        for (const auto& c : batch.ComputeColumns()) out += " " + c.name + ":" + TypeText(c);
        out += "\n|";
        for (std::size_t i = 0; i < batch.ComputeRow().size(); ++i)
          out += " " + ValueText(batch.ComputeRow()[i], batch.ComputeColumns()[i].datatype) + " |";
        out += "\n";
        break;
      }
      // This case is never reached, because the loop condition stops at End.
      case Result::End: break;
    }
  }
  return out;
}
