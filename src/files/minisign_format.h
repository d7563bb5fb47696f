#pragma once
// The minisign file formats: a public key (.pub) and a detached signature (.minisig).
// Parsing only; the signatures are checked in signature_crypto.h.
//
// Public key:  "untrusted comment: <text>" line, then base64 of "Ed" + key id (8 bytes) +
//              Ed25519 public key (32 bytes).
// Signature:   "untrusted comment: <text>" line, base64 of "Ed" (over the file itself) or
//              "ED" (over its BLAKE2b-512) + key id + Ed25519 signature (64 bytes), then
//              "trusted comment: <text>" and base64 of the global signature (64 bytes) over
//              the signature followed by the trusted comment.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

using MinisignKeyId = std::array<std::uint8_t, 8>;

// Larger files are no minisign files; the check never reads more.
inline constexpr std::size_t kMaxMinisignFileBytes = 16 * 1024;

struct MinisignPublicKey {
    MinisignKeyId keyId{};
    std::array<std::uint8_t, 32> key{};
    std::string comment;  // the untrusted comment, without its label
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the signature is over the file's BLAKE2b-512
    MinisignKeyId keyId{};
    std::array<std::uint8_t, 64> signature{};
    std::string untrustedComment;
    std::string trustedComment;
    std::array<std::uint8_t, 64> globalSignature{};
};

// Lines end in LF or CR LF; the last line end may be missing, and only blank lines may
// follow. nullopt for anything else.
std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text);
std::optional<MinisignSignature> ParseMinisignSignature(std::string_view text);

// The key id as minisign prints it: 16 upper-case hexadecimal digits of the id read as a
// little-endian number ("11C418B4C7217898").
std::string KeyIdText(const MinisignKeyId& keyId);

// A key id as someone may write it down (lower case, or without the leading zeros that
// minisign's own key comment leaves out) in KeyIdText's form; any other text in upper case,
// so that it matches no key id.
std::string NormalKeyIdText(std::string_view text);

// Standard base64 with padding, as minisign writes it; nullopt for anything else.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace vantrel
