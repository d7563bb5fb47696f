#pragma once
// The public keys an administrator trusts to sign firmware files: every "*.pub" file in the
// trusted-key directories. A directory that is missing holds no keys; one that is there but
// cannot be read, or a key file that is not a minisign public key, is a problem, since the
// keys it may hold are unknown: then no file can be shown to be signed.

#include <string>
#include <vector>

#include "files/minisign_format.h"

namespace vantrel {

inline constexpr std::string_view kTrustedKeyExtension = ".pub";

struct TrustedKey {
    std::string file;
    MinisignPublicKey key;
};

struct TrustedKeys {
    std::vector<TrustedKey> keys;
    // The directory or key file that could not be read, and the system's reason for it.
    std::string problemPath;
    std::string problemReason;

    bool HasProblem() const { return !problemPath.empty(); }
    // Signatures are asked for once an administrator installed anything.
    bool Installed() const { return !keys.empty() || HasProblem(); }
};

// Reads the directories in order, each one's key files in the order of their names; stops
// at the first problem.
TrustedKeys LoadTrustedKeys(const std::vector<std::string>& directories);

}  // namespace vantrel
