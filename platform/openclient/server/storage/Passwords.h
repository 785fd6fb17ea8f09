// Password hashing for the server's logins (private to storage).
//
// Hashes are crypt_r strings of the library's preferred method with a fresh
// random salt each; a hash carries its own method and salt, so checking a
// password runs crypt_r with the stored hash as setting. Work areas that held
// a password are wiped before they are freed.
#pragma once

#include <string_view>

#include "SysUtils.h"

namespace server::storage::detail {

// A new salted hash of the password; throws StorageError (Io) if the system
// cannot give a salt or a hash.
String HashPassword(std::string_view password);

// True when `password` hashes to `storedHash`. The comparison takes the same
// time wherever the texts differ; a malformed stored hash never matches.
bool VerifyPassword(std::string_view password, const String& storedHash);

// Spends the time a VerifyPassword takes, for a login that does not exist,
// so that an unknown name cannot be told from a wrong password.
void SpendVerifyTime(std::string_view password);

}  // namespace server::storage::detail
