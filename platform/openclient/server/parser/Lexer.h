// The parser's tokenizer (private to the parser): cuts a batch into tokens
// with their kind, byte span, line and column. Comments (`--` to the end of
// the line, `/* */` nested) and white space are dropped. A lexical fault
// (unclosed quote or comment, a byte no token can begin with) ends the list
// with an Invalid token carrying the server's error, so that the parser
// reports it only when it reaches it and an earlier syntax error wins.
//
// Relies on the platform String only.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "SysUtils.h"

namespace tsql {

enum class TokenKind {
  Identifier,        // plain name; `lower` holds it lower-cased for keyword tests
  QuotedIdentifier,  // [x], or "x" while quoted identifiers are on; value: x
  Variable,          // @x
  GlobalVariable,    // @@x
  String,            // 'x', or "x" while quoted identifiers are off; value: x
  Integer,
  Decimal,
  Float,
  Binary,            // 0x...; value: the hex digits
  Placeholder,       // ?
  Punct,             // operators and punctuation; text: the characters
  Invalid,           // a lexical fault; errorNumber and value: the message
  End,
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view text;  // the raw characters in the batch
  String value;           // identifier name, string value, hex digits
  String lower;           // Identifier only
  std::size_t offset = 0;
  int line = 1;
  int column = 1;
  int errorNumber = 0;    // Invalid only
};

// The tokens of `text`, always ending with one End or one Invalid token.
std::vector<Token> Tokenize(std::string_view text, bool quotedIdentifier);

// True for the server's reserved words (lower-cased input).
bool IsReservedWord(std::string_view lower);

// True when `name` reads as exactly one plain identifier: a name start
// (letter, "_", "#" or a byte of 0x80 and above), then name characters
// (those, digits, "$" and "@"), and no reserved word in any letter case.
// Any other name must be delimited to be read as one identifier.
bool IsPlainIdentifier(std::string_view name);

// The parts of a qualified object name (`t`, `owner.t`, `db..t`,
// `db.owner.t`), each written plain or delimited ("[a]]b]" or "\"a\"\"b\"",
// the closing character doubled inside): the names they stand for, a dot
// inside a delimited part kept. False for a delimited part left open or
// followed by more than a dot.
bool SplitQualifiedName(std::string_view name, std::vector<String>& parts);

}  // namespace tsql
