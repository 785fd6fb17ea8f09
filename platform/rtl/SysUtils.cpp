// Core runtime: the parts of SysUtils.h that are not inline.
#include "SysUtils.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

String TObject::ClassName() const {
  // The C++ class name without namespaces, which is the platform's name for
  // the classes of this project (they are declared at namespace scope).
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status), std::free);
  String name = status == 0 && demangled ? demangled.get() : typeid(*this).name();
  auto colon = name.rfind("::");
  return colon == String::npos ? name : name.substr(colon + 2);
}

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
