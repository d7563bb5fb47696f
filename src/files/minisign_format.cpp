/*
 * Turns the text of minisign key and signature files into records of raw bytes, and key ids into
 * text that can be compared. Both parsers go the same way: limit the size, split into an exact
 * number of lines, strip the labels, decode the base64 to an exact length, then check the two
 * algorithm letters before copying the fields out. A step that fails ends in nullopt, so a caller
 * gets a complete record or none. No signature is verified here.
 */
#include "files/minisign_format.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vantrel {
namespace {

constexpr std::string_view kUntrustedLabel = "untrusted comment: ";
constexpr std::string_view kTrustedLabel = "trusted comment: ";
constexpr std::string_view kLegacyAlgorithm = "Ed";
constexpr std::string_view kPrehashedAlgorithm = "ED";
constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::size_t kKeyIdBytes = 8;
// 42 bytes, which make 56 base64 characters; the signature blob below has 74 bytes, or 100
// characters with one "=" of padding.
constexpr std::size_t kPublicKeyBlobBytes = kAlgorithmBytes + kKeyIdBytes + 32;
constexpr std::size_t kSignatureBlobBytes = kAlgorithmBytes + kKeyIdBytes + 64;
constexpr std::size_t kGlobalSignatureBytes = 64;
constexpr std::size_t kKeyIdDigits = 2 * kKeyIdBytes;

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The lines of the text; nullopt when more than `count` lines carry anything.
std::optional<std::vector<std::string_view>> SplitLines(std::string_view text, std::size_t count) {
    std::vector<std::string_view> lines;
    // A blank line among the first count lines takes a place like any other, so an empty line at
    // the top moves the label out of position and the parse fails.
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // When no line end is left, substr has taken the whole rest, and the text is emptied so
        // that the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lines.size() < count) {
            lines.push_back(line);
        } else if (line.find_first_not_of(" \t") != std::string_view::npos) {
            return std::nullopt;
        }
    }
    if (lines.size() != count) return std::nullopt;
    return lines;
}

std::optional<std::string> Labelled(std::string_view line, std::string_view label) {
    if (line.substr(0, label.size()) != label) return std::nullopt;
    return std::string(line.substr(label.size()));
}

std::optional<std::string> DecodeOfSize(std::string_view text, std::size_t bytes) {
    auto decoded = DecodeBase64(text);
    if (!decoded || decoded->size() != bytes) return std::nullopt;
    return decoded;
}

// The source may be longer than N but not shorter, as no length is checked here; DecodeOfSize has
// fixed the sizes beforehand.
template <std::size_t N>
void CopyBytes(std::string_view from, std::array<std::uint8_t, N>& to) {
    std::transform(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(N), to.begin(),
                   [](char c) { return static_cast<std::uint8_t>(c); });
}

}  // namespace

// Collects six bits per character and gives out a byte as soon as eight are there. "QQ==" is 16
// and 16: twelve bits, giving 0x41 with four zero bits left over, while "QR==" leaves 0001 and is
// refused.
std::optional<std::string> DecodeBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    unsigned buffer = 0;
    int bits = 0;
    // Only the padding at the end is skipped, so an "=" further forward has no value and fails the
    // text.
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int value = Base64Value(text[i]);
        if (value < 0) return std::nullopt;
        // Older bits may run off the top of the buffer, since at most the lowest twelve are still
        // wanted.
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xFFu));
        }
    }
    // The bits left over by padding must be zero, so that each text has one meaning.
    if ((buffer & ((1u << bits) - 1u)) != 0) return std::nullopt;
    return bytes;
}

std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view text) {
    if (text.size() > kMaxMinisignFileBytes) return std::nullopt;
    const auto lines = SplitLines(text, 2);
    if (!lines) return std::nullopt;
    auto comment = Labelled((*lines)[0], kUntrustedLabel);
    const auto blob = DecodeOfSize((*lines)[1], kPublicKeyBlobBytes);
    // A public key is accepted with "Ed" only; "ED" is a choice made per signature.
    if (!comment || !blob || blob->substr(0, kAlgorithmBytes) != kLegacyAlgorithm) {
        return std::nullopt;
    }
    MinisignPublicKey key;
    key.comment = std::move(*comment);
    CopyBytes(std::string_view(*blob).substr(kAlgorithmBytes), key.keyId);
    CopyBytes(std::string_view(*blob).substr(kAlgorithmBytes + kKeyIdBytes), key.key);
    return key;
}

std::optional<MinisignSignature> ParseMinisignSignature(std::string_view text) {
    if (text.size() > kMaxMinisignFileBytes) return std::nullopt;
    const auto lines = SplitLines(text, 4);
    if (!lines) return std::nullopt;
    auto untrusted = Labelled((*lines)[0], kUntrustedLabel);
    const auto blob = DecodeOfSize((*lines)[1], kSignatureBlobBytes);
    auto trusted = Labelled((*lines)[2], kTrustedLabel);
    const auto global = DecodeOfSize((*lines)[3], kGlobalSignatureBytes);
    if (!untrusted || !blob || !trusted || !global) return std::nullopt;
    const std::string_view algorithm = std::string_view(*blob).substr(0, kAlgorithmBytes);
    if (algorithm != kLegacyAlgorithm && algorithm != kPrehashedAlgorithm) return std::nullopt;
    MinisignSignature signature;
    signature.prehashed = algorithm == kPrehashedAlgorithm;
    CopyBytes(std::string_view(*blob).substr(kAlgorithmBytes), signature.keyId);
    CopyBytes(std::string_view(*blob).substr(kAlgorithmBytes + kKeyIdBytes), signature.signature);
    signature.untrustedComment = std::move(*untrusted);
    signature.trustedComment = std::move(*trusted);
    CopyBytes(*global, signature.globalSignature);
    return signature;
}

std::string KeyIdText(const MinisignKeyId& keyId) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string text;
    // Starts at the last byte because the id is stored little-endian: 98 78 21 C7 B4 18 C4 11
    // becomes "11C418B4C7217898".
    for (auto byte = keyId.rbegin(); byte != keyId.rend(); ++byte) {
        text += kDigits[*byte >> 4];
        text += kDigits[*byte & 0x0F];
    }
    return text;
}

std::string NormalKeyIdText(std::string_view text) {
    std::string upper;
    for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool hexadecimal = !upper.empty() && upper.size() <= kKeyIdDigits &&
                             upper.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    if (!hexadecimal) return upper;
    // Pads to 16 digits, so "1c4" becomes "00000000000001C4".
    return std::string(kKeyIdDigits - upper.size(), '0') + upper;
}

}  // namespace vantrel
