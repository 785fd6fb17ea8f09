// Salted password hashes through libxcrypt's crypt_r and crypt_gensalt_rn.
#include "storage/Passwords.h"

#include <crypt.h>
#include <string.h>

#include <memory>

#include "storage/Storage.h"

namespace server::storage::detail {
namespace {

// crypt_data is large (tens of kilobytes), so it lives on the heap; it is
// wiped on release because the hashing leaves key material in it.
struct CryptArea {
  CryptArea() : FData(std::make_unique<crypt_data>()) { explicit_bzero(FData.get(), sizeof(crypt_data)); }
  ~CryptArea() { explicit_bzero(FData.get(), sizeof(crypt_data)); }
  crypt_data* get() { return FData.get(); }

 private:
  std::unique_ptr<crypt_data> FData;
};

// crypt_r takes a zero-terminated key; the caller has refused zero bytes.
String ZeroTerminated(std::string_view text) { return String(text); }

bool IsFailureToken(const char* hash) { return hash == nullptr || hash[0] == '*' || hash[0] == '\0'; }

bool SameTextConstantTime(std::string_view a, std::string_view b) {
  // Length differences are not secret (every hash of one method has the
  // same length); the bytes are compared without an early exit.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

String HashPassword(std::string_view password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn(nullptr, 0, nullptr, 0, salt, sizeof salt) == nullptr || IsFailureToken(salt))
    throw StorageError(StorageErrorKind::Io, "The system could not generate a password salt.");
  CryptArea area;
  String key = ZeroTerminated(password);
  const char* hash = crypt_r(key.c_str(), salt, area.get());
  explicit_bzero(key.data(), key.size());
  if (IsFailureToken(hash)) throw StorageError(StorageErrorKind::Io, "The system could not hash a password.");
  return String(hash);
}

bool VerifyPassword(std::string_view password, const String& storedHash) {
  CryptArea area;
  String key = ZeroTerminated(password);
  const char* hash = crypt_r(key.c_str(), storedHash.c_str(), area.get());
  explicit_bzero(key.data(), key.size());
  if (IsFailureToken(hash)) return false;
  return SameTextConstantTime(hash, storedHash);
}

void SpendVerifyTime(std::string_view password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn(nullptr, 0, nullptr, 0, setting, sizeof setting) == nullptr) return;
  (void)VerifyPassword(password, setting);
}

}  // namespace server::storage::detail
