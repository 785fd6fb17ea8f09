// libFuzzer target for cs_convert: the first bytes of an input choose the
// source and destination datatypes, the destination's format word, length,
// precision and scale; the rest is the source value. Every input must give
// CS_SUCCEED or CS_FAIL, stay inside the destination and never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Libcs.h"

namespace {

CS_RETCODE Quiet(CS_CONTEXT*, CS_CLIENTMSG*) { return CS_SUCCEED; }

CS_CONTEXT* Context() {
  static CS_CONTEXT* context = [] {
    CS_CONTEXT* c = nullptr;
    if (cs_ctx_alloc(CS_VERSION_100, &c) != CS_SUCCEED) std::abort();
    cs_config(c, CS_SET, CS_MESSAGE_CB, reinterpret_cast<CS_VOID*>(&Quiet), CS_UNUSED, nullptr);
    return c;
  }();
  return context;
}

// The bytes a destination of `fmt` may receive.
size_t Room(const CS_DATAFMT& fmt) {
  switch (fmt.datatype) {
    case CS_VARCHAR_TYPE: return sizeof(CS_VARCHAR);
    case CS_VARBINARY_TYPE: return sizeof(CS_VARBINARY);
    case CS_CHAR_TYPE: case CS_LONGCHAR_TYPE: case CS_TEXT_TYPE: case CS_BINARY_TYPE:
    case CS_LONGBINARY_TYPE: case CS_IMAGE_TYPE: case CS_SENSITIVITY_TYPE: case CS_BOUNDARY_TYPE:
      return static_cast<size_t>(fmt.maxlength);
    case CS_NUMERIC_TYPE: case CS_DECIMAL_TYPE: return sizeof(CS_NUMERIC);
    default: return sizeof(CS_FLOAT);  // the largest of the other fixed types
  }
}

constexpr size_t kHeader = 6;
constexpr size_t kBuffer = 1024;
constexpr unsigned char kGuard = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  CS_DATAFMT src{}, dest{};
  src.datatype = data[0] % 23;
  dest.datatype = data[1] % 23;
  dest.format = data[2] & (CS_FMT_NULLTERM | CS_FMT_PADNULL | CS_FMT_PADBLANK);
  dest.maxlength = data[3];
  dest.precision = data[4] % 80;
  dest.scale = data[5] % 80;
  src.precision = dest.precision;
  src.scale = dest.scale;
  const size_t body = size - kHeader > kBuffer ? kBuffer : size - kHeader;
  // The source buffer is at least as large as every fixed-size record.
  unsigned char source[kBuffer] = {};
  std::memcpy(source, data + kHeader, body);
  src.maxlength = static_cast<CS_INT>(body);
  // The destination holds what destfmt describes; the rest is a guard band.
  unsigned char destination[kBuffer + 64];
  std::memset(destination, kGuard, sizeof destination);
  CS_INT outlen = -1;
  const CS_RETCODE rc = cs_convert(Context(), &src, source, &dest, destination, &outlen);
  if (rc != CS_SUCCEED && rc != CS_FAIL) std::abort();
  if (outlen < 0 || outlen > static_cast<CS_INT>(kBuffer)) std::abort();
  for (size_t i = Room(dest); i < sizeof destination; ++i)
    if (destination[i] != kGuard) std::abort();
  return 0;
}
