// Variant: a value of one of the platform's simple types, or Null (a value
// known to be missing), or Empty (none assigned yet). The dataset framework
// hands field and parameter values around as variants; conversions between
// the kinds follow the platform: numbers and booleans become text as
// IntToStr, FloatToStr and "True"/"False" write them, text becomes a number
// as StrToFloat reads it, and Null or Empty converts to no number or date
// (EVariantError "Could not convert variant of type (Null) into type
// (Double)").
#pragma once

#include <cstdint>
#include <variant>

#include "DateUtils.h"
#include "SysUtils.h"

class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

enum TVarType { varEmpty, varNull, varInteger, varDouble, varCurrency, varDate, varBoolean, varString };

class Variant {
 public:
  Variant() = default;
  Variant(int value) : FType(varInteger), FInt(value) {}
  Variant(std::int64_t value) : FType(varInteger), FInt(value) {}
  Variant(double value) : FType(varDouble), FDouble(value) {}
  Variant(bool value) : FType(varBoolean), FInt(value ? 1 : 0) {}
  Variant(const String& value) : FType(varString), FString(value) {}
  Variant(const char* value) : FType(varString), FString(value ? value : "") {}

  static Variant Null() {
    Variant v;
    v.FType = varNull;
    return v;
  }
  static Variant FromCurrency(double value) {
    Variant v(value);
    v.FType = varCurrency;
    return v;
  }
  static Variant FromDateTime(TDateTime value) {
    Variant v(value);
    v.FType = varDate;
    return v;
  }

  TVarType VarType() const { return FType; }
  bool IsNull() const { return FType == varNull; }
  bool IsEmpty() const { return FType == varEmpty; }

  // Empty and Null give the empty text; a date gives DateTimeToStr's form.
  String AsString() const;
  std::int64_t AsInt64() const;
  int AsInteger() const;
  double AsFloat() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;

  friend bool operator==(const Variant& a, const Variant& b);

 private:
  [[noreturn]] void CannotConvert(const char* to) const;
  String TypeName() const;

  TVarType FType = varEmpty;
  std::int64_t FInt = 0;
  double FDouble = 0;
  String FString;
};

// The text of a variant; Null and Empty give the empty text.
inline String VarToStr(const Variant& value) { return value.AsString(); }
inline bool VarIsNull(const Variant& value) { return value.IsNull(); }
