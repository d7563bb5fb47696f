/*
 * Decides whether a firmware file may go to the sensor and builds the text shown for the outcome.
 * CheckFirmwareFile loads the trusted keys, reads the file into the caller's buffer while checking
 * its S-records, and then has CheckSignature verify that same buffer. Both results exist before
 * either is reported, so a signature refusal takes precedence over a record fault. Only an
 * unreadable file ends the check earlier, because there are no bytes to verify.
 */
#include "transfers/firmware_file_check.h"

#include <algorithm>

#include "files/minisign_format.h"
#include "files/signature_crypto.h"
#include "files/trusted_keys.h"
#include "platform/file_system.h"
#include "platform/system_reason.h"
#include "transfers/signature_texts.h"
#include "transfers/srecord_check.h"

namespace vantrel {
namespace {

namespace texts = signature_texts;

constexpr std::string_view kSignatureExtension = ".minisig";

// A comment is one line of the signer's; a control character in it could move or hide
// what the status window and the log show.
std::string Printable(std::string_view comment) {
    // Replaces byte for byte, so the length stays the same; a tab or an escape character becomes
    // "?".
    std::string text(comment);
    std::replace_if(
        text.begin(), text.end(),
        [](char c) {
            // Where char is signed, bytes from 0x80 up are negative and would pass the "< 0x20"
            // test. The cast keeps them, so UTF-8 text in a comment survives.
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F;
        },
        '?');
    return text;
}

// The signature file's content, or the refusal when there is none to read.
bool ReadSignatureFile(const std::string& path, std::string& text, std::string& refusal) {
    std::string reason;
    switch (ReadRegularFile(path, text, kMaxMinisignFileBytes, &reason)) {
        case FileRead::kRead:
            return true;
        case FileRead::kMissing:
            refusal = std::string(texts::kNoSignatureFile) + path;
            return false;
        case FileRead::kNotARegularFile:
            refusal = std::string(texts::kSignatureFileUnreadable) + path + " (" +
                      std::string(texts::kNotARegularFile) + ")";
            return false;
        // A file over kMaxMinisignFileBytes gets the same reason as one that fails to parse.
        case FileRead::kTooLarge:
            refusal = std::string(texts::kSignatureFileUnreadable) + path + " (" +
                      std::string(texts::kNotAMinisignSignature) + ")";
            return false;
        // Only this case uses the system's reason, so it leaves the switch for the shared text
        // below.
        case FileRead::kFailed:
            break;
    }
    refusal =
        std::string(texts::kSignatureFileUnreadable) + path + " (" + StatusReason(reason) + ")";
    return false;
}

// Called once a trusted key with the signature's id was found; CheckSignature words kKeyIdDiffers
// itself. The return after the switch also catches a value outside the enumerators, so no
// unexpected verdict yields an empty refusal.
std::string_view VerdictRefusal(SignatureVerdict verdict) {
    switch (verdict) {
        case SignatureVerdict::kVerified:
            return {};
        case SignatureVerdict::kFileDoesNotMatch:
            return texts::kSignatureMismatch;
        case SignatureVerdict::kCommentDoesNotMatch:
            return texts::kCommentMismatch;
        case SignatureVerdict::kKeyIdDiffers:
        case SignatureVerdict::kUnavailable:
            break;
    }
    return texts::kCannotCheck;
}

// Fills the signature's findings; true when a trusted key signed these very bytes and
// their trusted comment.
bool CheckSignature(const std::string& path, std::string_view contents, const SignatureRules& rules,
                    const TrustedKeys& keys, FirmwareSignature& found) {
    // Comes before the signature file is opened: a problem with the keys refuses the file whatever
    // entries keys.keys holds.
    if (keys.HasProblem()) {
        found.refusal = std::string(texts::kKeysUnreadable) + keys.problemPath + " (" +
                        StatusReason(keys.problemReason) + ")";
        return false;
    }
    const std::string signaturePath = path + std::string(kSignatureExtension);
    std::string text;
    if (!ReadSignatureFile(signaturePath, text, found.refusal)) return false;
    const auto signature = ParseMinisignSignature(text);
    if (!signature) {
        found.refusal = std::string(texts::kSignatureFileUnreadable) + signaturePath + " (" +
                        std::string(texts::kNotAMinisignSignature) + ")";
        return false;
    }
    // Set before anything is verified, so a refusal from here on still reports which key the
    // signature names.
    found.keyId = KeyIdText(signature->keyId);
    const std::string required =
        rules.requiredKeyId.empty() ? std::string() : NormalKeyIdText(rules.requiredKeyId);
    // The required key must also be a trusted one: passing this test only leads on to the search
    // below.
    if (!required.empty() && found.keyId != required) {
        found.refusal = std::string(texts::kSignedByKey) + found.keyId +
                        std::string(texts::kProjectRequiresKey) + required;
        return false;
    }
    // This start value doubles as "no trusted key has this id": it survives the loop when no key
    // matches or the list is empty.
    SignatureVerdict verdict = SignatureVerdict::kKeyIdDiffers;
    for (const auto& trusted : keys.keys) {
        // Two trusted keys may carry the same id, so a failed verification doesn't end the search.
        // If the first of two gives kFileDoesNotMatch and the second kVerified, the file is
        // accepted; if none verifies, the last verdict gives the reason.
        if (trusted.key.keyId != signature->keyId) continue;
        verdict = VerifyMinisignSignature(trusted.key, *signature, contents);
        if (verdict == SignatureVerdict::kVerified) {
            found.keyComment = Printable(trusted.key.comment);
            break;
        }
    }
    if (verdict == SignatureVerdict::kKeyIdDiffers) {
        found.refusal = std::string(texts::kKeyNotTrusted) + found.keyId;
        return false;
    }
    if (verdict != SignatureVerdict::kVerified) {
        found.refusal = std::string(VerdictRefusal(verdict));
        return false;
    }
    // Copied only after verification, so a refused signature leaves the comment empty in the
    // report.
    found.trustedComment = Printable(signature->trustedComment);
    found.verified = true;
    return true;
}

std::string RefusalText(const std::string& path, std::string_view reason) {
    return std::string(texts::kAttention) + std::string(texts::kRefusedFile) + path + "\n" +
           std::string(reason) + std::string(texts::kCannotUpdate);
}

// Needs a verified signature, as both comments are filled only on that path.
std::string SignerText(const FirmwareSignature& signature) {
    return std::string(texts::kSignedFile) + signature.file + std::string(texts::kTrustedComment) +
           signature.trustedComment + std::string(texts::kKey) + signature.keyId + ": " +
           signature.keyComment + "\n";
}

}  // namespace

FirmwareFileCheck CheckFirmwareFile(const std::string& path, const SignatureRules& rules,
                                    std::string& contents) {
    FirmwareFileCheck result;
    result.signature.file = path;
    const TrustedKeys keys = LoadTrustedKeys(rules.keyDirectories);
    result.signature.required = keys.Installed() || !rules.requiredKeyId.empty();
    // Must run before CheckSignature, since this call fills contents with the bytes to be
    // verified. Its record faults wait in records until the signature is judged.
    const SrecordFileCheck records = CheckSrecordFile(path, contents);
    result.lineCount = records.lineCount;
    result.recordCount = records.recordCount;
    if (records.fault == SrecordFault::kCannotRead) {
        // Set even when no signature is required, so the reported signature also says why nothing
        // was checked.
        result.signature.refusal = std::string(texts::kFileUnreadable);
        result.reason = result.signature.refusal;
        result.statusText = records.statusText;
        return result;
    }
    // A file not signed as released is refused as such, even when its records are damaged
    // too: a tampered file then reads as tampered.
    if (result.signature.required &&
        !CheckSignature(path, contents, rules, keys, result.signature)) {
        result.statusText = RefusalText(path, result.signature.refusal);
        result.reason = result.signature.refusal;
        return result;
    }
    if (!records.Ok()) {
        result.statusText = records.statusText;
        result.reason = (records.line > 0 ? "LINE " + std::to_string(records.line) + ": " : "") +
                        std::string(SrecordFaultText(records.fault));
        return result;
    }
    result.ok = true;
    if (result.signature.verified) result.statusText = SignerText(result.signature);
    return result;
}

}  // namespace vantrel
