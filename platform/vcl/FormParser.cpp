// The parser of form resource text: tokens, then the tree of objects and
// their property values. Every fault raises EReadError with its line.
#include "FormParser.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace form_parser {

String LinePrefix(const String& sourceName, int line) {
  return (sourceName.empty() ? String("Line ") : sourceName + ", line ") + std::to_string(line) +
         ": ";
}

namespace {

constexpr int kMaxDepth = 256;  // deeper nesting is no form, and would exhaust the stack

enum TTokenKind { tkEnd, tkIdent, tkString, tkInteger, tkFloat, tkBinary, tkSymbol };

// Line is the line the token began on, and only the field of its kind is filled.
struct TToken {
  TTokenKind Kind = tkEnd;
  int Line = 1;
  String Text;        // identifier, string value or the symbol
  std::int64_t Integer = 0;
  double Float = 0;
  TBytes Bytes;
};

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
// Expects a hex digit: decimal digits give 0 to 9, and letters a to f in either case give 10 to
// 15.
int HexValue(char c) {
  return IsDigit(c) ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// Case-insensitive comparison of whole strings: "END" equals "end", but "ends" does not.
bool SameText(const String& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

// Encodes a code point as UTF-8 in one to four bytes by range. Example: 0xE9 gives 0xC3 (0xC0 |
// 0xE9 >> 6) and 0xA9 (0x80 | 0x29). Callers reject surrogates and codes above 0x10FFFF first.
void AppendUtf8(String& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Produces tokens on demand; it keeps a view of the text and a reference to the source name, so
// both must outlive it.
class TLexer {
 public:
  TLexer(std::string_view text, const String& sourceName) : FText(text), FSource(sourceName) {
    // A byte-order mark is not part of the text.
    if (FText.substr(0, 3) == "\xEF\xBB\xBF") FPos = 3;
  }

  // Every lexer and parser error ends here, as an EReadError carrying the line.
  [[noreturn]] void Fail(int line, const String& message) const {
    throw EReadError(LinePrefix(FSource, line) + message, line);
  }

  TToken Next() {
    SkipBlanks();
    TToken token;
    token.Line = FLine;
    // At the end of the text the token keeps its default kind, tkEnd.
    if (FPos >= FText.size()) return token;
    char c = FText[FPos];
    if (IsIdentStart(c)) {
      token.Kind = tkIdent;
      token.Text = ReadIdent();
    } else if (c == '\'' || c == '#') {
      token.Kind = tkString;
      token.Text = ReadString();
    } else if (IsDigit(c) || c == '$' ||
               ((c == '-' || c == '+') && FPos + 1 < FText.size() &&
                (IsDigit(FText[FPos + 1]) || FText[FPos + 1] == '$'))) {
      ReadNumber(token);
    } else if (c == '{') {
      token.Kind = tkBinary;
      token.Bytes = ReadBinary();
    } else if (String("=:[](),<>+").find(c) != String::npos) {
      token.Kind = tkSymbol;
      token.Text = String(1, c);
      ++FPos;
    } else {
      Fail(FLine, "Unexpected character " + Describe(c));
    }
    return token;
  }

 private:
  // Printable ASCII is shown quoted, anything else as its code: a tab gives "#9".
  static String Describe(char c) {
    auto code = static_cast<unsigned char>(c);
    if (code > 32 && code < 127) return String("'") + c + "'";
    return "#" + std::to_string(code);
  }

  // Line feeds advance the line count; carriage returns are skipped as blanks, so CR LF counts as
  // one line.
  void SkipBlanks() {
    while (FPos < FText.size()) {
      char c = FText[FPos];
      if (c == '\n')
        ++FLine;
      else if (c != ' ' && c != '\t' && c != '\r')
        break;
      ++FPos;
    }
  }

  String ReadIdent() {
    std::size_t start = FPos;
    for (;;) {
      while (FPos < FText.size() && IsIdentChar(FText[FPos])) ++FPos;
      // A dot joins the parts of a sub-property or dotted name.
      if (FPos + 1 < FText.size() && FText[FPos] == '.' && IsIdentStart(FText[FPos + 1])) {
        ++FPos;
        continue;
      }
      break;
    }
    return String(FText.substr(start, FPos - start));
  }

  // Quoted fragments and character codes written next to each other form one
  // string.
  String ReadString() {
    String value;
    // Example: 'ab'#65'c' reads as the one string abAc.
    while (FPos < FText.size() && (FText[FPos] == '\'' || FText[FPos] == '#')) {
      if (FText[FPos] == '\'')
        ReadQuoted(value);
      else
        ReadCharCode(value);
    }
    return value;
  }

  void ReadQuoted(String& value) {
    ++FPos;
    for (;;) {
      // A string must end on its line; a line break or the end of the text inside it is an error.
      if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r')
        Fail(FLine, "Unterminated string");
      char c = FText[FPos++];
      if (c != '\'') {
        value += c;
      } else if (FPos < FText.size() && FText[FPos] == '\'') {
        value += '\'';
        ++FPos;
      } else {
        return;
      }
    }
  }

  // #nn or #$hh: a character code; codes above 127 are Unicode code points,
  // a surrogate pair written as two codes stands for one character.
  void ReadCharCode(String& value) {
    std::uint32_t code = ReadCode();
    // Example: #55357#56832 pairs 0xD83D with 0xDE00 into 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    if (code >= 0xD800 && code <= 0xDBFF && FPos < FText.size() && FText[FPos] == '#') {
      std::size_t save = FPos;
      std::uint32_t low = ReadCode();
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(value, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
        return;
      }
      // The second code is no low surrogate: it is left unread, and the lone high surrogate fails
      // below.
      FPos = save;
    }
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
      Fail(FLine, "Invalid character code #" + std::to_string(code));
    AppendUtf8(value, code);
  }

  std::uint32_t ReadCode() {
    ++FPos;  // '#'
    bool hex = FPos < FText.size() && FText[FPos] == '$';
    if (hex) ++FPos;
    std::uint64_t code = 0;
    std::size_t digits = 0;
    while (FPos < FText.size() && (hex ? IsHex(FText[FPos]) : IsDigit(FText[FPos]))) {
      code = code * (hex ? 16 : 10) + static_cast<std::uint64_t>(HexValue(FText[FPos]));
      // Checked after each digit, so the accumulation cannot overflow before the range error.
      if (code > 0x10FFFF) Fail(FLine, "Invalid character code");
      ++FPos;
      ++digits;
    }
    if (digits == 0) Fail(FLine, "Character code expected after #");
    return static_cast<std::uint32_t>(code);
  }

  void ReadNumber(TToken& token) {
    bool negative = FText[FPos] == '-';
    // The sign is consumed here and applied after the digits are read.
    if (FText[FPos] == '-' || FText[FPos] == '+') ++FPos;
    std::size_t start = FPos;
    if (FText[FPos] == '$') {
      ++FPos;
      std::uint64_t value = 0;
      std::size_t digits = 0;
      while (FPos < FText.size() && IsHex(FText[FPos])) {
        // At most 16 hex digits, so the unsigned value never overflows.
        if (++digits > 16) Fail(FLine, "Number out of range");
        value = value * 16 + static_cast<std::uint64_t>(HexValue(FText[FPos++]));
      }
      if (digits == 0) Fail(FLine, "Hexadecimal digits expected after $");
      // Sixteen hex digits are the 64 bits of the number, as written.
      auto bits = static_cast<std::int64_t>(value);
      // -$8000000000000000 is rejected because its negation does not fit; $FFFFFFFFFFFFFFFF reads
      // as -1.
      if (negative && bits == std::numeric_limits<std::int64_t>::min())
        Fail(FLine, "Number out of range");
      token.Kind = tkInteger;
      token.Integer = negative ? -bits : bits;
    } else {
      while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
      bool isFloat = false;
      // A dot makes a float only with a digit after it; "1." is then rejected below as an invalid
      // number.
      if (FPos + 1 < FText.size() && FText[FPos] == '.' && IsDigit(FText[FPos + 1])) {
        isFloat = true;
        ++FPos;
        while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
      }
      // An exponent counts only with digits; otherwise the position returns to the 'e', so "2e"
      // fails below.
      if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
        std::size_t save = FPos++;
        if (FPos < FText.size() && (FText[FPos] == '-' || FText[FPos] == '+')) ++FPos;
        if (FPos < FText.size() && IsDigit(FText[FPos])) {
          isFloat = true;
          while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
        } else {
          FPos = save;
        }
      }
      String digits(FText.substr(start, FPos - start));
      if (isFloat) {
        token.Kind = tkFloat;
        char* end = nullptr;
        errno = 0;
        // strtod reads the digits without their sign, which is applied afterwards; an overflowing
        // value such as 1e999 fails.
        double value = std::strtod(digits.c_str(), &end);
        if (errno == ERANGE || !std::isfinite(value)) Fail(FLine, "Number out of range");
        token.Float = negative ? -value : value;
      } else {
        token.Kind = tkInteger;
        token.Integer = ParseDecimal(digits, negative);
      }
    }
    // A number may not run into letters, digits or a dot, so "12px" and "1.2.3" fail.
    if (FPos < FText.size() && (IsIdentChar(FText[FPos]) || FText[FPos] == '.'))
      Fail(FLine, "Invalid number");
  }

  // Example: "9223372036854775807" is accepted; "9223372036854775808" reaches the minimum and
  // fails when made positive, while after a '-' it is the minimum itself.
  std::int64_t ParseDecimal(const String& digits, bool negative) {
    // Accumulated as a negative number, whose range is one larger.
    std::int64_t value = 0;
    for (char c : digits) {
      int d = c - '0';
      // Stops before value * 10 - d drops below the minimum: with d = 9, a value of
      // -922337203685477580 is below (min + 9) / 10 = -922337203685477579 and fails, while with d
      // = 8 it passes.
      if (value < (std::numeric_limits<std::int64_t>::min() + d) / 10)
        Fail(FLine, "Number out of range");
      value = value * 10 - d;
    }
    if (!negative) {
      if (value == std::numeric_limits<std::int64_t>::min()) Fail(FLine, "Number out of range");
      value = -value;
    }
    return value;
  }

  // Hex digit pairs become bytes, with blanks and line breaks allowed between any digits: {0A 1b}
  // gives 0x0A and 0x1B.
  TBytes ReadBinary() {
    int startLine = FLine;
    ++FPos;  // '{'
    TBytes bytes;
    int high = -1;
    for (;;) {
      SkipBlanks();
      // Reported at the line of the opening brace, where the data began.
      if (FPos >= FText.size()) Fail(startLine, "Missing } at the end of binary data");
      char c = FText[FPos++];
      if (c == '}') break;
      if (!IsHex(c)) Fail(FLine, "Invalid binary data: " + Describe(c) + " is no hexadecimal digit");
      if (high < 0) {
        high = HexValue(c);
      } else {
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + HexValue(c)));
        high = -1;
      }
    }
    if (high >= 0) Fail(FLine, "Invalid binary data: odd number of hexadecimal digits");
    return bytes;
  }

  std::string_view FText;
  const String& FSource;
  std::size_t FPos = 0;
  int FLine = 1;
};

class TParser {
 public:
  // Reads the first token at once, so FToken always holds the current token not yet consumed.
  TParser(std::string_view text, const String& sourceName) : FLexer(text, sourceName) { Advance(); }

  std::unique_ptr<TObjectNode> ParseResource() {
    auto root = ParseObject(0);
    // Only blanks may follow the root object's end.
    if (FToken.Kind != tkEnd) Fail("Text after the end of the root object");
    return root;
  }

 private:
  // Errors are reported at the current token's line.
  [[noreturn]] void Fail(const String& message) const { FLexer.Fail(FToken.Line, message); }

  void Advance() { FToken = FLexer.Next(); }

  bool IsSymbol(char c) const {
    // Symbol tokens are always one character, so the first is the symbol.
    return FToken.Kind == tkSymbol && FToken.Text[0] == c;
  }
  bool IsWord(const char* word) const { return FToken.Kind == tkIdent && SameText(FToken.Text, word); }

  // Names the current token for messages; identifiers appear as written, other kinds by category.
  String Found() const {
    switch (FToken.Kind) {
      case tkEnd: return "the end of the text";
      case tkIdent: return FToken.Text;
      case tkString: return "a string";
      case tkInteger:
      case tkFloat: return "a number";
      case tkBinary: return "binary data";
      case tkSymbol: return "'" + FToken.Text + "'";
    }
    return String();
  }

  void Expect(char symbol) {
    if (!IsSymbol(symbol)) Fail(String("'") + symbol + "' expected, found " + Found());
    Advance();
  }

  String ExpectIdent(const char* what) {
    // Dotted identifiers are refused where a plain name is needed: object names, class names and
    // set members.
    if (FToken.Kind != tkIdent || FToken.Text.find('.') != String::npos)
      Fail(String(what) + " expected, found " + Found());
    String text = FToken.Text;
    Advance();
    return text;
  }

  std::unique_ptr<TObjectNode> ParseObject(int depth) {
    // Depth counts from 0 at the root, so at most 257 levels are read.
    if (depth > kMaxDepth) Fail("Objects are nested too deeply");
    if (IsWord("inherited") || IsWord("inline"))
      Fail("Inherited and inline objects are not supported");
    if (!IsWord("object")) Fail("object expected, found " + Found());
    auto node = std::make_unique<TObjectNode>();
    node->Line = FToken.Line;
    Advance();
    String first = ExpectIdent("Object name or class name");
    // "object Button1: TButton" gives a name and a class; "object TButton" gives only the class,
    // with an empty name.
    if (IsSymbol(':')) {
      Advance();
      node->Name = first;
      node->ClassName = ExpectIdent("Class name");
    } else {
      node->ClassName = first;
    }
    for (;;) {
      if (IsWord("end")) {
        Advance();
        return node;
      }
      // Nested objects and properties may interleave; Items keeps them in text order.
      if (IsWord("object") || IsWord("inherited") || IsWord("inline")) {
        node->Items.emplace_back(ParseObject(depth + 1));
      } else if (FToken.Kind == tkIdent) {
        node->Items.emplace_back(ParseProperty());
      } else if (FToken.Kind == tkEnd) {
        // Names the object, or its class when unnamed, and the line it began on, since the end of
        // the text does not show where end was missing.
        FLexer.Fail(FToken.Line, "end expected for object " +
                                     (node->Name.empty() ? node->ClassName : node->Name) +
                                     " begun at line " + std::to_string(node->Line) +
                                     ", found the end of the text");
      } else {
        Fail("Property name, object or end expected, found " + Found());
      }
    }
  }

  TPropNode ParseProperty() {
    TPropNode prop;
    prop.Name = FToken.Text;
    prop.Line = FToken.Line;
    Advance();
    Expect('=');
    prop.Value = ParseValue();
    return prop;
  }

  // A string and the strings joined to it by +.
  String ParseStringExpression() {
    String value = FToken.Text;
    Advance();
    while (IsSymbol('+')) {
      Advance();
      // Example: 'ab' + 'cd' gives abcd; anything but a string after + is an error.
      if (FToken.Kind != tkString) Fail("String expected after +, found " + Found());
      value += FToken.Text;
      Advance();
    }
    return value;
  }

  TPropValue ParseValue() {
    switch (FToken.Kind) {
      case tkString:
        return ParseStringExpression();
      case tkInteger: {
        std::int64_t value = FToken.Integer;
        Advance();
        return value;
      }
      case tkFloat: {
        double value = FToken.Float;
        Advance();
        return value;
      }
      case tkBinary: {
        // The bytes are moved out, since Advance replaces the token anyway.
        TBytes bytes = std::move(FToken.Bytes);
        Advance();
        return bytes;
      }
      case tkIdent: {
        // The words end and object cannot be values; any other identifier is True or False in any
        // case, or is kept as an identifier value.
        if (IsWord("end") || IsWord("object")) Fail("Property value expected, found " + Found());
        String name = FToken.Text;
        Advance();
        if (SameText(name, "True")) return true;
        if (SameText(name, "False")) return false;
        return TIdentValue{name};
      }
      case tkSymbol:
        if (IsSymbol('[')) return ParseSet();
        if (IsSymbol('(')) return ParseList();
        if (IsSymbol('<')) Fail("Collections are not supported");
        break;
      case tkEnd:
        break;
    }
    Fail("Property value expected, found " + Found());
  }

  TPropValue ParseSet() {
    Advance();
    TSetValue set;
    // [] is an empty set; otherwise members are separated by commas, as in [akLeft, akTop].
    if (IsSymbol(']')) {
      Advance();
      return set;
    }
    for (;;) {
      set.Members.push_back(ExpectIdent("Set member"));
      if (IsSymbol(']')) break;
      Expect(',');
    }
    Advance();
    return set;
  }

  TPropValue ParseList() {
    Advance();
    TStringsValue list;
    // List items are strings with nothing between them: ('a' 'b' + 'c') gives two items, a and bc.
    while (!IsSymbol(')')) {
      if (FToken.Kind != tkString) Fail("String or ) expected in a list, found " + Found());
      list.Items.push_back(ParseStringExpression());
    }
    Advance();
    return list;
  }

  TLexer FLexer;
  TToken FToken;
};

}  // namespace

std::unique_ptr<TObjectNode> Parse(std::string_view text, const String& sourceName) {
  // The parser is a temporary within this one expression, so the text and name it refers to stay
  // alive for the whole parse.
  return TParser(text, sourceName).ParseResource();
}

}  // namespace form_parser
