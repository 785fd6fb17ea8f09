// libFuzzer entry for the T-SQL parser: any bytes, with either setting of
// quoted identifiers, must give a tree or a syntax error with a message and
// a line inside the batch, and the tree must print. Built only with clang
// (BUILD_FUZZERS); sanitizers catch what the checks below do not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "parser/Parser.h"
#include "parser/Printer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the options; the rest is the batch.
  tsql::ParseOptions options;
  options.quotedIdentifier = (data[0] & 1) != 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  tsql::ParseResult r = tsql::ParseBatch(text, options);
  if (r.ok) {
    String printed = tsql::CanonicalText(r.batch);
    if (printed.size() < r.batch.statements.size()) std::abort();
  } else {
    int lines = 1;
    for (char c : text) lines += c == '\n';
    if (r.error.message.empty() || r.error.line < 1 || r.error.line > lines) std::abort();
  }
  return 0;
}
