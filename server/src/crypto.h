#pragma once

#include <string>
#include <string_view>

namespace corvane::server::crypto {

// Starts libsodium; call once before anything else here.
void initialise();

// A salted Argon2id hash in libsodium's self-describing text form.
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& storedHash, std::string_view password);
// Burns the same time as a real check, so a wrong user name answers as slowly as a wrong password.
void verifyAgainstDummy(std::string_view password);

// 32 random bytes as 64 lower-case hex digits.
std::string newToken();
// SHA-256 of the text, as 64 lower-case hex digits.
std::string sha256Hex(std::string_view text);
// A random version-4 UUID in its usual hyphenated form.
std::string newUuid();

} // namespace corvane::server::crypto
