// A client program that ends with exit() while its threads are still in the
// middle of queries: three threads, each on a connection of its own, run
// `select name from sysobjects` over and over (one row fetched, the rest
// cancelled); 300 ms after they started, the main thread calls exit(7),
// which runs the static destructors while the threads go on calling the
// libraries. Exit status 7 when that ends cleanly, another number for the
// set-up step that failed.
//
//   exit_child <interfaces file> <server>     (the password in OC_CHILD_PASSWORD)
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "libct.h"

namespace {

std::atomic<int> rounds{0};

void QueryForever(CS_COMMAND* cmd) {
  for (;;) {
    if (ct_command(cmd, CS_LANG_CMD, "select name from sysobjects", CS_NULLTERM, CS_UNUSED) != CS_SUCCEED ||
        ct_send(cmd) != CS_SUCCEED)
      continue;
    CS_INT type = 0;
    while (ct_results(cmd, &type) == CS_SUCCEED)
      if (type == CS_ROW_RESULT) {
        ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
        ct_cancel(nullptr, cmd, CS_CANCEL_CURRENT);
      }
    ++rounds;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  const char* password = std::getenv("OC_CHILD_PASSWORD");
  if (password == nullptr) return 1;
  CS_CONTEXT* ctx = nullptr;
  if (cs_ctx_alloc(CS_VERSION_100, &ctx) != CS_SUCCEED || ct_init(ctx, CS_VERSION_100) != CS_SUCCEED ||
      ct_config(ctx, CS_SET, CS_IFILE, argv[1], CS_NULLTERM, nullptr) != CS_SUCCEED)
    return 2;
  for (int i = 0; i < 3; ++i) {
    CS_CONNECTION* con = nullptr;
    CS_COMMAND* cmd = nullptr;
    if (ct_con_alloc(ctx, &con) != CS_SUCCEED || ct_diag(con, CS_INIT, CS_UNUSED, CS_UNUSED, nullptr) != CS_SUCCEED ||
        ct_con_props(con, CS_SET, CS_USERNAME, const_cast<char*>("sa"), CS_NULLTERM, nullptr) != CS_SUCCEED ||
        ct_con_props(con, CS_SET, CS_PASSWORD, const_cast<char*>(password), CS_NULLTERM, nullptr) != CS_SUCCEED ||
        ct_connect(con, argv[2], CS_NULLTERM) != CS_SUCCEED || ct_cmd_alloc(con, &cmd) != CS_SUCCEED)
      return 3;
    std::thread(QueryForever, cmd).detach();
  }
  while (rounds < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::exit(7);
}
