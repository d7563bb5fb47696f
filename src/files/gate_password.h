#pragma once
// GatePassword, the setting that opens the project editor. Only a salted Argon2id hash of
// it is ever kept: in "GatePassword.cfg" once it has been changed, and compiled in for the
// shipped password until then. Which "GatePassword.cfg" is in force, and whether this
// user may change it, is for places.h to say.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/places.h"

namespace vantrel {

inline constexpr const char* kGatePasswordFileName = "GatePassword.cfg";
// Counted in characters of the UTF-8 text the entry gives.
inline constexpr std::size_t kGatePasswordMinLength = 4;
inline constexpr std::size_t kGatePasswordMaxLength = 20;

enum class GateCheck {
    kOpen,     // the entry is the password
    kWrong,    // a readable password file (or none) and another text
    kDamaged,  // the password file cannot be read or was altered: every entry is refused
};

enum class PasswordChange {
    kChanged,
    kOldWrong,
    kDamaged,
    kMismatch,
    kTooShort,
    kTooLong,
    kCannotHash,
    kCannotWrite,
    kAdministrators,  // an administrator's file that this user may not replace
};

// A message box: "Info!" for success, "ATTENTION!" otherwise.
struct GateMessage {
    std::string_view title;
    std::string text;
};

// What a change of the password gave, with the file it concerned and, when it could not
// be written, the system's reason.
struct PasswordChangeOutcome {
    PasswordChange result = PasswordChange::kChanged;
    std::string filePath;
    std::string reason;
};

// The box the user interface shows for a change's result; the file and the reason are
// part of it where they matter.
GateMessage PasswordChangeMessage(const PasswordChangeOutcome& outcome);
GateMessage PasswordChangeMessage(PasswordChange result);
// Why the password cannot be changed here: the administrator's file named; empty when it can.
std::string PasswordFixedNote(const PasswordPlace& place);
// The box shown instead of "Wrong password." when the check found the file damaged.
GateMessage GateDamagedMessage();

class GatePassword {
public:
    explicit GatePassword(Places places);

    // Reads the password file afresh on every call, so a change made elsewhere holds at once.
    GateCheck CheckPassword(std::string_view entry) const;

    // Checks the old password, then that both new entries agree and have 4 to 20
    // characters, and replaces the file atomically; on any refusal the file is untouched.
    // An administrator's file that this user cannot replace is refused before anything.
    PasswordChangeOutcome ChangePassword(std::string_view oldPassword,
                                         std::string_view newPassword,
                                         std::string_view repeatedPassword);

    // The password file in force now.
    PasswordPlace Place() const;
    std::string FilePath() const { return Place().path; }

private:
    Places places_;
};

}  // namespace vantrel
