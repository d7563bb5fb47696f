#include "files/signature_crypto.h"

namespace vantrel {

// Built only where no libsodium is found: no signature can be told good, so every file is
// refused once a trusted key asks for one.
SignatureVerdict VerifyMinisignSignature(const MinisignPublicKey&, const MinisignSignature&,
                                         std::string_view) {
    return SignatureVerdict::kUnavailable;
}

}  // namespace vantrel
