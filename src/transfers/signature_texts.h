#pragma once
// What the firmware file's signature check reports in the status window.
// Each text is kept word for word, typos included: technicians and their notes know them so.

#include <string_view>

namespace vantrel::signature_texts {

// A refusal: kAttention, kRefusedFile + the firmware file, a newline, the reason, then
// kCannotUpdate.
inline constexpr std::string_view kAttention = "\nATTENTION! \n";
inline constexpr std::string_view kRefusedFile = "FIRMWARE FILE SIGNATURE NOT ACCEPTED: ";
inline constexpr std::string_view kCannotUpdate = "\nFIRMWARE UPDATE CAN NOT BE DONE!\n";

// The reasons; the ones ending in ": " are followed by a path or a key id.
inline constexpr std::string_view kNoSignatureFile = "NO SIGNATURE FILE: ";
inline constexpr std::string_view kSignatureFileUnreadable = "SIGNATURE FILE CAN NOT BE READ: ";
inline constexpr std::string_view kNotAMinisignSignature = "NOT A MINISIGN SIGNATURE";
inline constexpr std::string_view kNotARegularFile = "NOT A REGULAR FILE";
inline constexpr std::string_view kKeyNotTrusted = "SIGNED BY A KEY THAT IS NOT TRUSTED: ";
inline constexpr std::string_view kSignatureMismatch = "SIGNATURE DOES NOT MATCH THE FILE";
inline constexpr std::string_view kCommentMismatch = "TRUSTED COMMENT DOES NOT MATCH ITS SIGNATURE";
// "SIGNED BY KEY <id>, THE PROJECT REQUIRES KEY <id>"
inline constexpr std::string_view kSignedByKey = "SIGNED BY KEY ";
inline constexpr std::string_view kProjectRequiresKey = ", THE PROJECT REQUIRES KEY ";
inline constexpr std::string_view kKeysUnreadable = "TRUSTED KEYS CAN NOT BE READ: ";
inline constexpr std::string_view kCannotCheck = "SIGNATURES CAN NOT BE CHECKED BY THIS BUILD";
inline constexpr std::string_view kFileUnreadable = "FILE CAN NOT BE OPENED OR READ";

// The signer's words, shown before the download starts:
// kSignedFile + file, kTrustedComment + comment, kKey + key id + ": " + the key's comment.
inline constexpr std::string_view kSignedFile = "\nSIGNED FIRMWARE FILE: ";
inline constexpr std::string_view kTrustedComment = "\nTRUSTED COMMENT: ";
inline constexpr std::string_view kKey = "\nSIGNED BY KEY ";

}  // namespace vantrel::signature_texts
