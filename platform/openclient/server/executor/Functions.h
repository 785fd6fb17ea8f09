// The SQL functions the binder's translations call, registered on a
// session's SQLite connection: conversion to a declared type with the
// server's range checks and errors (tsql_conv), the check of a value's
// length for its column under `set string_rtruncation` (tsql_fits), string
// concatenation that
// treats NULL as empty, division with the server's divide-by-zero error,
// the server's LIKE, the date-time functions, and the n-th key column of an
// index's key list (tsql_key), the count of its keys (tsql_keycount) and a
// column's place in it (tsql_keypos).
//
// A function that fails reports "#<number>#<text>" as its SQLite error, so
// the executor can hand the server's message on.
//
// Relies on the catalogue's datatypes and SQLite.
#pragma once

#include <optional>

#include "catalog/Types.h"

struct sqlite3;
struct sqlite3_context;

namespace server::executor {

// The server message a function error text carries, or nothing.
struct FunctionFault {
  int number = 0;
  String text;
};

// What an overflow or a division by zero (3606, 3607, 247) does on one
// connection: `set arithabort` and `set arithignore`. While `abort` is on
// and `ignore` off it fails the statement; otherwise the value is NULL,
// and without `ignore` the first such fault is kept in `first` and counted
// in `faults` for the executor to report and clear.
struct ArithmeticSettings {
  bool abort = true;
  bool ignore = false;
  int faults = 0;
  FunctionFault first;
};

// Registers every function on `db` unless they are there already, so that a
// connection's settings stay in force.
void RegisterFunctions(sqlite3* db);
// Registers every function on `db` reading `settings` (nullptr: the
// defaults), which must stay alive until replaced.
void RegisterConnectionFunctions(sqlite3* db, ArithmeticSettings* settings);
std::optional<FunctionFault> ParseFunctionFault(const char* sqliteMessage);

// The exact arithmetic of money and numeric (ExactFunctions.cpp): their
// operators, sum and avg, and abs, ceiling, floor, sign and round.
void RegisterExactFunctions(sqlite3* db, ArithmeticSettings* settings);

// A function's failure with a server message, and an overflow or division
// by zero, which `arithabort` and `arithignore` may turn into NULL.
void Fault(sqlite3_context* ctx, int number, const String& text);
void ArithmeticFault(sqlite3_context* ctx, int number, const String& text);

// The server's LIKE: `%`, `_`, `[abc]`, `[a-z]`, `[^a]`, an optional escape
// character; compares bytes exactly (the server's binary sort order).
bool LikeMatch(std::string_view value, std::string_view pattern, int escape = -1);

}  // namespace server::executor
