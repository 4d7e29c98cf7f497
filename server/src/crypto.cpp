/*
 * Wraps libsodium for password hashes, random tokens, SHA-256 digests and UUIDs, handing all of
 * them out as text. Binary results go through toHex(), while password hashes are already text.
 * initialise() must have run before the rest is used.
 */
#include "crypto.h"

#include <sodium.h>

#include <array>
#include <mutex>
#include <stdexcept>

namespace corvane::server::crypto {

namespace {

std::string toHex(const unsigned char* data, size_t size)
{
    // sodium_bin2hex also writes a terminating NUL, hence the extra byte, which is dropped
    // afterwards.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

// Interactive limits: about a tenth of a second and 64 MiB for each log-in.
constexpr auto kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
// The stored hash records its own limits, so changing these affects new hashes only and old ones
// still verify.
constexpr auto kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

} // namespace

void initialise()
{
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string hashPassword(std::string_view password)
{
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str(out.data(), password.data(), password.size(), kOpsLimit, kMemLimit) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    // The array is larger than the text may be; this constructor stops at the first NUL.
    return std::string(out.data());
}

bool verifyPassword(const std::string& storedHash, std::string_view password)
{
    return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

void verifyAgainstDummy(std::string_view password)
{
    static std::once_flag once;
    static std::string dummy;
    // Hashing happens once, on the first call; call_once makes simultaneous first callers wait for
    // it.
    std::call_once(once, [] { dummy = hashPassword(newToken()); });
    (void)verifyPassword(dummy, password);
}

std::string newToken()
{
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return toHex(bytes.data(), bytes.size());
}

std::string sha256Hex(std::string_view text)
{
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return toHex(digest.data(), digest.size());
}

std::string newUuid()
{
    std::array<unsigned char, 16> b{};
    randombytes_buf(b.data(), b.size());
    // Sets the version and variant bits and keeps the rest random: 0xa7 becomes 0x47 here, and
    // 0xff becomes 0xbf in byte 8.
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    const std::string hex = toHex(b.data(), b.size());
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
        hex.substr(20);
}

} // namespace corvane::server::crypto
