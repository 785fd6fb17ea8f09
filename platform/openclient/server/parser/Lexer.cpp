// The tokenizer of T-SQL batches. A single forward pass over the bytes: every
// branch consumes at least one byte, so it ends on any input. Bytes of 0x80
// and above belong to identifiers (UTF-8 names); any other byte no token can
// begin with becomes an Invalid token.
#include "parser/Lexer.h"

#include <algorithm>
#include <iterator>
#include <cctype>

namespace tsql {

namespace {

// The server's reserved words, sorted for binary search.
constexpr std::string_view kReserved[] = {
    "add", "all", "alter", "and", "any", "as", "asc", "at", "authorization", "avg",
    "begin", "between", "break", "browse", "bulk", "by", "cascade", "case", "check",
    "checkpoint", "close", "clustered", "coalesce", "commit", "compute", "constraint",
    "continue", "convert", "count", "create", "current", "cursor", "database", "dbcc",
    "deallocate", "declare", "default", "delete", "desc", "disk", "distinct", "double",
    "drop", "dump", "else", "end", "endtran", "errlvl", "escape", "except", "exec",
    "execute", "exists", "exit", "fetch", "fillfactor", "for", "foreign", "from",
    "function", "goto", "grant", "group", "having", "holdlock", "identity",
    "identity_insert", "if", "in", "index", "inner", "insert", "intersect", "into", "is",
    "isolation", "join", "key", "kill", "left", "level", "like", "lineno", "load", "lock",
    "max", "min", "mirror", "national", "noholdlock", "nonclustered", "not", "null",
    "nullif", "of", "off", "offsets", "on", "once", "only", "open", "option", "or",
    "order", "out", "outer", "output", "over", "partition", "perm", "permanent", "plan",
    "prepare", "primary", "print", "privileges", "proc", "procedure", "public",
    "raiserror", "read", "readtext", "reconfigure", "references", "return", "revoke",
    "right", "role", "rollback", "rowcount", "rows", "rule", "save", "schema", "select",
    "set", "setuser", "shared", "shutdown", "some", "statistics", "sum", "table",
    "temporary", "textsize", "then", "to", "top", "tran", "transaction", "trigger",
    "truncate", "tsequal", "union", "unique", "update", "use", "user", "using", "values",
    "varying", "view", "waitfor", "when", "where", "while", "with", "work", "writetext",
};

// A name may begin with a letter, '_', '#' or any byte of 0x80 and above, but not with a digit or
// '@', so "1ab" lexes as the integer 1 followed by the name "ab".
bool IsNameStart(unsigned char c) {
  return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80;
}

// After its first byte a name may also hold digits, '$' and '@', so "a@b" is one identifier rather
// than a name followed by a variable.
bool IsNamePart(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0x80;
}

// Each byte is cast to unsigned char before std::tolower, because passing a negative char, as
// bytes of 0x80 and above are where char is signed, is undefined behaviour.
String Lower(std::string_view s) {
  String out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

class Lexer {
 public:
  Lexer(std::string_view text, bool quotedIdentifier)
      : FText(text), FQuotedIdentifier(quotedIdentifier) {}

  // Alternates skipping blanks and comments with lexing one token, so the returned list always
  // ends with either an End token or the single Invalid token that stopped the pass.
  std::vector<Token> Run() {
    while (true) {
      SkipBlanksAndComments();
      if (FFailed) break;
      if (FPos >= FText.size()) {
        Token end = Begin();
        end.kind = TokenKind::End;
        FTokens.push_back(std::move(end));
        break;
      }
      LexToken();
      if (FFailed) break;
    }
    return std::move(FTokens);
  }

 private:
  // Reads past the end as 0, which matches none of the characters tested, so lookaheads such as
  // At(FPos + 1) need no bounds check.
  unsigned char At(std::size_t i) const {
    return i < FText.size() ? static_cast<unsigned char>(FText[i]) : 0;
  }

  // Moves over n bytes, counting lines and columns.
  void Advance(std::size_t n = 1) {
    // Stops at the end of the text even when n is larger; columns count bytes, so a multi-byte
    // UTF-8 character advances the column by more than one.
    for (; n > 0 && FPos < FText.size(); --n, ++FPos) {
      if (FText[FPos] == '\n') {
        ++FLine;
        FColumn = 1;
      } else {
        ++FColumn;
      }
    }
  }

  // Taken before any byte of the token is consumed; Finish later cuts the token's raw text from
  // this offset to the current position.
  Token Begin() const {
    Token t;
    t.offset = FPos;
    t.line = FLine;
    t.column = FColumn;
    return t;
  }

  void Finish(Token& t, TokenKind kind) {
    t.kind = kind;
    t.text = FText.substr(t.offset, FPos - t.offset);
    FTokens.push_back(std::move(t));
  }

  // The Invalid token's text is at most its first byte, and its value carries the message; FFailed
  // makes Run stop after this token.
  void Fail(Token t, int number, String message) {
    t.kind = TokenKind::Invalid;
    t.errorNumber = number;
    t.value = std::move(message);
    t.text = FText.substr(t.offset, std::min<std::size_t>(1, FText.size() - t.offset));
    FTokens.push_back(std::move(t));
    FFailed = true;
  }

  void SkipBlanksAndComments() {
    while (FPos < FText.size()) {
      unsigned char c = At(FPos);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        Advance();
      } else if (c == '-' && At(FPos + 1) == '-') {
        while (FPos < FText.size() && FText[FPos] != '\n') Advance();
      } else if (c == '/' && At(FPos + 1) == '*') {
        if (!SkipBlockComment()) return;
      } else {
        return;
      }
    }
  }

  // Block comments nest, as the server's do.
  bool SkipBlockComment() {
    Token start = Begin();
    int depth = 0;
    while (FPos < FText.size()) {
      if (At(FPos) == '/' && At(FPos + 1) == '*') {
        ++depth;
        Advance(2);
      } else if (At(FPos) == '*' && At(FPos + 1) == '/') {
        Advance(2);
        if (--depth == 0) return true;
      } else {
        Advance();
      }
    }
    Fail(start, 113, "Missing end comment mark '*/'.");
    return false;
  }

  void LexToken() {
    unsigned char c = At(FPos);
    // A '.' counts as the start of a number only when a digit follows (".5" is Decimal); otherwise
    // it falls through to punctuation. With quoted identifiers off, "..." is a string like '...'.
    if (c == '\'') return LexQuoted('\'', TokenKind::String);
    if (c == '"') {
      return LexQuoted('"', FQuotedIdentifier ? TokenKind::QuotedIdentifier : TokenKind::String);
    }
    if (c == '[') return LexBracketed();
    if (std::isdigit(c) || (c == '.' && std::isdigit(At(FPos + 1)))) return LexNumber();
    if (c == '@') return LexVariable();
    if (IsNameStart(c)) return LexName();
    LexPunct();
  }

  // A quoted text; a doubled quote stands for one.
  void LexQuoted(char quote, TokenKind kind) {
    // The token's text keeps the quotes as written while its value holds the unescaped content:
    // 'it''s' gives the value it's. When unclosed, the message quotes the rest of the batch after
    // the opening quote, cut by Utf8PrefixLength to 255.
    Token t = Begin();
    Advance();
    String value;
    while (true) {
      if (FPos >= FText.size()) {
        std::string_view rest = FText.substr(t.offset + 1);
        rest = rest.substr(0, Utf8PrefixLength(rest, 255));
        return Fail(t, 105, "Unclosed quote before the character string '" + String(rest) + "'.");
      }
      char c = FText[FPos];
      if (c == quote) {
        if (At(FPos + 1) == static_cast<unsigned char>(quote)) {
          value += quote;
          Advance(2);
          continue;
        }
        Advance();
        break;
      }
      value += c;
      Advance();
    }
    t.value = std::move(value);
    Finish(t, kind);
  }

  // A bracketed name is a QuotedIdentifier whatever the quoted-identifier setting; "]]" inside
  // stands for one ']', so [a]]b] has the value a]b.
  void LexBracketed() {
    Token t = Begin();
    Advance();
    String value;
    while (true) {
      if (FPos >= FText.size()) {
        std::string_view rest = FText.substr(t.offset + 1);
        rest = rest.substr(0, Utf8PrefixLength(rest, 255));
        return Fail(t, 105, "Unclosed quote before the character string '" + String(rest) + "'.");
      }
      char c = FText[FPos];
      if (c == ']') {
        if (At(FPos + 1) == ']') {
          value += ']';
          Advance(2);
          continue;
        }
        Advance();
        break;
      }
      value += c;
      Advance();
    }
    t.value = std::move(value);
    Finish(t, TokenKind::QuotedIdentifier);
  }

  void LexNumber() {
    Token t = Begin();
    // "0x" with no hex digits still gives a Binary token, with an empty value; "0x1g" lexes as
    // Binary "1" followed by the name "g".
    if (At(FPos) == '0' && (At(FPos + 1) == 'x' || At(FPos + 1) == 'X')) {
      Advance(2);
      std::size_t digits = FPos;
      while (std::isxdigit(At(FPos))) Advance();
      t.value = Lower(FText.substr(digits, FPos - digits));
      return Finish(t, TokenKind::Binary);
    }
    TokenKind kind = TokenKind::Integer;
    while (std::isdigit(At(FPos))) Advance();
    // "12." is a Decimal with no fraction digits, and ".5" reaches here through the '.' check in
    // LexToken.
    if (At(FPos) == '.') {
      kind = TokenKind::Decimal;
      Advance();
      while (std::isdigit(At(FPos))) Advance();
    }
    // An exponent needs its digits; without them the letter starts a name.
    unsigned char e = At(FPos);
    if (e == 'e' || e == 'E') {
      // `digits` looks past the 'e' and an optional sign without consuming them: "1e5" and "1e-5"
      // are Float, while "1e" and "1e+" stay Integer 1, leaving "e" to lex as a name.
      std::size_t digits = FPos + 1;
      if (At(digits) == '+' || At(digits) == '-') ++digits;
      if (std::isdigit(At(digits))) {
        kind = TokenKind::Float;
        Advance(digits - FPos);
        while (std::isdigit(At(FPos))) Advance();
      }
    }
    Finish(t, kind);
  }

  void LexVariable() {
    Token t = Begin();
    bool global = At(FPos + 1) == '@';
    std::size_t nameStart = FPos + (global ? 2 : 1);
    // Rejects a bare '@', "@ x" and "@@@x" with error 102; the token's text keeps its '@' or "@@"
    // prefix ("@@rowcount" is a GlobalVariable).
    if (!IsNamePart(At(nameStart)) || At(nameStart) == '@') {
      Advance();
      return Fail(t, 102, "Incorrect syntax near '@'.");
    }
    Advance(nameStart - FPos);
    while (IsNamePart(At(FPos))) Advance();
    Finish(t, global ? TokenKind::GlobalVariable : TokenKind::Variable);
  }

  void LexName() {
    Token t = Begin();
    while (IsNamePart(At(FPos))) Advance();
    // The value keeps the spelling as written and `lower` serves keyword comparison; reserved
    // words are still emitted as Identifier tokens here.
    t.value = String(FText.substr(t.offset, FPos - t.offset));
    t.lower = Lower(t.value);
    Finish(t, TokenKind::Identifier);
  }

  void LexPunct() {
    Token t = Begin();
    unsigned char c = At(FPos), d = At(FPos + 1);
    std::size_t n = 0;
    // Two-byte operators are matched first so that "<>" or "!=" is not split; a lone '!' is in
    // neither set and fails with error 102, and '?' becomes a Placeholder token.
    if ((c == '<' && (d == '>' || d == '=')) || (c == '>' && d == '=') ||
        (c == '!' && (d == '=' || d == '<' || d == '>')) || (c == '*' && d == '=') ||
        (c == '=' && d == '*')) {
      n = 2;
    } else if (std::string_view("=<>+-*/%&|^~(),.;?:").find(static_cast<char>(c)) !=
                   std::string_view::npos &&
               c != 0) {
      n = 1;
    }
    if (n == 0) {
      Advance();
      return Fail(t, 102, "Incorrect syntax near '" + String(1, static_cast<char>(c)) + "'.");
    }
    Advance(n);
    Finish(t, c == '?' ? TokenKind::Placeholder : TokenKind::Punct);
  }

  std::string_view FText;
  bool FQuotedIdentifier;
  std::size_t FPos = 0;
  int FLine = 1;
  int FColumn = 1;
  bool FFailed = false;
  std::vector<Token> FTokens;
};

}  // namespace

bool IsReservedWord(std::string_view lower) {
  // Expects lower-cased input; binary_search only works while kReserved stays sorted, so a word
  // added out of order would never be found.
  return std::binary_search(std::begin(kReserved), std::end(kReserved), lower);
}

bool IsPlainIdentifier(std::string_view name) {
  // True only for a name that could stand unquoted: "t1" passes, while "1t", "a-b" and "order" (a
  // reserved word) do not.
  if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!IsNamePart(static_cast<unsigned char>(c))) return false;
  return !IsReservedWord(Lower(name));
}

bool SplitQualifiedName(std::string_view name, std::vector<String>& parts) {
  // Starts with one empty part, so an empty name yields {""} and returns true; "db..t" yields
  // {"db", "", "t"}.
  parts.assign(1, String());
  for (std::size_t at = 0; at < name.size();) {
    const char c = name[at];
    if (c == '.') {
      parts.emplace_back();
      ++at;
      continue;
    }
    // A '[' or '"' opens a delimited part only at the start of a part; elsewhere it is kept as an
    // ordinary byte, so "a[b" is one part.
    if ((c != '[' && c != '"') || !parts.back().empty()) {
      parts.back() += c;
      ++at;
      continue;
    }
    const char close = c == '[' ? ']' : '"';
    for (++at;; ++at) {
      if (at >= name.size()) return false;
      if (name[at] != close) {
        parts.back() += name[at];
      } else if (at + 1 < name.size() && name[at + 1] == close) {
        parts.back() += close;
        ++at;
      } else {
        break;
      }
    }
    ++at;
    // Only a dot or the end may follow a closing delimiter, so "[a].c" gives {"a", "c"} but "[a]b"
    // returns false, as does an unclosed "[a".
    if (at < name.size() && name[at] != '.') return false;
  }
  return true;
}

std::vector<Token> Tokenize(std::string_view text, bool quotedIdentifier) {
  return Lexer(text, quotedIdentifier).Run();
}

}  // namespace tsql
