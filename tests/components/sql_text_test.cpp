// The checked names, delimited identifiers and quoted literals the
// components build their SQL from.
#include <gtest/gtest.h>

#include "CTLibSqlText.h"

namespace {

// One row of the server-name table: the text passed to IsServerName and whether it must be
// accepted.
struct NameCase {
  const char* Name;
  bool Valid;
};

class ServerNames : public ::testing::TestWithParam<NameCase> {};

// The failure message prints the name between quotes, so a leading blank or a newline in a refused
// case stays visible.
TEST_P(ServerNames, AreTheRegularIdentifiersOnly) {
  EXPECT_EQ(IsServerName(GetParam().Name), GetParam().Valid) << '"' << GetParam().Name << '"';
}

// Thirty characters pass and thirty-one fail. A leading digit, '#' or '@' is refused, as is an
// empty name or any blank, quote, bracket, semicolon, dash, dot or newline.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerNames,
    ::testing::Values(NameCase{"master", true}, NameCase{"pubs2", true}, NameCase{"_x$#@9", true},
                      NameCase{"caf\xc3\xa9", true}, NameCase{"abcdefghijabcdefghijabcdefghij", true},
                      NameCase{"abcdefghijabcdefghijabcdefghijk", false}, NameCase{"", false},
                      NameCase{"1pubs", false}, NameCase{"#temp", false}, NameCase{"@v", false},
                      NameCase{"master delete master..victim", false}, NameCase{"a;b", false},
                      NameCase{"a'b", false}, NameCase{"a]b", false}, NameCase{"a\"b", false},
                      NameCase{"a-b", false}, NameCase{"a.b", false}, NameCase{" pubs2", false},
                      NameCase{"a\nb", false}));

// Each text with its two expected forms: the bracket-delimited name and the single-quoted literal.
struct QuoteCase {
  const char* Text;
  const char* Delimited;
  const char* Literal;
};

class Quoting : public ::testing::TestWithParam<QuoteCase> {};

// Each form doubles only its own closing character. For "]]''", the brackets give "[" + "]]]]" +
// "''" + "]", and the quotes give "'" + "]]" + "''''" + "'".
TEST_P(Quoting, DoublesTheClosingCharacter) {
  EXPECT_EQ(DelimitedName(GetParam().Text), GetParam().Delimited);
  EXPECT_EQ(QuotedLiteral(GetParam().Text), GetParam().Literal);
}

// In the statement-shaped case the inner quote is doubled, so the whole text stays one literal.
INSTANTIATE_TEST_SUITE_P(Table, Quoting,
                         ::testing::Values(QuoteCase{"", "[]", "''"}, QuoteCase{"plain", "[plain]", "'plain'"},
                                           QuoteCase{"it's", "[it's]", "'it''s'"},
                                           QuoteCase{"a]b", "[a]]b]", "'a]b'"},
                                           QuoteCase{"x'; drop table t --", "[x'; drop table t --]",
                                                     "'x''; drop table t --'"},
                                           QuoteCase{"]]''", "[]]]]'']", "']]'''''"}));

// String fields instead of char pointers, so the case with an embedded NUL keeps all three of its
// characters.
struct IdentifierCase {
  String Name;
  String Written;
};

class SqlIdentifiers : public ::testing::TestWithParam<IdentifierCase> {};

// As the server reads names: plain ones as they stand, anything else (a
// blank, a quote, a colon, a reserved word in any case, a NUL) delimited.
TEST_P(SqlIdentifiers, StandAsTheyAreOnlyWhenTheServerReadsOneName) {
  EXPECT_EQ(SqlIdentifier(GetParam().Name), GetParam().Written);
}

// "#temp" and "status" stay plain, but "9a" is delimited because it starts with a digit. The NUL
// case is built with explicit lengths 3 and 5.
INSTANTIATE_TEST_SUITE_P(
    Table, SqlIdentifiers,
    ::testing::Values(IdentifierCase{"t1", "t1"}, IdentifierCase{"#temp", "#temp"},
                      IdentifierCase{"status", "status"}, IdentifierCase{"my table", "[my table]"},
                      IdentifierCase{"it's", "[it's]"}, IdentifierCase{"x:y", "[x:y]"},
                      IdentifierCase{"order", "[order]"}, IdentifierCase{"Select", "[Select]"},
                      IdentifierCase{"a]b", "[a]]b]"}, IdentifierCase{"", "[]"}, IdentifierCase{"9a", "[9a]"},
                      IdentifierCase{String("a\0b", 3), String("[a\0b]", 5)}));

}  // namespace
