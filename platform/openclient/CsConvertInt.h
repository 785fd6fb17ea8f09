// The conversion of cs_convert as the other libraries call it: the same
// code, without a context, handing back what failed instead of reporting
// it, so that Client-Library's binds convert fetched values exactly as
// cs_convert does and report through the connection.
//
// Relies on ClientMessages.h for the message kinds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ClientMessages.h"
#include "SybType.h"

namespace oc {

struct ConvertOutcome {
  bool done = false;
  CS_INT written = 0;  // bytes written to the destination
  CS_INT whole = 0;    // a cut text or binary: its full length, else `written`
  Msg msg = Msg::IllegalValue;  // when not done
  std::string detail;
};

// The size of a fixed-length datatype, 0 for the others.
size_t FixedSize(CS_INT datatype);

// Converts the source value to the destination format, as cs_convert does.
ConvertOutcome ConvertValue(const CS_DATAFMT& srcfmt, const void* srcdata, CS_DATAFMT& destfmt,
                            void* destdata);

// The text forms cs_convert gives an integer and an approximate number (a
// real's when `single`), written into `out` of kTextFormSize bytes; their
// length. A caller that has the value itself skips the source record.
inline constexpr size_t kTextFormSize = 64;
size_t IntegerText(long long n, char* out);
size_t ApproxText(double x, bool single, char* out);

// Writes `text`, a value's text form, into a character destination
// (CS_CHAR, CS_LONGCHAR, CS_TEXT, CS_VARCHAR) as cs_convert does: the
// output formats, and a text too long cut on a character boundary when
// `cuttable` (the value was a text), refused otherwise.
ConvertOutcome PutText(std::string_view text, bool cuttable, CS_DATAFMT& destfmt, void* destdata);

}  // namespace oc
