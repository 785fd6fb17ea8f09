// ECTLibException and the table of its built-in texts.
#include "CTLibExceptions.h"

#include <cctype>
#include <optional>

// The position of each text is its number as CTLibErrorMessage reads it. Inserting or reordering
// entries renumbers every later text. The 25 entries fill CTLibErrorTextCount exactly.
const std::array<const char*, CTLibErrorTextCount> CTLibErrorTexts = {
    "ctx_alloc Failed",
    "ct_init Failed",
    "cs_loc_alloc Failed",
    "ct_callback Failed for CS_SERVERMSG_CB",
    "ct_callback Failed for CS_CLIENTMSG_CB",
    "ct_callback Failed for CS_COMPLETION_CB",
    "Invalid MaxConnect value",
    "Invalid TimeOut value",
    "ct_con_alloc Failed",
    "ct_con_props CS_ASYNC_NOTIFS Failed",
    "ct_con_props CS_BULK_LOGIN Failed",
    "ct_con_props CS_DIAG_TIMEOUT Failed",
    "ct_con_props CS_EXTRA_INF Failed",
    "ct_con_props CS_HIDDEN_KEYS Failed",
    "ct_con_props CS_LOGIN_STATUS Failed",
    "ct_con_props CS_SEC_ENCRYPTION Failed",
    "ct_con_props CS_SEC_NEGOTIATE Failed",
    "ct_con_props CS_PACKETSIZE Failed",
    "ct_con_props CS_USERNAME Failed",
    "ct_con_props CS_PASSWORD Failed",
    "ct_con_props CS_APPNAME Failed",
    "ct_con_props CS_HOSTNAME Failed",
    "ct_command Failed",
    "ct_send Failed",
    "cs_locale Failed",
};

namespace {

// The value of an integer written as the runtime's string-to-integer
// conversion reads it, or nothing when the text is not such a number. Values
// far outside the table's range stop being accumulated, so no text overflows.
std::optional<long long> ParseIntegerText(const String& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // Only one sign is read. A second one, as in "--3", is not a digit and makes the parse fail.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  int base = 10;
  // A single "$", "x" or "X" switches to hexadecimal, so "$1A" and "x1a" both read as 26. Leading
  // "0x" is tested only when that fails.
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }

  // Text holding nothing but blanks, a sign or a prefix (as in "", "-" or "0x") is not a number.
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int digit;
    if (std::isdigit(c)) digit = c - '0';
    else if (base == 16 && std::isxdigit(c)) digit = std::tolower(c) - 'a' + 10;
    else return std::nullopt;
    // Accumulation stops once the value reaches 2 to the 40th, far above 24. Later characters are
    // still checked, so trailing non-digits still reject the text.
    if (value < (1LL << 40)) value = value * base + digit;
  }
  // "-0" yields 0 and therefore selects text 0.
  return negative ? -value : value;
}

}  // namespace

String CTLibErrorMessage(const String& Msg) {
  auto number = ParseIntegerText(Msg);
  // For example, "3" gives "ct_callback Failed for CS_SERVERMSG_CB", "0x18" gives 24 and
  // "cs_locale Failed", while "25", "-1" and "3 " all return Msg unchanged.
  if (number && *number >= 0 && *number < CTLibErrorTextCount) return CTLibErrorTexts[*number];
  return Msg;
}

// The message is resolved before the base Exception is built, so the stored text is already the
// final one.
ECTLibException::ECTLibException(const String& Msg) : Exception(CTLibErrorMessage(Msg)) {}
