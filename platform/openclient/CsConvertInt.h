// The conversion of cs_convert as the other libraries call it: the same
// code, without a context, handing back what failed instead of reporting
// it, so that Client-Library's binds convert fetched values exactly as
// cs_convert does and report through the connection.
//
// Relies on ClientMessages.h for the message kinds.
#pragma once

#include <cstddef>
#include <string>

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

}  // namespace oc
