// The tokenizer on its own: kinds, values, byte spans, lines and columns,
// which the case files see only through error lines.
#include <gtest/gtest.h>

#include "parser/Lexer.h"

namespace {

using tsql::Token;
using tsql::TokenKind;

TEST(Lexer, TokensCarryKindSpanLineAndColumn) {
  const std::string_view text = "select [a b],\r\n  @v /* x\n y */ 'it''s' -- c\n\t0x1F >= ?";
  std::vector<Token> t = tsql::Tokenize(text, false);
  struct Want {
    TokenKind kind;
    const char* raw;
    const char* value;
    int line;
    int column;
  };
  // End sits one column past the final "?": that is at 10, so End is at 11.
  const Want want[] = {
      {TokenKind::Identifier, "select", "select", 1, 1},
      {TokenKind::QuotedIdentifier, "[a b]", "a b", 1, 8},
      {TokenKind::Punct, ",", "", 1, 13},
      {TokenKind::Variable, "@v", "", 2, 3},
      {TokenKind::String, "'it''s'", "it's", 3, 7},
      {TokenKind::Binary, "0x1F", "1f", 4, 2},
      {TokenKind::Punct, ">=", "", 4, 7},
      {TokenKind::Placeholder, "?", "", 4, 10},
      {TokenKind::End, "", "", 4, 11},
  };
  ASSERT_EQ(std::size(want), t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(want[i].kind, t[i].kind);
    EXPECT_EQ(want[i].raw, t[i].text);
    // Offset is a byte position into the original text, so it must slice out exactly the token's
    // raw text.
    EXPECT_EQ(text.substr(t[i].offset, t[i].text.size()), t[i].text);
    EXPECT_EQ(want[i].line, t[i].line);
    EXPECT_EQ(want[i].column, t[i].column);
    // An empty value in the table means the token's value is not checked.
    if (*want[i].value) {
      EXPECT_EQ(want[i].value, t[i].value);
    }
  }
}

TEST(Lexer, DoubleQuotesFollowTheQuotedIdentifierSetting) {
  // The second argument of Tokenize is the quoted-identifier setting.
  EXPECT_EQ(TokenKind::String, tsql::Tokenize("\"a\"", false)[0].kind);
  EXPECT_EQ(TokenKind::QuotedIdentifier, tsql::Tokenize("\"a\"", true)[0].kind);
}

// A number stops where its form breaks. "1e" and "1e+" lack exponent digits, so each yields
// Integer "1" of length 1. "0x" alone is a Binary of length 2, and "0xfg" stops before g, giving
// length 3.
TEST(Lexer, NumbersOfEveryForm) {
  const struct {
    const char* text;
    TokenKind kind;
    std::size_t length;  // of the number token; what follows starts a new one
  } cases[] = {
      {"12", TokenKind::Integer, 2},   {"1.5", TokenKind::Decimal, 3},
      {".5", TokenKind::Decimal, 2},   {"3.", TokenKind::Decimal, 2},
      {"1e5", TokenKind::Float, 3},    {"2.5E-3", TokenKind::Float, 6},
      {"1e", TokenKind::Integer, 1},   {"1e+", TokenKind::Integer, 1},
      {"0x", TokenKind::Binary, 2},    {"0xfg", TokenKind::Binary, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Token> t = tsql::Tokenize(c.text, false);
    EXPECT_EQ(c.kind, t[0].kind);
    EXPECT_EQ(c.length, t[0].text.size());
  }
}

TEST(Lexer, AFaultEndsTheListWithItsError) {
  const struct {
    const char* text;
    int number;
    int line;
  } cases[] = {
      {"select 'abc", 105, 1}, {"select\n[abc", 105, 2}, {"a /* /* */", 113, 1},
      {"a\n\n`", 102, 3},      {"@", 102, 1},           {"a \x01", 102, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Token> t = tsql::Tokenize(c.text, false);
    EXPECT_EQ(TokenKind::Invalid, t.back().kind);
    EXPECT_EQ(c.number, t.back().errorNumber);
    EXPECT_EQ(c.line, t.back().line);
    EXPECT_FALSE(t.back().value.empty());
  }
}

}  // namespace

// A plain identifier is one Identifier token that is no reserved word; the
// rule agrees with what the tokenizer makes of the same text.
TEST(Lexer, PlainIdentifiersAreSingleNonReservedNames) {
  struct Case {
    const char* name;
    bool plain;
  };
  // Reserved words are refused whatever their case: "Order" and "KEY" fail like "select". UTF-8
  // letters are accepted.
  const Case cases[] = {
      {"t1", true},        {"_x$#@", true},    {"#tmp", true},   {"\xC3\xA9t\xC3\xA9", true},
      {"status", true},    {"", false},        {"1a", false},    {"a b", false},
      {"a'b", false},      {"a:b", false},     {"a]b", false},   {"a.b", false},
      {"@v", false},       {"select", false},  {"Order", false}, {"KEY", false},
      {"a-b", false},      {"$a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tsql::IsPlainIdentifier(c.name), c.plain) << c.name;
    if (!c.plain || std::string_view(c.name).empty()) continue;
    const std::vector<Token> tokens = tsql::Tokenize(c.name, false);
    // A plain name must tokenize to exactly one Identifier followed by End.
    ASSERT_EQ(tokens.size(), 2u) << c.name;
    EXPECT_EQ(tokens[0].kind, TokenKind::Identifier) << c.name;
  }
}
