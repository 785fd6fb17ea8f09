// Dates and times of the platform: a TDateTime is a double that counts days
// since 30 December 1899 (day 0), with the time of day as the fraction
// (0.5 is noon). Before day 0 the whole part counts back and the fraction
// still runs forward from midnight: -1.25 is 29 December 1899, 06:00.
// Rendering follows the host's settings in FormatSettings (SysUtils.h).
#pragma once

#include "SysUtils.h"

using TDateTime = double;

// The day number of a date of the years 1 to 9999; raises EConvertError
// "Invalid argument to date encode" for a date that does not exist.
TDateTime EncodeDate(Word year, Word month, Word day);
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date);

// The fraction of a day of a time of day; raises EConvertError "Invalid
// argument to time encode" unless hour < 24, minute < 60, second < 60 and
// msec < 1000.
TDateTime EncodeTime(Word hour, Word minute, Word second, Word msec);
bool TryEncodeTime(Word hour, Word minute, Word second, Word msec, TDateTime& time);

// The parts of a value, to the nearest millisecond. Values outside the years
// 1 to 9999 give year, month and day 0.
void DecodeDate(TDateTime date, Word& year, Word& month, Word& day);
void DecodeTime(TDateTime time, Word& hour, Word& minute, Word& second, Word& msec);

// The local date and time now, with milliseconds; the date alone; the time
// of day alone.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// The short date format, a blank and the long time format; the date alone
// when the time is exactly midnight.
String DateTimeToStr(TDateTime value);
// The long time format.
String TimeToStr(TDateTime value);

// Writes a value with a format of the platform's date-time letters (see
// TFormatSettings): "c" is DateTimeToStr's form, "ddddd" the short date,
// "tt" the long time; unknown letters are copied.
String FormatDateTime(std::string_view format, TDateTime value);

// A date and a time of day as one value: the time runs forward from the
// date's midnight, also before day 0 (a date of -1 with 06:00 is -1.25).
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// A value as milliseconds counted from the start of 1 January of year 1
// (that day is day 1, so its midnight is 86 400 000), as the dataset
// framework stores date-times, and back; MSecsToDateTime rounds nothing.
double DateTimeToMSecs(TDateTime value);
TDateTime MSecsToDateTime(double msecs);

// A date and time as the platform reads one: a date of one, two or three
// numbers in the order of ShortDateFormat's d, m and y letters separated by
// DateSeparator (two numbers: the current year; a year of one or two digits
// falls within 50 years of the current one), optionally followed by a time
// h[:n[:s[.z]]] with an optional AM or PM; or a time alone. StrToDateTime
// raises EConvertError "'text' is not a valid date and time".
bool TryStrToDateTime(std::string_view text, TDateTime& value);
TDateTime StrToDateTime(std::string_view text);
