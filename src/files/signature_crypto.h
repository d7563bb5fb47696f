#pragma once
// The checks of a minisign signature, by libsodium's Ed25519 and BLAKE2b.

#include <string_view>

#include "files/minisign_format.h"

namespace vantrel {

enum class SignatureVerdict {
    kVerified,
    kKeyIdDiffers,         // signed by another key than the one given
    kFileDoesNotMatch,     // the signature is not of these bytes
    kCommentDoesNotMatch,  // the trusted comment is not the one that was signed
    kUnavailable,          // this build has no libsodium to check with
};

// Checks the signature of the file's bytes by the key, then its global signature over the
// trusted comment. A signature of either form ("Ed" or "ED") is taken.
SignatureVerdict VerifyMinisignSignature(const MinisignPublicKey& key,
                                         const MinisignSignature& signature,
                                         std::string_view contents);

}  // namespace vantrel
