// A client program that dies in the middle of a bulk copy, for the test of
// what a crash keeps: logs in (the password from OC_CHILD_PASSWORD) to the
// server named in the interfaces file, copies `rows` rows into the table
// (its first column an int key, a float and a datetime next), commits a
// batch after `batch` rows and ends the process without finishing the
// copy. Exit status 9 when it got that far, another number for the step
// that failed.
//
//   bulk_child <interfaces file> <server> <table> <rows> <batch>
#include <cstdlib>
#include <unistd.h>

#include "LibBlk.h"

int main(int argc, char** argv) {
  if (argc != 6) return 1;
  const char* password = std::getenv("OC_CHILD_PASSWORD");
  if (password == nullptr) return 1;
  const int rows = std::atoi(argv[4]);
  const int batch = std::atoi(argv[5]);
  CS_CONTEXT* ctx = nullptr;
  CS_CONNECTION* con = nullptr;
  CS_BLKDESC* in = nullptr;
  CS_BOOL on = CS_TRUE;
  if (cs_ctx_alloc(CS_VERSION_100, &ctx) != CS_SUCCEED || ct_init(ctx, CS_VERSION_100) != CS_SUCCEED ||
      ct_config(ctx, CS_SET, CS_IFILE, argv[1], CS_NULLTERM, nullptr) != CS_SUCCEED ||
      ct_con_alloc(ctx, &con) != CS_SUCCEED)
    return 2;
  if (ct_con_props(con, CS_SET, CS_USERNAME, const_cast<char*>("sa"), CS_NULLTERM, nullptr) != CS_SUCCEED ||
      ct_con_props(con, CS_SET, CS_PASSWORD, const_cast<char*>(password), CS_NULLTERM, nullptr) != CS_SUCCEED ||
      ct_con_props(con, CS_SET, CS_BULK_LOGIN, &on, CS_UNUSED, nullptr) != CS_SUCCEED ||
      ct_connect(con, argv[2], CS_NULLTERM) != CS_SUCCEED)
    return 3;
  if (blk_alloc(con, BLK_VERSION_100, &in) != CS_SUCCEED ||
      blk_init(in, CS_BLK_IN, argv[3], CS_NULLTERM) != CS_SUCCEED)
    return 4;
  CS_INT key = 0;
  CS_FLOAT f = 0;
  CS_DATETIME d{};
  void* buffers[] = {&key, &f, &d};
  const CS_INT types[] = {CS_INT_TYPE, CS_FLOAT_TYPE, CS_DATETIME_TYPE};
  const CS_INT columns[] = {1, 3, 4};
  for (int c = 0; c < 3; ++c) {
    CS_DATAFMT fmt{};
    fmt.datatype = types[c];
    fmt.count = 1;
    if (blk_bind(in, columns[c], &fmt, buffers[c], nullptr, nullptr) != CS_SUCCEED) return 5;
  }
  for (int n = 1; n <= rows; ++n) {
    key = n;
    f = n;
    d.dtdays = n;
    if (blk_rowxfer(in) != CS_SUCCEED) return 6;
    CS_INT done = 0;
    if (n == batch && blk_done(in, CS_BLK_BATCH, &done) != CS_SUCCEED) return 7;
  }
  _exit(9);
}
