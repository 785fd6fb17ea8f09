// Date-time values of the client libraries as cs_convert reads and writes
// them: days since 1 January 1900 and 1/300-second ticks since midnight,
// the long text form with seconds and milliseconds
// ("Sep  7 2025  4:32:53:490PM"), and the server's text forms of a date
// and a time (month names in any case, "1999/12/29", "1999-12-29 10:00",
// "19991229", "12/29/99", "4pm", "10:00:00.5", ...).
//
// Private to libcs; pure functions without state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "SybType.h"

namespace oc::datetime {

inline constexpr CS_INT kTicksPerSecond = 300;
inline constexpr CS_INT kTicksPerDay = 86400 * kTicksPerSecond;
// Day numbers of the first and last dates a CS_DATETIME takes (1 January
// 1753 and 31 December 9999) and the last one of a CS_DATETIME4 (6 June
// 2079; its first is day 0).
inline constexpr CS_INT kFirstDay = -53690;
inline constexpr CS_INT kLastDay = 2958463;
inline constexpr CS_INT kLastDay4 = 65535;

// Days since 1 January 1900 of a date of the proleptic Gregorian calendar.
CS_INT DayNumber(int year, int month, int day);
// The date of a day number.
void DateOf(CS_INT days, int& year, int& month, int& day);

// Reads a date, a time or both; false when the text is none of the forms,
// or names a date outside 1753 to 9999 or a time that does not exist.
bool Parse(std::string_view text, CS_INT& days, CS_INT& ticks);

// The long text form; `ticks` in [0, kTicksPerDay).
std::string Format(CS_INT days, CS_INT ticks);
// The same written into `text`, which holds kFormatSize bytes; its length
// (no terminator is written).
inline constexpr size_t kFormatSize = 32;
size_t FormatInto(CS_INT days, CS_INT ticks, char* text);

}  // namespace oc::datetime
