// The component set's own exception and its 25 built-in texts.
//
// ECTLibException is raised by the components with literal texts; a caller
// may also pass the number of a built-in text, written as text, and gets
// that text as the message.
#pragma once

#include <array>

#include "SysUtils.h"

inline constexpr int CTLibErrorTextCount = 25;

// The built-in texts, by number.
extern const std::array<const char*, CTLibErrorTextCount> CTLibErrorTexts;

class ECTLibException : public Exception {
 public:
  // The message is built-in text N when Msg is an integer N from 0 to 24
  // (decimal, or hexadecimal after "$", "x", "X", "0x" or "0X"; leading
  // blanks and a sign allowed, nothing after the digits); otherwise Msg.
  explicit ECTLibException(const String& Msg);
};

// The built-in text that Msg numbers, or Msg itself; never fails.
String CTLibErrorMessage(const String& Msg);
