// The minisign key and signature parsers: any bytes are read without a crash, and what is
// taken agrees with itself: a key or signature that parses reads the same once its line
// ends are CR LF, and no comment runs past its line (a CR inside one is the signer's; the
// status window shows it as '?').

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/minisign_format.h"
#include "files/signature_crypto.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

std::string WithCrLf(std::string_view text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

bool HasLineEnd(std::string_view text) { return text.find('\n') != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto key = vantrel::ParseMinisignPublicKey(text);
    const auto signature = vantrel::ParseMinisignSignature(text);
    Require(!(key && signature));  // two lines or four, never both
    if (key) {
        Require(!HasLineEnd(key->comment));
        Require(vantrel::KeyIdText(key->keyId).size() == 16);
    }
    if (signature) {
        Require(!HasLineEnd(signature->untrustedComment) && !HasLineEnd(signature->trustedComment));
        if (text.find('\r') == std::string_view::npos) {
            const auto again = vantrel::ParseMinisignSignature(WithCrLf(text));
            Require(size * 2 > vantrel::kMaxMinisignFileBytes ||
                    (again && again->signature == signature->signature &&
                     again->trustedComment == signature->trustedComment));
        }
        // A signature checked against a key made of its own id: never taken as good.
        vantrel::MinisignPublicKey own;
        own.keyId = signature->keyId;
        Require(vantrel::VerifyMinisignSignature(own, *signature, text) !=
                vantrel::SignatureVerdict::kVerified);
    }
    if (size % 4 == 0) {
        const auto bytes = vantrel::DecodeBase64(text);
        Require(!bytes || bytes->size() <= size / 4 * 3);
    }
    return 0;
}
