// What the canonical text of the case files does not show: the lines and
// source spans the nodes carry, the numbering of placeholders, the depth
// limit, and that no input, however broken, crashes or hangs the parser.
#include <gtest/gtest.h>

#include "parser/Parser.h"
#include "parser/Printer.h"

namespace {

using namespace tsql;

ParseResult Parse(std::string_view text, bool quotedIdentifier = false) {
  ParseOptions o;
  o.quotedIdentifier = quotedIdentifier;
  return ParseBatch(text, o);
}

TEST(ParserLines, StatementsAndExpressionsCarryTheirLine) {
  ParseResult r = Parse("select a\n  from t\n\ninsert t (a)\r\n  values (1,\n 2)\nselect 1");
  ASSERT_TRUE(r.ok) << r.error.message;
  ASSERT_EQ(3u, r.batch.statements.size());
  EXPECT_EQ(1, r.batch.statements[0]->line);
  EXPECT_EQ(4, r.batch.statements[1]->line);
  EXPECT_EQ(7, r.batch.statements[2]->line);
  const auto& ins = static_cast<const InsertStmt&>(*r.batch.statements[1]);
  ASSERT_EQ(2u, ins.values.size());
  EXPECT_EQ(5, ins.values[0]->line);
  EXPECT_EQ(6, ins.values[1]->line);
  const auto& sel = static_cast<const SelectStmt&>(*r.batch.statements[0]);
  EXPECT_EQ(2, sel.query->from[0]->line);
}

TEST(ParserLines, StatementSpansCoverTheirText) {
  const String text = "use db1\n select a from t where a > 1 -- note\nprint 'x'";
  ParseResult r = Parse(text);
  ASSERT_TRUE(r.ok) << r.error.message;
  ASSERT_EQ(3u, r.batch.statements.size());
  auto spanText = [&](const Stmt& s) { return text.substr(s.span.begin, s.span.end - s.span.begin); };
  EXPECT_EQ("use db1", spanText(*r.batch.statements[0]));
  EXPECT_EQ("select a from t where a > 1", spanText(*r.batch.statements[1]));
  EXPECT_EQ("print 'x'", spanText(*r.batch.statements[2]));
}

TEST(ParserSource, ProcedureTextRunsToTheEndOfTheBatch) {
  const String text = "create proc p @a int = 1 as\nselect @a\n/* tail */ return";
  ParseResult r = Parse(text);
  ASSERT_TRUE(r.ok) << r.error.message;
  ASSERT_EQ(1u, r.batch.statements.size());
  const auto& p = static_cast<const CreateProcedureStmt&>(*r.batch.statements[0]);
  EXPECT_EQ(text, p.text);
  EXPECT_EQ(2u, p.body.size());
}

TEST(ParserSource, ViewTextEndsWithItsSelect) {
  ParseResult r = Parse("create view v (x) as select a from t\nselect * from v");
  ASSERT_TRUE(r.ok) << r.error.message;
  ASSERT_EQ(2u, r.batch.statements.size());
  EXPECT_EQ("create view v (x) as select a from t",
            static_cast<const CreateViewStmt&>(*r.batch.statements[0]).text);
}

TEST(ParserPlaceholders, NumberedInOrderAcrossTheBatch) {
  ParseResult r = Parse("UPDATE db1..t1 SET a=?, b=? WHERE 1=1 AND k=? select ? + ?");
  ASSERT_TRUE(r.ok) << r.error.message;
  EXPECT_EQ(5, r.batch.placeholderCount);
  const auto& u = static_cast<const UpdateStmt&>(*r.batch.statements[0]);
  EXPECT_EQ(1, u.sets[0].value->placeholder);
  EXPECT_EQ(2, u.sets[1].value->placeholder);
  EXPECT_EQ(3, u.where->args[1]->args[1]->placeholder);
}

TEST(ParserPlaceholders, AFailedBatchHoldsNoStatements) {
  ParseResult r = Parse("select 1 select 2 from");
  ASSERT_FALSE(r.ok);
  EXPECT_TRUE(r.batch.statements.empty());
}

// Deep nesting of every recursive rule ends in error 191, never in a crash.
TEST(ParserDepth, DeepNestingIsRefused) {
  struct Shape {
    const char* name;
    const char* statement;  // the nesting follows it
    String open;
    String middle;
    String close;
  };
  const Shape shapes[] = {
      {"parentheses", "select ", "(", "1", ")"},
      {"unary minus", "select ", "- ", "1", ""},
      {"not", "select * from t where ", "not ", "1=1", ""},
      {"subquery", "select ", "(select ", "1", ")"},
      {"case", "select ", "case when 1=1 then ", "1", " end"},
      {"function", "select ", "f(", "1", ")"},
      {"in subquery", "select * from t where ", "a in (select a from t where ", "1=1", ")"},
      {"derived table", "select * from ", "(select * from ", "t", ") x"},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    String text = s.statement;
    for (int i = 0; i < 5000; ++i) text += s.open;
    text += s.middle;
    for (int i = 0; i < 5000; ++i) text += s.close;
    ParseResult r = Parse(text);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(191, r.error.number);
    EXPECT_EQ(15, r.error.severity);
  }
  String blocks;
  for (int i = 0; i < 5000; ++i) blocks += "if 1=1 begin ";
  ParseResult r = Parse(blocks);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(191, r.error.number);
}

// Left-deep chains make trees as tall as nesting does; beyond the limit they
// are refused, so no later walk of the tree can run out of stack.
TEST(ParserDepth, OperatorAndJoinChainsCountTowardTheLimit) {
  const struct {
    const char* name;
    String head;
    String link;
  } chains[] = {
      {"plus", "select 1", " + 1"},
      {"and", "select * from t where 1=1", " and a=?"},
      {"or", "select * from t where 1=1", " or a=1"},
      {"bitwise", "select 1", " | 1"},
      {"times", "select 1", " * 1"},
      {"join", "select * from t", " join u on 1=1"},
  };
  for (const auto& c : chains) {
    SCOPED_TRACE(c.name);
    String longChain = c.head, wideChain = c.head;
    for (int i = 0; i < 200000; ++i) longChain += c.link;
    for (int i = 0; i < 300; ++i) wideChain += c.link;
    ParseResult refused = Parse(longChain);
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(191, refused.error.number);
    // A dataset's row check names every column of a wide table.
    ParseResult r = Parse(wideChain);
    EXPECT_TRUE(r.ok) << r.error.message;
  }
}

TEST(ParserDepth, TheLimitIsAnOption) {
  const String nested = "select ((((((1))))))";
  ParseOptions o;
  o.maxDepth = 64;
  EXPECT_TRUE(ParseBatch(nested, o).ok);
  o.maxDepth = 6;
  ParseResult r = ParseBatch(nested, o);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(191, r.error.number);
}

// Every prefix of valid batches, and every single byte, gives either a tree
// or an error with a line inside the batch and a message: never a crash.
TEST(ParserRobustness, EveryPrefixGivesATreeOrAnError) {
  const String batches[] = {
      "create table #t (a int not null primary key, b varchar(10) default 'x' null)\n"
      "insert #t (a, b) values (1, 'O''Neil')\nselect a, n = b from #t where a in (1, 2)",
      "SELECT x.name, x.indid, INDEX_COL('t1', x.indid, c.colid) FROM sysindexes x, syscolumns c "
      "WHERE x.id = object_id ('t1') AND indid BETWEEN 1 AND 254 ORDER BY x.name, c.colid ASC",
      "declare @i int /* a /* nested */ comment */ select @i = 99 if @i > 1 begin print \"x\" end "
      "else raiserror 20001 'no' exec @s = p @a = 1, @b = @c output",
      "select [a b], 0x1f, 1.5e3, .5, @@rowcount, ? from db..t (index i) holdlock "
      "left outer join u on t.a *= u.a for update of a",
  };
  for (const String& b : batches) {
    for (std::size_t n = 0; n <= b.size(); ++n) {
      String prefix = b.substr(0, n);
      ParseResult r = Parse(prefix);
      if (!r.ok) {
        EXPECT_GE(r.error.line, 1) << prefix;
        EXPECT_LE(r.error.line, 3) << prefix;
        EXPECT_FALSE(r.error.message.empty()) << prefix;
        EXPECT_EQ(15, r.error.severity) << prefix;
      }
    }
  }
  for (int c = 0; c < 256; ++c) {
    String one(1, static_cast<char>(c));
    ParseResult r = Parse(one);
    ParseResult q = Parse("select " + one + " from t", true);
    if (!r.ok) {
      EXPECT_FALSE(r.error.message.empty()) << c;
    }
    if (!q.ok) {
      EXPECT_FALSE(q.error.message.empty()) << c;
    }
  }
}

TEST(ParserRobustness, AnEmptyOrCommentOnlyBatchHasNoStatements) {
  for (const char* text : {"", "   \n\t", "-- only a comment", "/* a */ /* b /* c */ */", ";;"}) {
    ParseResult r = Parse(text);
    ASSERT_TRUE(r.ok) << text << ": " << r.error.message;
    EXPECT_TRUE(r.batch.statements.empty()) << text;
  }
}

}  // namespace
