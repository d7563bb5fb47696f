/*
 * Checks a minisign signature with libsodium in a fixed order: library ready, key id equal, file
 * signature, then global signature. The first check that fails decides the verdict, so
 * kCommentDoesNotMatch also tells that the file's bytes did match.
 */
#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>

#include "files/signature_crypto.h"

namespace vantrel {
namespace {

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

bool Ed25519Holds(const std::array<std::uint8_t, 64>& signature, const unsigned char* message,
                  std::size_t length, const std::array<std::uint8_t, 32>& key) {
    return crypto_sign_verify_detached(signature.data(), message, length, key.data()) == 0;
}

}  // namespace

SignatureVerdict VerifyMinisignSignature(const MinisignPublicKey& key,
                                         const MinisignSignature& signature,
                                         std::string_view contents) {
    // Returns 1, not an error, when the library was already initialised, so calling it for every
    // check is fine.
    if (sodium_init() < 0) return SignatureVerdict::kUnavailable;
    if (key.keyId != signature.keyId) return SignatureVerdict::kKeyIdDiffers;
    bool fileHolds = false;
    if (signature.prehashed) {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
        // The prehashed form signs the unkeyed 64-byte BLAKE2b hash instead of the contents;
        // another hash length would give a different hash.
        crypto_generichash(hash.data(), hash.size(), Bytes(contents), contents.size(), nullptr, 0);
        fileHolds = Ed25519Holds(signature.signature, hash.data(), hash.size(), key.key);
    } else {
        fileHolds = Ed25519Holds(signature.signature, Bytes(contents), contents.size(), key.key);
    }
    if (!fileHolds) return SignatureVerdict::kFileDoesNotMatch;
    // The global signature covers the 64 signature bytes followed directly by the trusted comment,
    // which ties the comment to this one signature.
    std::string signedComment(signature.signature.begin(), signature.signature.end());
    signedComment += signature.trustedComment;
    if (!Ed25519Holds(signature.globalSignature, Bytes(signedComment), signedComment.size(),
                      key.key)) {
        return SignatureVerdict::kCommentDoesNotMatch;
    }
    return SignatureVerdict::kVerified;
}

}  // namespace vantrel
