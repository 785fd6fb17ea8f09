// Runs every case of the files in cases/: a batch and either the canonical
// tree it must give or the syntax error it must raise. A case reads
//
//   -- case: name
//   -- options: quoted_identifier crlf      (optional)
//   <the batch, one or more lines>
//   -- tree:
//   <canonical text; white space between tokens does not count>
//
// or, instead of the tree, one line "-- error: 102 15 line 3: <message>".
// A new case is a few lines of text; each case runs as its own test, named
// after its file and case, and a failure names the file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "parser/Parser.h"
#include "parser/Printer.h"

namespace {

struct Case {
  String file;
  int fileLine = 0;
  String name;
  bool quotedIdentifier = false;
  bool crlf = false;
  std::vector<String> batchLines;
  bool expectError = false;
  String expected;  // the tree, or the error line after "-- error: "
  String fault;     // a malformed case
};

// Shown by GoogleTest in place of the case's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.file << ":" << c.fileLine << " " << c.name; }

bool StartsWith(const String& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

// The text with each run of white space outside quotes cut to one blank, and
// none after "(" or before ")", so that the layout of a tree never counts.
String Squeeze(const String& s) {
  String out;
  bool blank = false;
  bool quoted = false;
  for (char c : s) {
    if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      blank = !out.empty();
      continue;
    }
    if (blank && c != ')' && out.back() != '(') out += ' ';
    blank = false;
    if (c == '\'') quoted = !quoted;
    out += c;
  }
  return out;
}

std::vector<Case> LoadFile(const std::filesystem::path& path) {
  std::vector<Case> cases;
  std::ifstream in(path);
  String line;
  int number = 0;
  enum { None, Batch, Tree } state = None;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (StartsWith(line, "-- case: ")) {
      Case c;
      c.file = path.filename().string();
      c.fileLine = number;
      c.name = line.substr(9);
      cases.push_back(std::move(c));
      state = Batch;
      continue;
    }
    if (state == None) continue;  // text before the first case
    Case& c = cases.back();
    if (state == Batch && StartsWith(line, "-- options:") && c.batchLines.empty()) {
      std::istringstream words(line.substr(11));
      String w;
      while (words >> w) {
        if (w == "quoted_identifier") c.quotedIdentifier = true;
        else if (w == "crlf") c.crlf = true;
        else c.fault = "unknown option " + w;
      }
    } else if (state == Batch && line == "-- tree:") {
      state = Tree;
    } else if (state == Batch && StartsWith(line, "-- error: ")) {
      c.expectError = true;
      c.expected = line.substr(10);
      state = None;
    } else if (state == Batch) {
      c.batchLines.push_back(line);
    } else {
      c.expected += line + "\n";
    }
  }
  for (Case& c : cases) {
    if (c.fault.empty() && Squeeze(c.expected).empty()) c.fault = "no tree or error given";
  }
  return cases;
}

std::vector<Case> LoadAll() {
  std::vector<Case> all;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(PARSER_CASES_DIR)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::vector<Case> cases = LoadFile(f);
    if (cases.empty()) {
      Case c;
      c.file = f.filename().string();
      c.name = "no_cases";
      c.fault = "file holds no case";
      cases.push_back(std::move(c));
    }
    for (Case& c : cases) all.push_back(std::move(c));
  }
  return all;
}

String TestName(const Case& c) {
  String name = std::filesystem::path(c.file).stem().string() + "_" + c.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

class ParserCases : public testing::TestWithParam<Case> {};

TEST_P(ParserCases, GivesItsTreeOrError) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.file + ":" + std::to_string(c.fileLine) + " case " + c.name);
  ASSERT_TRUE(c.fault.empty()) << c.fault;
  String batch;
  for (std::size_t i = 0; i < c.batchLines.size(); ++i) {
    if (i > 0) batch += c.crlf ? "\r\n" : "\n";
    batch += c.batchLines[i];
  }
  tsql::ParseOptions options;
  options.quotedIdentifier = c.quotedIdentifier;
  tsql::ParseResult r = tsql::ParseBatch(batch, options);
  if (c.expectError) {
    ASSERT_FALSE(r.ok) << "parsed as " << tsql::CanonicalText(r.batch);
    String actual = std::to_string(r.error.number) + " " + std::to_string(r.error.severity) +
                    " line " + std::to_string(r.error.line) + ": " + r.error.message;
    EXPECT_EQ(c.expected, actual);
  } else {
    ASSERT_TRUE(r.ok) << r.error.number << " line " << r.error.line << ": " << r.error.message;
    EXPECT_EQ(Squeeze(c.expected), Squeeze(tsql::CanonicalText(r.batch)));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ParserCases, testing::ValuesIn(LoadAll()),
                         [](const testing::TestParamInfo<Case>& info) { return TestName(info.param); });

}  // namespace
