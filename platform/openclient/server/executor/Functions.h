// The SQL functions the binder's translations call, registered on a
// session's SQLite connection: conversion to a declared type with the
// server's range checks and errors (tsql_conv), string concatenation that
// treats NULL as empty, division with the server's divide-by-zero error,
// the server's LIKE, the date-time functions, and the n-th key column of an
// index's key list (tsql_key).
//
// A function that fails reports "#<number>#<text>" as its SQLite error, so
// the executor can hand the server's message on.
//
// Relies on the catalogue's datatypes and SQLite.
#pragma once

#include <optional>

#include "catalog/Types.h"

struct sqlite3;

namespace server::executor {

// Registers every function on `db`; idempotent.
void RegisterFunctions(sqlite3* db);

// The server message a function error text carries, or nothing.
struct FunctionFault {
  int number = 0;
  String text;
};
std::optional<FunctionFault> ParseFunctionFault(const char* sqliteMessage);

// The server's LIKE: `%`, `_`, `[abc]`, `[a-z]`, `[^a]`, an optional escape
// character; compares bytes exactly (the server's binary sort order).
bool LikeMatch(std::string_view value, std::string_view pattern, int escape = -1);

}  // namespace server::executor
