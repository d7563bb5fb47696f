// The gate password: the shipped password without a file, a change that survives a
// restart, refusals that leave the file alone, and a damaged file that opens nothing.

#include "files/gate_password.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>

#include "files/ini_document.h"
#include "files_test_support.h"

namespace vantrel::testing {
namespace {

constexpr const char* kShipped = "tupvex";
// Contains a capital letter, so that a lower-case copy can serve as a wrong entry.
constexpr const char* kNew = "Kal1brier-7";

class GatePasswordTest : public ScratchDirectoryTest {
protected:
    std::string FilePath() const { return PathIn(kGatePasswordFileName); }

    // A change through a fresh object, as after a restart of the program.
    void ChangeToNew() {
        // Works only while the shipped password is in force, that is, without a password file. A
        // failed assertion leaves just this helper, not the calling test.
        ASSERT_EQ(GatePassword(PortablePlaces(dir_)).ChangePassword(kShipped, kNew, kNew).result,
                  PasswordChange::kChanged);
    }
};

TEST_F(GatePasswordTest, WithoutAFileOnlyTheShippedPasswordOpens) {
    GatePassword gate(PortablePlaces(dir_));
    EXPECT_EQ(gate.FilePath(), FilePath());
    EXPECT_EQ(gate.CheckPassword(kShipped), GateCheck::kOpen);
    // Near misses: other case, one character less or more, and a blank on either side. The
    // comparison is exact and nothing is trimmed.
    for (const char* entry : {"", "TUPVEX", "Tupvex", "tupve", "tupvex ", " tupvex", "tupvexx"}) {
        EXPECT_EQ(gate.CheckPassword(entry), GateCheck::kWrong) << '"' << entry << '"';
    }
    // Checking passwords must not create the file; only a change does.
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
}

TEST_F(GatePasswordTest, AChangedPasswordHoldsAfterARestartAndTheOldOneNoLonger) {
    ChangeToNew();

    // A new object has nothing but the file to go by, which is what a restart amounts to.
    GatePassword restarted(PortablePlaces(dir_));
    EXPECT_EQ(restarted.CheckPassword(kNew), GateCheck::kOpen);
    EXPECT_EQ(restarted.CheckPassword(kShipped), GateCheck::kWrong);
    EXPECT_EQ(restarted.CheckPassword("kal1brier-7"), GateCheck::kWrong);

    // And once more, back from the new one.
    EXPECT_EQ(restarted.ChangePassword(kNew, "second", "second").result, PasswordChange::kChanged);
    EXPECT_EQ(GatePassword(PortablePlaces(dir_)).CheckPassword("second"), GateCheck::kOpen);
    EXPECT_EQ(GatePassword(PortablePlaces(dir_)).CheckPassword(kNew), GateCheck::kWrong);
}

TEST_F(GatePasswordTest, TheFileHoldsASaltedHashAndNeverThePasswordsText) {
    ChangeToNew();
    const std::string first = ReadBytes(FilePath());
    EXPECT_EQ(first.find(kNew), std::string::npos);
    EXPECT_EQ(first.find(kShipped), std::string::npos);
    // The prefix with which libsodium marks an Argon2id hash string.
    EXPECT_NE(first.find("$argon2id$"), std::string::npos);

    // The same password again gets a new salt, so the files differ.
    ASSERT_EQ(GatePassword(PortablePlaces(dir_)).ChangePassword(kNew, kNew, kNew).result,
              PasswordChange::kChanged);
    EXPECT_NE(ReadBytes(FilePath()), first);
    // The password file is alone in the directory, so the writer left no temporary file behind.
    EXPECT_EQ(EntriesOf(dir_), std::set<std::string>{kGatePasswordFileName});
}

TEST_F(GatePasswordTest, RefusedChangesLeaveThePasswordAsItWas) {
    // One character above the upper limit of 20.
    const std::string twentyOneLetters(21, 'x');
    const struct {
        const char* name;
        std::string oldPassword;
        std::string newPassword;
        std::string repeated;
        PasswordChange expected;
    } cases[] = {
        {"old password wrong", "tupveX", kNew, kNew, PasswordChange::kOldWrong},
        {"repetition differs", kShipped, kNew, "Kal1brier-8", PasswordChange::kMismatch},
        {"repetition empty", kShipped, kNew, "", PasswordChange::kMismatch},
        {"three characters", kShipped, "abc", "abc", PasswordChange::kTooShort},
        {"empty", kShipped, "", "", PasswordChange::kTooShort},
        {"twenty-one characters", kShipped, twentyOneLetters, twentyOneLetters,
         PasswordChange::kTooLong},
        // Six bytes, but three characters.
        {"three letters of two bytes", kShipped, "\xC3\xA4\xC3\xB6\xC3\xBC",
         "\xC3\xA4\xC3\xB6\xC3\xBC", PasswordChange::kTooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GatePassword(PortablePlaces(dir_))
                      .ChangePassword(c.oldPassword, c.newPassword, c.repeated)
                      .result,
                  c.expected);
        // A refused change must not leave a file, since its mere presence would end the rule that
        // the shipped password opens.
        EXPECT_FALSE(std::filesystem::exists(FilePath()));
        EXPECT_EQ(GatePassword(PortablePlaces(dir_)).CheckPassword(kShipped), GateCheck::kOpen);
    }
}

TEST_F(GatePasswordTest, LengthsFromFourToTwentyCharactersAreAccepted) {
    std::string twentyUmlauts;
    // Each letter takes two bytes, so the password has 20 characters in 40 bytes. It is accepted
    // only if the limit counts characters.
    for (int i = 0; i < 20; ++i) twentyUmlauts += "\xC3\xA4";
    const std::string current = kShipped;
    std::string previous = current;
    for (const std::string& password : {std::string("abcd"), std::string(20, 'z'), twentyUmlauts}) {
        SCOPED_TRACE(password);
        ASSERT_EQ(
            GatePassword(PortablePlaces(dir_)).ChangePassword(previous, password, password).result,
            PasswordChange::kChanged);
        EXPECT_EQ(GatePassword(PortablePlaces(dir_)).CheckPassword(password), GateCheck::kOpen);
        // The next round has to give the password now in force as the old one.
        previous = password;
    }
}

TEST_F(GatePasswordTest, AFileThatCannotBeWrittenKeepsTheOldPassword) {
    const std::string missingDirectory = PathIn("no-such-directory");
    GatePassword gate(PortablePlaces(missingDirectory));
    EXPECT_EQ(gate.ChangePassword(kShipped, kNew, kNew).result, PasswordChange::kCannotWrite);
    // The same object is asked again: a failed write must not leave the new password in force in
    // memory while the disk knows nothing of it.
    EXPECT_EQ(gate.CheckPassword(kShipped), GateCheck::kOpen);
    EXPECT_FALSE(std::filesystem::exists(missingDirectory));
}

// The hash and check items of a good file, for tampering with.
struct StoredItems {
    std::string hash;
    std::string check;
};

// Uses EXPECT throughout, because the ASSERT macros need a function that returns nothing.
StoredItems ReadItems(const std::string& path) {
    IniDocument document;
    EXPECT_TRUE(document.ReadFromFile(path));
    StoredItems items;
    EXPECT_TRUE(document.GetStringIntoBuffer("Gate Password", "Hash", items.hash, 256));
    EXPECT_TRUE(document.GetStringIntoBuffer("Gate Password", "Check", items.check, 256));
    return items;
}

// Starts from an empty document, so the file ends up with just these two items. The check is
// written as given; a caller that changes the hash decides whether to fit it.
void WriteItems(const std::string& path, const StoredItems& items) {
    IniDocument document;
    document.PutString("Gate Password", "Hash", items.hash);
    document.PutString("Gate Password", "Check", items.check);
    ASSERT_TRUE(document.WriteToFile(path));
}

// The check is a 16-byte unkeyed digest of the hash's text, written as hexadecimal. Fitting it to
// an altered hash gets a file past the check, so that the later tests of the hash itself are
// reached.
std::string CheckOf(const std::string& hash) {
    std::array<unsigned char, 16> digest{};
    // sodium_init returns 0 the first time and 1 when the library is already set up; only a
    // negative value is a failure.
    EXPECT_EQ(sodium_init() >= 0, true);
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(hash.data()), hash.size(), nullptr,
                       0);
    // Two digits for each of the 16 bytes and a closing NUL make 33.
    std::array<char, 33> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return hex.data();
}

// A hash of the new password at other limits, with a matching check: well formed, but
// never written by the program.
std::string HashAtOtherLimits(const std::string& password) {
    std::array<char, crypto_pwhash_STRBYTES> hash{};
    // The limits become part of the returned string, so the library itself would accept it for
    // this password. Only a comparison with the program's own limits can refuse it.
    EXPECT_EQ(crypto_pwhash_str(hash.data(), password.data(), password.size(),
                                crypto_pwhash_OPSLIMIT_INTERACTIVE + 1,
                                crypto_pwhash_MEMLIMIT_INTERACTIVE / 2),
              0);
    return hash.data();
}

// What is at the path, to see that nothing changed it.
std::string Snapshot(const std::string& path) {
    std::error_code error;
    // symlink_status looks at the link and not at its target; a dangling link would otherwise look
    // like a missing file.
    const auto status = std::filesystem::symlink_status(path, error);
    if (std::filesystem::is_symlink(status))
        return "link to " + std::filesystem::read_symlink(path).string();
    if (std::filesystem::is_directory(status)) return "directory";
    return ReadBytes(path);
}

TEST_F(GatePasswordTest, ADamagedFileOpensForNoPasswordAndSaysSo) {
    const struct {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*damage)(const std::string& path);
    } cases[] = {
        {"one letter of the hash changed",
         [](const std::string& path) {
             auto items = ReadItems(path);
             // Picks a letter that is sure to differ from the present one. The check stays as it
             // was and no longer fits.
             items.hash.back() = items.hash.back() == 'A' ? 'B' : 'A';
             WriteItems(path, items);
         }},
        {"check changed",
         [](const std::string& path) {
             auto items = ReadItems(path);
             items.check[0] = items.check[0] == '0' ? '1' : '0';
             WriteItems(path, items);
         }},
        {"hash cut, check fitted",
         [](const std::string& path) {
             auto items = ReadItems(path);
             items.hash.resize(items.hash.size() - 10);
             // With the check fitted again, only the shape of the shortened hash can give the
             // damage away.
             items.check = CheckOf(items.hash);
             WriteItems(path, items);
         }},
        {"other limits, check fitted",
         [](const std::string& path) {
             StoredItems items{HashAtOtherLimits(kNew), {}};
             items.check = CheckOf(items.hash);
             WriteItems(path, items);
         }},
        {"clear text instead of a hash, check fitted",
         [](const std::string& path) {
             // The file is consistent in itself, but the hash item holds a password's text. It
             // must not be compared with the entry directly, or the gate would open.
             WriteItems(path, {kNew, CheckOf(kNew)});
         }},
        {"check missing",
         [](const std::string& path) {
             IniDocument document;
             document.PutString("Gate Password", "Hash", ReadItems(path).hash);
             ASSERT_TRUE(document.WriteToFile(path));
         }},
        {"empty file", [](const std::string& path) { WriteBytes(path, ""); }},
        {"file cut in half",
         [](const std::string& path) {
             const auto bytes = ReadBytes(path);
             WriteBytes(path, bytes.substr(0, bytes.size() / 2));
         }},
        {"a directory in its place",
         [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         }},
        {"a dangling link in its place",
         [](const std::string& path) {
             // The link points to a name that does not exist. It must count as damage and not as a
             // missing file, or the shipped password would open again.
             std::filesystem::remove(path);
             std::filesystem::create_symlink(path + ".gone", path);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a directory or a link. Removing it also brings the shipped
        // password back into force, which ChangeToNew needs.
        std::filesystem::remove_all(FilePath());
        ChangeToNew();
        c.damage(FilePath());
        // Taken after the damage, to compare with once all attempts are made.
        const std::string damaged = Snapshot(FilePath());

        GatePassword gate(PortablePlaces(dir_));
        // Even the right password and the shipped one get the answer for damage, so a damaged file
        // is never mistaken for a wrong entry or for no file.
        for (const char* entry : {kNew, kShipped, ""}) {
            EXPECT_EQ(gate.CheckPassword(entry), GateCheck::kDamaged) << entry;
        }
        EXPECT_EQ(gate.ChangePassword(kNew, "another", "another").result, PasswordChange::kDamaged);
        EXPECT_EQ(gate.ChangePassword(kShipped, "another", "another").result,
                  PasswordChange::kDamaged);
        // Neither old password can replace the damaged file through a change; it stays exactly as
        // it was found.
        EXPECT_EQ(Snapshot(FilePath()), damaged);
    }
}

TEST(GateMessageTest, EveryChangeResultHasItsOwnBox) {
    // The results are listed by hand, so a new one has to be added here to be covered.
    const PasswordChange results[] = {
        PasswordChange::kChanged,    PasswordChange::kOldWrong,    PasswordChange::kDamaged,
        PasswordChange::kMismatch,   PasswordChange::kTooShort,    PasswordChange::kTooLong,
        PasswordChange::kCannotHash, PasswordChange::kCannotWrite,
    };
    std::set<std::string> texts;
    for (auto result : results) {
        const auto message = PasswordChangeMessage(result);
        EXPECT_EQ(message.title, result == PasswordChange::kChanged ? "Info!" : "ATTENTION!");
        // insert reports false for a text already in the set, which is how two results sharing a
        // text are found.
        EXPECT_TRUE(texts.insert(message.text).second) << message.text;
    }
    // A damaged file gives the same text whether it is met when changing the password or at the
    // gate.
    EXPECT_EQ(PasswordChangeMessage(PasswordChange::kDamaged).text, GateDamagedMessage().text);
}

}  // namespace
}  // namespace vantrel::testing
