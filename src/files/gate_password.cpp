#include "files/gate_password.h"

#include <sodium.h>

#include <array>
#include <optional>
#include <utility>

#include "files/ini_document.h"
#include "platform/file_system.h"

namespace vantrel {
namespace {

// crypto_pwhash_str of the shipped password at the interactive limits. Only the hash
// is in the program; the text itself is nowhere in the sources or the binary.
constexpr std::string_view kShippedPasswordHash =
    "$argon2id$v=19$m=65536,t=2,p=1$qPJfcasYEYvj/PP0ykgzsg$"
    "zXlpbpopNOXvj92VooVj5xEw2wQre81nwBAKvSLBoVA";

constexpr std::string_view kSection = "Gate Password";
constexpr std::string_view kHashItem = "Hash";
constexpr std::string_view kCheckItem = "Check";
constexpr std::string_view kArgon2idPrefix = "$argon2id$";
constexpr std::size_t kCheckBytes = 16;

// Interactive limits: about a tenth of a second per check, enough against guessing and
// short enough for a password pop-up and for the tests.
const unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
const std::size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

constexpr std::string_view kAttention = "ATTENTION!";
constexpr std::string_view kDamagedText =
    "The password file \"GatePassword.cfg\" is damaged. \n"
    "No password is accepted until it is repaired.";

// Followed by the administrator's file and kFixedByAdministratorEnd.
constexpr std::string_view kFixedByAdministrator =
    "The password is set for every user by the administrator in \n";
constexpr std::string_view kFixedByAdministratorEnd =
    " \nand can only be changed there, by someone who may write that file.";

struct ChangeMessage {
    PasswordChange result;
    struct {
        std::string_view title;
        std::string_view text;
    } message;
};

constexpr std::array kChangeMessages{
    ChangeMessage{PasswordChange::kChanged, {"Info!", "The password has been changed."}},
    ChangeMessage{PasswordChange::kOldWrong,
                  {kAttention, "The old password is wrong. \nThe password was not changed."}},
    ChangeMessage{PasswordChange::kDamaged, {kAttention, kDamagedText}},
    ChangeMessage{PasswordChange::kMismatch,
                  {kAttention,
                   "The new password and its repetition differ. \nThe password was not changed."}},
    ChangeMessage{PasswordChange::kTooShort,
                  {kAttention,
                   "The new password is too short: it needs 4 to 20 characters. \n"
                   "The password was not changed."}},
    ChangeMessage{PasswordChange::kTooLong,
                  {kAttention,
                   "The new password is too long: it needs 4 to 20 characters. \n"
                   "The password was not changed."}},
    ChangeMessage{PasswordChange::kCannotHash,
                  {kAttention,
                   "The new password could not be processed (out of memory?). \n"
                   "The password was not changed."}},
    ChangeMessage{PasswordChange::kCannotWrite,
                  {kAttention,
                   "The password file \"GatePassword.cfg\" could not be written. \n"
                   "The password was not changed."}},
};

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Code points of a UTF-8 text: continuation bytes do not count.
std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// A checksum over the hash string: an edited or cut hash shows as damaged rather than as
// a wrong password. It is no secret and no defence against someone who may write here.
std::string HashCheck(std::string_view hash) {
    std::array<unsigned char, kCheckBytes> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(hash.data()), hash.size(), nullptr,
                       0);
    std::array<char, kCheckBytes * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(hex.data(), kCheckBytes * 2);
}

// A hash is used only when it is an Argon2id string made at exactly our limits, so that
// an altered file can neither pass for wrong passwords nor make a check take minutes.
bool IsUsableHash(const std::string& hash) {
    return hash.size() < crypto_pwhash_STRBYTES && hash.starts_with(kArgon2idPrefix) &&
           crypto_pwhash_str_needs_rehash(hash.c_str(), kOpsLimit, kMemLimit) == 0;
}

// The hash in force: the file's, the shipped one when there is no file, none when damaged.
// Anything at the path, even something unreadable, is a password file; only a path with
// nothing there leaves the shipped password in force.
std::optional<std::string> HashInForce(const std::string& filePath) {
    if (!EntryMayExist(filePath)) return std::string(kShippedPasswordHash);
    std::string contents;
    if (!ReadWholeFile(filePath, contents)) return std::nullopt;
    IniDocument document;
    document.ReadFromText(contents);
    std::string hash;
    std::string check;
    if (!document.GetStringIntoBuffer(kSection, kHashItem, hash, crypto_pwhash_STRBYTES + 1) ||
        !document.GetStringIntoBuffer(kSection, kCheckItem, check, kCheckBytes * 2 + 2)) {
        return std::nullopt;
    }
    if (check != HashCheck(hash) || !IsUsableHash(hash)) return std::nullopt;
    return hash;
}

GateCheck Verify(const std::optional<std::string>& hash, std::string_view entry) {
    if (!hash || !SodiumReady()) return GateCheck::kDamaged;
    const bool matches = crypto_pwhash_str_verify(hash->c_str(), entry.data(), entry.size()) == 0;
    return matches ? GateCheck::kOpen : GateCheck::kWrong;
}

std::optional<std::string> HashPassword(std::string_view password) {
    std::array<char, crypto_pwhash_STRBYTES> hash{};
    if (!SodiumReady() || crypto_pwhash_str(hash.data(), password.data(), password.size(),
                                            kOpsLimit, kMemLimit) != 0) {
        return std::nullopt;
    }
    return std::string(hash.data());
}

}  // namespace

GateMessage PasswordChangeMessage(const PasswordChangeOutcome& outcome) {
    if (outcome.result == PasswordChange::kAdministrators) {
        return {kAttention, std::string(kFixedByAdministrator) + outcome.filePath +
                                std::string(kFixedByAdministratorEnd)};
    }
    for (const auto& entry : kChangeMessages) {
        if (entry.result != outcome.result) continue;
        GateMessage message{entry.message.title, std::string(entry.message.text)};
        if (outcome.result == PasswordChange::kCannotWrite) {
            message.text += " \n" + outcome.filePath + "\n" + outcome.reason;
        }
        return message;
    }
    return {kAttention, std::string(kDamagedText)};
}

GateMessage PasswordChangeMessage(PasswordChange result) {
    return PasswordChangeMessage(PasswordChangeOutcome{result, {}, {}});
}

std::string PasswordFixedNote(const PasswordPlace& place) {
    if (!place.administrators || place.changeable) return {};
    return std::string(kFixedByAdministrator) + place.path + std::string(kFixedByAdministratorEnd);
}

GateMessage GateDamagedMessage() { return {kAttention, std::string(kDamagedText)}; }

GatePassword::GatePassword(Places places) : places_(std::move(places)) {}

PasswordPlace GatePassword::Place() const {
    return PasswordPlaceOf(places_, kGatePasswordFileName);
}

// Without a place for the user's own file the shipped password is in force, as with no file.
GateCheck GatePassword::CheckPassword(std::string_view entry) const {
    const auto place = Place();
    return Verify(place.path.empty() ? std::string(kShippedPasswordHash) : HashInForce(place.path),
                  entry);
}

PasswordChangeOutcome GatePassword::ChangePassword(std::string_view oldPassword,
                                                   std::string_view newPassword,
                                                   std::string_view repeatedPassword) {
    const auto place = Place();
    PasswordChangeOutcome outcome{PasswordChange::kChanged, place.path, {}};
    const auto refuse = [&outcome](PasswordChange result) {
        outcome.result = result;
        return outcome;
    };
    if (place.administrators && !place.changeable) return refuse(PasswordChange::kAdministrators);
    switch (CheckPassword(oldPassword)) {
        case GateCheck::kDamaged:
            return refuse(PasswordChange::kDamaged);
        case GateCheck::kWrong:
            return refuse(PasswordChange::kOldWrong);
        case GateCheck::kOpen:
            break;
    }
    if (newPassword != repeatedPassword) return refuse(PasswordChange::kMismatch);
    const auto length = CharacterCount(newPassword);
    if (length < kGatePasswordMinLength) return refuse(PasswordChange::kTooShort);
    if (length > kGatePasswordMaxLength) return refuse(PasswordChange::kTooLong);

    const auto hash = HashPassword(newPassword);
    if (!hash) return refuse(PasswordChange::kCannotHash);
    if (place.path.empty()) {
        outcome.filePath = kGatePasswordFileName;
        outcome.reason = place.problem;
        return refuse(PasswordChange::kCannotWrite);
    }
    // The user's own directory is made on the first change.
    if (!place.administrators && !places_.portable) {
        if (const auto made = MakeUserDirectory(places_.userDirectory); !made) {
            outcome.reason = made.Reason();
            return refuse(PasswordChange::kCannotWrite);
        }
    }
    IniDocument document;
    document.PutString(kSection, kHashItem, *hash);
    document.PutString(kSection, kCheckItem, HashCheck(*hash));
    if (const auto written = document.WriteToFile(place.path); !written) {
        outcome.reason = written.Reason();
        return refuse(PasswordChange::kCannotWrite);
    }
    return outcome;
}

}  // namespace vantrel
