// What the client-library benchmarks share: a server in a temporary
// directory with the database `bench` holding the table `big` of
// BenchTable.h, a context and a connection logged in to it (with
// CS_BULK_LOGIN), a runner of language batches, and the read of a select's
// rows with every column bound as text.
//
// Relies on the client libraries and the embedded server's storage.
#pragma once

#include <cstddef>
#include <string>

#include "BenchTable.h"
#include "LibBlk.h"

namespace bench {

// Throws when a call did not succeed.
void Check(CS_RETCODE rc, const char* what);

// Runs a batch to its end, reading and dropping its rows; false when a
// statement failed.
bool RunBatch(CS_COMMAND* cmd, const std::string& text);

// The four columns of a row of `big` bound as NULL-terminated text.
struct TextRow {
  char text[4][64];
  CS_INT copied[4];
  CS_SMALLINT indicator[4];

  // Binds every column through `bind`, a ct_bind or blk_bind with its first
  // argument taken.
  template <typename BindCall>
  void Bind(BindCall bind) {
    for (CS_INT c = 0; c < 4; ++c) {
      CS_DATAFMT fmt{};
      fmt.datatype = CS_CHAR_TYPE;
      fmt.maxlength = sizeof text[c];
      fmt.format = CS_FMT_NULLTERM;
      fmt.count = 1;
      Check(bind(c + 1, &fmt, text[c], &copied[c], &indicator[c]), "bind");
    }
  }
};

// What a read adds to its byte count for each value: the length the bind
// copied, or (the work of a consumer that takes each value as a string) the
// length of a string made from the value.
enum class TextTaken { AsCopied, AsStrings };

// Reads the rows of the current result of `cmd`, every column bound as
// text; the rows read, their values' lengths added to `bytes`.
template <TextTaken taken = TextTaken::AsCopied>
long FetchAsText(CS_COMMAND* cmd, std::size_t& bytes) {
  TextRow row;
  row.Bind([cmd](CS_INT c, CS_DATAFMT* fmt, char* buf, CS_INT* len, CS_SMALLINT* ind) {
    return ct_bind(cmd, c, fmt, buf, len, ind);
  });
  long rows = 0;
  while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
    for (CS_INT c = 0; c < 4; ++c) {
      if constexpr (taken == TextTaken::AsStrings)
        bytes += std::string(row.text[c]).size();
      else
        bytes += static_cast<std::size_t>(row.copied[c]);
    }
    ++rows;
  }
  return rows;
}

// Sends `select` as a language command on `cmd` and reads the rows of every
// row result with FetchAsText; the rows read.
template <TextTaken taken = TextTaken::AsCopied>
long LanguageReadAsText(CS_COMMAND* cmd, const char* select, std::size_t& bytes) {
  Check(ct_command(cmd, CS_LANG_CMD, select, CS_NULLTERM, CS_UNUSED), "ct_command");
  Check(ct_send(cmd), "ct_send");
  long rows = 0;
  CS_INT type;
  while (ct_results(cmd, &type) == CS_SUCCEED)
    if (type == CS_ROW_RESULT) rows += FetchAsText<taken>(cmd, bytes);
  return rows;
}

struct ClientFixture {
  TempFolder Folder{"bench-ct"};
  std::string Directory = Folder.Path();
  std::string DatabaseFile;  // bench's SQLite file, for the peers
  CS_CONTEXT* Context = nullptr;
  CS_CONNECTION* Connection = nullptr;
  CS_COMMAND* Command = nullptr;

  ClientFixture();
  ~ClientFixture();
  ClientFixture(const ClientFixture&) = delete;
  ClientFixture& operator=(const ClientFixture&) = delete;
};

// The fixture of the process, made at its first use.
ClientFixture& SharedClient();

}  // namespace bench
