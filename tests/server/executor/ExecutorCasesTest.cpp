// Runs every case of the files in cases/ against a new server: the case's
// batches in order, then its results compared with the expected ones. A case
// reads
//
//   -- case: name
//   <a batch, one or more lines>
//   -- go [n]          ends a batch; the next runs on connection n (default 1)
//   <another batch>
//   -- expect:
//   <one line per result, as ResultText writes them; "-- go" between batches>
//
// A line "-- login: name" before the first batch adds that login to the
// case's server.
//
// An expected message line without ": text" matches any text. Every case
// gets a fresh server with a database db1, on which its connections open
// (the second with a short lock wait). A new case is a few lines of text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ResultText.h"

namespace {

struct Batch {
  int connection = 1;
  std::string text;
};

struct Case {
  std::string file;
  int fileLine = 0;
  std::string name;
  std::vector<Batch> batches;
  std::vector<std::string> expected;
  std::vector<std::string> logins;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.file << ":" << c.fileLine << " " << c.name; }

bool StartsWith(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

std::vector<Case> LoadFile(const std::filesystem::path& path) {
  std::vector<Case> cases;
  std::ifstream in(path);
  std::string line;
  int number = 0;
  enum { None, Batches, Expect } state = None;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (StartsWith(line, "-- case: ")) {
      Case c;
      c.file = path.filename().string();
      c.fileLine = number;
      c.name = line.substr(9);
      c.batches.emplace_back();
      cases.push_back(std::move(c));
      state = Batches;
      continue;
    }
    if (state == None) continue;
    Case& c = cases.back();
    if (state == Batches && StartsWith(line, "-- login: ")) {
      c.logins.push_back(line.substr(10));
    } else if (state == Batches && StartsWith(line, "-- go")) {
      Batch next;
      const std::string n = line.size() > 5 ? line.substr(5) : std::string();
      next.connection = n.find('2') != std::string::npos ? 2 : 1;
      c.batches.push_back(next);
    } else if (state == Batches && line == "-- expect:") {
      state = Expect;
    } else if (state == Batches) {
      c.batches.back().text += line + "\n";
    } else if (!line.empty()) {
      c.expected.push_back(StartsWith(line, "-- go") ? std::string("-- go") : line);
    }
  }
  return cases;
}

std::vector<Case> LoadAll() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(EXECUTOR_CASES_DIR))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<Case> all;
  for (const auto& f : files)
    for (auto& c : LoadFile(f)) all.push_back(std::move(c));
  return all;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

bool Matches(const std::string& expected, const std::string& actual) {
  if (expected == actual) return true;
  return StartsWith(expected, "MSG ") && expected.find(':') == std::string::npos && StartsWith(actual, expected + ":");
}

class ExecutorCases : public ::testing::TestWithParam<Case> {};

TEST_P(ExecutorCases, GivesExpectedResults) {
  const Case& c = GetParam();
  TestServer server;
  server.Server()->CreateDatabase("db1");
  for (const auto& login : c.logins) server.Server()->AddLogin(login, "Lg-test-only-9");
  server::executor::Connection* connections[2] = {&server.Connect("db1", 200), nullptr};
  std::string actual;
  for (std::size_t i = 0; i < c.batches.size(); ++i) {
    const Batch& b = c.batches[i];
    if (b.connection == 2 && connections[1] == nullptr) connections[1] = &server.Connect("db1", 100);
    if (i > 0) actual += "-- go\n";
    auto batch = connections[b.connection - 1]->Execute(b.text);
    actual += ResultText(*batch);
  }
  const auto got = Lines(actual);
  bool same = got.size() == c.expected.size();
  for (std::size_t i = 0; same && i < got.size(); ++i) same = Matches(c.expected[i], got[i]);
  std::string expectedText;
  for (const auto& l : c.expected) expectedText += l + "\n";
  EXPECT_TRUE(same) << c.file << ":" << c.fileLine << " case " << c.name << "\n-- expected:\n"
                    << expectedText << "-- actual:\n" << actual;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.file.substr(0, info.param.file.find('.')) + "_" + info.param.name;
  for (auto& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, ExecutorCases, ::testing::ValuesIn(LoadAll()), CaseName);

TEST(ExecutorCaseFiles, EveryCaseHasExpectations) {
  for (const auto& c : LoadAll()) EXPECT_FALSE(c.expected.empty()) << c.file << ":" << c.fileLine << " " << c.name;
}

}  // namespace
