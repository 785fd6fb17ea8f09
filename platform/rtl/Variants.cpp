// Variant conversions between the platform's simple types.
#include "Variants.h"

#include <cmath>
#include <limits>

// Indexed by FType, so the order of this table must match the order of the TVarType enumerators.
String Variant::TypeName() const {
  static const char* const names[] = {"Empty", "Null", "Integer", "Double", "Currency", "Date", "Boolean", "String"};
  return names[FType];
}

void Variant::CannotConvert(const char* to) const {
  throw EVariantError("Could not convert variant of type (" + TypeName() + ") into type (" + to + ")");
}

// Currency prints as a plain float, with no currency format.
String Variant::AsString() const {
  switch (FType) {
    case varEmpty:
    case varNull: return String();
    case varInteger: return IntToStr(FInt);
    case varDouble:
    case varCurrency: return FloatToStr(FDouble);
    case varDate: return DateTimeToStr(FDouble);
    case varBoolean: return FInt ? "True" : "False";
    case varString: return FString;
  }
  return String();
}

// Both raising paths leave through CannotConvert, which never returns, so no value follows the
// switch.
double Variant::AsFloat() const {
  switch (FType) {
    case varInteger:
    // A true boolean gives -1 and false gives 0, as AsInt64 does. Integers convert as they are.
    case varBoolean: return static_cast<double>(FType == varBoolean && FInt ? -1 : FInt);
    case varDouble:
    case varCurrency:
    case varDate: return FDouble;
    case varString: {
      double value = 0;
      if (!TryStrToFloat(FString, value)) CannotConvert("Double");
      return value;
    }
    default: CannotConvert("Double");
  }
}

std::int64_t Variant::AsInt64() const {
  switch (FType) {
    case varInteger: return FInt;
    case varBoolean: return FInt ? -1 : 0;
    case varString: {
      int value = 0;
      if (TryStrToInt(FString, value)) return value;
      [[fallthrough]];
    }
    case varDouble:
    case varCurrency:
    case varDate: {
      const double d = AsFloat();
      // The comparison is negated so that NaN, which fails every comparison, also raises.
      // Magnitudes from 9.2e18 upward raise too, keeping llround within the int64 range.
      if (!(std::fabs(d) < 9.2e18)) CannotConvert("Int64");
      return std::llround(d);
    }
    default: CannotConvert("Int64");
  }
}

int Variant::AsInteger() const {
  const std::int64_t value = AsInt64();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) CannotConvert("Integer");
  return static_cast<int>(value);
}

bool Variant::AsBoolean() const {
  switch (FType) {
    case varBoolean:
    case varInteger: return FInt != 0;
    case varDouble:
    case varCurrency: return FDouble != 0;
    case varString:
      // Text is matched without regard to case and after trimming, so " true " gives true. Other
      // text must read as a number, and "0" gives false.
      if (SameText(Trim(FString), "True")) return true;
      if (SameText(Trim(FString), "False")) return false;
      return AsFloat() != 0;
    default: CannotConvert("Boolean");
  }
}

TDateTime Variant::AsDateTime() const {
  switch (FType) {
    case varString: {
      TDateTime value = 0;
      if (!TryStrToDateTime(FString, value)) CannotConvert("Date");
      return value;
    }
    case varEmpty:
    case varNull:
    case varBoolean: CannotConvert("Date");
    // Integer, Double, Currency and Date all take their numeric value through AsFloat.
    default: return AsFloat();
  }
}

bool operator==(const Variant& a, const Variant& b) {
  // Values of different kinds never compare equal: Integer 1 is not equal to Double 1.0, and
  // Currency 2 is not equal to Double 2.
  if (a.FType != b.FType) return false;
  switch (a.FType) {
    case varEmpty:
    case varNull: return true;
    case varInteger:
    case varBoolean: return a.FInt == b.FInt;
    case varString: return a.FString == b.FString;
    // Double, Currency and Date compare their float values.
    default: return a.FDouble == b.FDouble;
  }
}
