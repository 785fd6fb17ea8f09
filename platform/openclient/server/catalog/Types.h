// The server's datatypes: their names, the client library's datatype codes
// (0 to 24) they are described with, their lengths, and the typed values the
// executor hands out. Also the conversions every stage shares: text to
// date-time in the server's input forms, date-time and money to text, and a
// value's conversion to a declared type with the server's errors.
//
// Values are stored in SQLite in a plain form: integers as INTEGER, float
// and real as REAL, money and numeric as their exact keys (a 32-byte BLOB
// that sorts as the value, Exact.h), text and date-time as TEXT (date-time
// as "YYYY-MM-DD HH:MM:SS.mmm", so that it sorts), binaries as BLOB.
//
// Relies on the platform String only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "SysUtils.h"

namespace server::catalog {

// The client library's datatype codes.
enum TypeCode : int {
  tcChar = 0, tcBinary = 1, tcText = 4, tcImage = 5, tcTinyInt = 6, tcSmallInt = 7,
  tcInt = 8, tcReal = 9, tcFloat = 10, tcBit = 11, tcDateTime = 12, tcDateTime4 = 13,
  tcMoney = 14, tcMoney4 = 15, tcNumeric = 16, tcDecimal = 17, tcVarChar = 18,
  tcVarBinary = 19,
};

// A declared or derived type. `length` is the maximum length in bytes.
struct TypeInfo {
  int code = tcInt;
  int length = 4;
  int precision = 0;
  int scale = 0;
  int usertype = 7;   // the systypes number of the type's name
  bool timestamp = false;

  bool IsString() const { return code == tcChar || code == tcVarChar || code == tcText; }
  bool IsBinary() const { return code == tcBinary || code == tcVarBinary || code == tcImage; }
  bool IsInteger() const {
    return code == tcTinyInt || code == tcSmallInt || code == tcInt || code == tcBit;
  }
  bool IsDateTime() const { return code == tcDateTime || code == tcDateTime4; }
  bool IsMoney() const { return code == tcMoney || code == tcMoney4; }
  bool IsExactDecimal() const { return code == tcNumeric || code == tcDecimal; }
  bool IsNumber() const {
    return IsInteger() || IsMoney() || IsExactDecimal() || code == tcReal || code == tcFloat;
  }
};

// The upper-case name the server's messages use: "INT", "VARCHAR".
String TypeName(int code);

// The type a declaration names (`varchar(10)`, `numeric(10,2)`), or nothing
// for a name the server does not know. An out-of-range length or precision
// is an error with its text in `error`.
std::optional<TypeInfo> TypeFromDeclaration(const String& name, std::optional<int> length,
                                            std::optional<int> scale, String& error);

// Fixed types by code, with their natural length.
TypeInfo MakeType(int code, int length = 0, int precision = 0, int scale = 0);

// A value as the executor hands it out, in its declared type: integers in
// `i`, money in `i` as a count of 1/10000 units, float and real in `f`,
// numeric as text with exactly `scale` decimals in `s`, character and binary
// data in `s`, date-time as days since 1900-01-01 and 1/300-second ticks.
struct Value {
  enum class Kind : std::uint8_t { Null, Int, Float, Money, Numeric, Text, Binary, DateTime };
  Kind kind = Kind::Null;
  std::int64_t i = 0;
  double f = 0;
  String s;
  std::int32_t days = 0;
  std::int32_t ticks = 0;

  bool IsNull() const { return kind == Kind::Null; }
  static Value OfInt(std::int64_t v) { Value r; r.kind = Kind::Int; r.i = v; return r; }
  static Value OfFloat(double v) { Value r; r.kind = Kind::Float; r.f = v; return r; }
  static Value OfText(String v) { Value r; r.kind = Kind::Text; r.s = std::move(v); return r; }
  static Value OfBinary(String v) { Value r; r.kind = Kind::Binary; r.s = std::move(v); return r; }
};

// A failed conversion, with the server's message number and text.
struct ConversionError {
  int number = 0;
  String text;
};

// Parses date-time text in the server's input forms ("Apr 15 1997 10:23PM",
// "15 Apr 97", "1999/12/29", "1999-12-29 10:00:00.123", "19991229", "4/15/97")
// to the stored form "YYYY-MM-DD HH:MM:SS.mmm".
std::optional<String> ParseDateTime(std::string_view text);

// Stored date-time text to days since 1900-01-01 and 1/300-second ticks.
bool StoredToDateTime(std::string_view stored, std::int32_t& days, std::int32_t& ticks);
String DateTimeToStored(std::int32_t days, std::int32_t ticks);
// The same text written into `out`, for callers that store a value per row
// and would otherwise make a string for each; its length (the text is not
// zero-terminated).
constexpr std::size_t StoredDateTimeRoom = 40;
std::size_t WriteStoredDateTime(std::int32_t days, std::int32_t ticks, char (&out)[StoredDateTimeRoom]);

// The server's default text forms: "Apr 15 1997 10:23PM" for date-time
// (with seconds and milliseconds, "10:23:05:123PM", when `longForm`), money
// with 2 decimals, floats with 17 (real 9) significant digits.
String DateTimeText(std::int32_t days, std::int32_t ticks, bool longForm = false);
String MoneyText(std::int64_t units, int decimals = 2);
String FloatText(double value, bool real);

// The value as text, as `convert(varchar, v)` gives it.
String ValueText(const Value& v, const TypeInfo& type);

}  // namespace server::catalog
