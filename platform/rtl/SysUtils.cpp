// Core runtime: the parts of SysUtils.h that are not inline.
#include "SysUtils.h"

std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  std::size_t cut = maxBytes;
  // Step back over continuation bytes (10xxxxxx) so that the cut falls on the
  // first byte of a character, which is then left out whole.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

void Abort() { throw EAbort("Operation aborted"); }

void DatabaseError(const String& message) { throw EDatabaseError(message); }
