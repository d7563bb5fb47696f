#pragma once
// GatePassword, the setting that opens the project editor. Only a salted Argon2id hash of
// it is ever kept: in "GatePassword.cfg" beside the program once it has been changed, and
// compiled in for the shipped password until then.

#include <cstddef>
#include <string>
#include <string_view>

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
};

// A message box: "Info!" for success, "ATTENTION!" otherwise.
struct GateMessage {
    std::string_view title;
    std::string_view text;
};

// The box the user interface shows for a change's result.
GateMessage PasswordChangeMessage(PasswordChange result);
// The box shown instead of "Wrong password." when the check found the file damaged.
GateMessage GateDamagedMessage();

class GatePassword {
public:
    // programDirectory without a closing "/"; the password file lives in it.
    explicit GatePassword(std::string programDirectory);

    // Reads the password file afresh on every call, so a change made elsewhere holds at once.
    GateCheck CheckPassword(std::string_view entry) const;

    // Checks the old password, then that both new entries agree and have 4 to 20
    // characters, and replaces the file atomically; on any refusal the file is untouched.
    PasswordChange ChangePassword(std::string_view oldPassword, std::string_view newPassword,
                                  std::string_view repeatedPassword);

    const std::string& FilePath() const { return filePath_; }

private:
    std::string filePath_;
};

}  // namespace vantrel
