// The firmware file's signature check with keys and signatures that minisign makes at test
// time: every refusal names the file and its reason, and without trusted keys the check
// is the S-record check alone.

#include "transfers/firmware_file_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "download_fixtures.h"
#include "support/minisign_keys.h"
#include "support/ordinary_user.h"
#include "transfers/srecord_check.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// Default trusted comment for Sign. One refusal case searches the signature file for "2.06" and
// changes the digit after it, so that text has to stay in here.
constexpr std::string_view kRelease = "sensor 4711 firmware 2.06 released 2026-12-01";
// Four records: a header, two data records and a termination record. The good-signature test
// expects a line count of 4, and the flipped-byte case relies on the header line being 16
// characters and a line end.
const std::string kRecords =
    "S00600004844521B\n"
    "S1130000285F245F2212226A000424290008237C2A\n"
    "S11300100002000800082629001853812341001813\n"
    "S9030000FC\n";

// An administrator's two key directories, a maker's key pair and a stranger's, and a
// firmware file.
class SignedFirmware : public ::testing::Test {
public:
    // Leaves a signable firmware file, two key pairs and rules that look in both key directories.
    // No key is trusted yet: the trusted-keys directories don't exist until a test calls Trust, or
    // makes one itself.
    void SetUp() override {
        // Mode 0755 on the scratch directory lets an ordinary user walk down to the key
        // directories. The permission test needs that, so that the refusal comes from the key
        // directory and not from a parent above it.
        fs::permissions(scratch.File(""), fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec);
        for (const auto* directory : {"keys", "program", "system", "firmware"}) {
            fs::create_directory(scratch.File(directory));
        }
        // Both pairs are kept in "keys", which is not among the rules' key directories, so making
        // a pair does not make it trusted.
        maker = MakeMinisignKeyPair(scratch.File("keys"), "maker");
        stranger = MakeMinisignKeyPair(scratch.File("keys"), "stranger");
        // A fatal failure in SetUp keeps the test body from running, so a machine without minisign
        // gives this one message and not a row of misleading refusals.
        ASSERT_FALSE(maker.keyId.empty()) << "minisign made no key pair (is it installed?)";
        ASSERT_FALSE(stranger.keyId.empty());
        rules.keyDirectories = {ProgramKeys(), SystemKeys()};
        WriteText(firmware, kRecords);
    }

    std::string ProgramKeys() const { return scratch.File("program/trusted-keys"); }
    std::string SystemKeys() const { return scratch.File("system/trusted-keys"); }

    // Copies the public key alone, under its own file name. The directory is made on demand
    // because tests remove it, and overwriting lets the same key be trusted twice without an
    // exception.
    void Trust(const MinisignKeyPair& pair, const std::string& directory) {
        fs::create_directories(directory);
        fs::copy_file(pair.publicKey,
                      directory + "/" + fs::path(pair.publicKey).filename().string(),
                      fs::copy_options::overwrite_existing);
    }
    // Signs the firmware file as it stands on disk now, so write the file first and sign it
    // afterwards. A failed ASSERT here leaves this helper but not the test that called it.
    void Sign(const MinisignKeyPair& pair, SignatureForm form = SignatureForm::kPrehashed,
              std::string_view comment = kRelease) {
        ASSERT_TRUE(SignWithMinisign(pair, firmware, std::string(comment), form));
    }
    // Uses the rules as the test last set them. Contents are emptied first, so whatever they hold
    // afterwards was put there by this check.
    FirmwareFileCheck Check() {
        contents.clear();
        return CheckFirmwareFile(firmware, rules, contents);
    }
    // Changes the signature file's line (0-based) by the edit.
    void EditSignatureLine(int number, const std::function<void(std::string&)>& edit) {
        // Of a minisign file's lines, 0 is the untrusted comment, 1 the file's signature, 2 the
        // trusted comment and 3 the signature that covers that comment.
        std::string text = FileText(Signature());
        std::size_t start = 0;
        // The line must exist. Without a further line end, find gives npos, and npos + 1 is 0, so
        // the count would start again at the top.
        for (int line = 0; line < number; ++line) start = text.find('\n', start) + 1;
        std::string line = text.substr(start, text.find('\n', start) - start);
        // The old length is kept because the edit may make the line longer or shorter, and replace
        // must cover exactly the old text.
        const std::size_t length = line.size();
        edit(line);
        text.replace(start, length, line);
        WriteText(Signature(), text);
    }
    std::string Signature() const { return firmware + ".minisig"; }

    // Must stay declared before firmware: members are initialised in the order of declaration, and
    // firmware's initialiser calls scratch.File.
    TempDirectory scratch;
    MinisignKeyPair maker;
    MinisignKeyPair stranger;
    // SetUp fills in the key directories; a test that sets requiredKeyId changes what the next
    // Check accepts.
    SignatureRules rules;
    std::string firmware = scratch.File("firmware/firmware.s19");
    std::string contents;
};

TEST_F(SignedFirmware, AGoodSignatureOfEitherFormShowsTheSignersWords) {
    // The key is put in the second directory while the first doesn't exist, so a missing directory
    // must not stop the search.
    Trust(maker, SystemKeys());
    for (const auto form : {SignatureForm::kPrehashed, SignatureForm::kLegacy}) {
        SCOPED_TRACE(form == SignatureForm::kLegacy ? "legacy" : "prehashed");
        Sign(maker, form);
        const auto check = Check();
        ASSERT_TRUE(check.ok) << check.statusText;
        // The contents come back through Check's out parameter and must equal the file byte for
        // byte.
        EXPECT_EQ(contents, kRecords) << "the copy checked is the copy handed on";
        EXPECT_EQ(check.lineCount, 4);
        EXPECT_TRUE(check.signature.required);
        EXPECT_TRUE(check.signature.verified);
        EXPECT_EQ(check.signature.keyId, maker.keyId);
        EXPECT_EQ(check.signature.trustedComment, kRelease);
        // The key's comment comes with the key pair, the trusted comment with the signature; the
        // status text below shows both, with the key id between them.
        EXPECT_EQ(check.signature.keyComment, maker.comment);
        EXPECT_EQ(check.statusText, "\nSIGNED FIRMWARE FILE: " + firmware + "\nTRUSTED COMMENT: " +
                                        std::string(kRelease) + "\nSIGNED BY KEY " + maker.keyId +
                                        ": " + maker.comment + "\n");
    }
}

TEST_F(SignedFirmware, EachRefusalNamesTheFileAndItsReason) {
    // One way to spoil a good state. Both members are functions since the key ids and scratch
    // paths in them are known only at run time.
    struct Case {
        const char* name;
        std::function<void(SignedFirmware&)> arrange;
        // Called after arrange, with the fixture as arrange left it.
        std::function<std::string(const SignedFirmware&)> reason;
    };
    // For reasons without a path or key id. The text is captured by copy, as the parameter is gone
    // by the time the returned function is called.
    const auto fixed = [](std::string text) {
        return [text](const SignedFirmware&) { return text; };
    };
    const Case cases[] = {
        {"a flipped byte in the file",
         [](SignedFirmware& t) {
             // The header line takes indexes 0 to 16, so index 20 is the second count digit of
             // "S113", which becomes "S115". The records are now damaged too, yet the expected
             // reason is the signature: it is judged before the records.
             std::string text = kRecords;
             text[20] = text[20] == '5' ? '6' : '5';
             WriteText(t.firmware, text);
         },
         fixed("SIGNATURE DOES NOT MATCH THE FILE")},
        // Past the key id: the base64 of the signature's own bytes.
        {"a flipped byte in the signature",
         [](SignedFirmware& t) {
             // Base64 character 40 carries bits of byte 30 (40 * 6 / 8). The algorithm and key id
             // fill bytes 0 to 9, so the signature still names the maker's key and fails as a
             // mismatch, not as an untrusted key.
             t.EditSignatureLine(1,
                                 [](std::string& line) { line[40] = line[40] == 'A' ? 'B' : 'A'; });
         },
         fixed("SIGNATURE DOES NOT MATCH THE FILE")},
        {"a flipped byte in the trusted comment",
         [](SignedFirmware& t) {
             t.EditSignatureLine(2, [](std::string& line) { line[line.find("2.06") + 3] = '7'; });
         },
         fixed("TRUSTED COMMENT DOES NOT MATCH ITS SIGNATURE")},
        {"signed by a key that is not trusted", [](SignedFirmware& t) { t.Sign(t.stranger); },
         [](const SignedFirmware& t) {
             // The stranger's public key was never copied to a key directory, so the reason can
             // name the signer by id alone.
             return "SIGNED BY A KEY THAT IS NOT TRUSTED: " + t.stranger.keyId;
         }},
        {"no signature file", [](SignedFirmware& t) { fs::remove(t.Signature()); },
         [](const SignedFirmware& t) { return "NO SIGNATURE FILE: " + t.Signature(); }},
        {"a signature file that is a directory",
         [](SignedFirmware& t) {
             // The signature made for this case has to go first: create_directory can't make a
             // directory where a regular file stands.
             fs::remove(t.Signature());
             fs::create_directory(t.Signature());
         },
         [](const SignedFirmware& t) {
             return "SIGNATURE FILE CAN NOT BE READ: " + t.Signature() + " (NOT A REGULAR FILE)";
         }},
        // Refused without being opened for a writer that never comes.
        {"a signature file that is a FIFO",
         [](SignedFirmware& t) {
             fs::remove(t.Signature());
             // mkfifo fails if the name exists, hence the remove before it. If the ASSERT fails it
             // ends this lambda, and the loop still goes on to the check.
             ASSERT_EQ(::mkfifo(t.Signature().c_str(), 0644), 0);
         },
         [](const SignedFirmware& t) {
             return "SIGNATURE FILE CAN NOT BE READ: " + t.Signature() + " (NOT A REGULAR FILE)";
         }},
        {"a signature file that is no minisign signature",
         [](SignedFirmware& t) { WriteText(t.Signature(), "-----BEGIN PGP SIGNATURE-----\n"); },
         [](const SignedFirmware& t) {
             return "SIGNATURE FILE CAN NOT BE READ: " + t.Signature() +
                    " (NOT A MINISIGN SIGNATURE)";
         }},
        {"a key file that is no minisign key",
         [](SignedFirmware& t) {
             // The maker's good key lies beside the broken one and its signature is valid. One key
             // file that can't be read is still enough to refuse.
             WriteText(t.ProgramKeys() + "/broken.pub", "ssh-ed25519 AAAA\n");
         },
         [](const SignedFirmware& t) {
             return "TRUSTED KEYS CAN NOT BE READ: " + t.ProgramKeys() +
                    "/broken.pub (NOT A MINISIGN PUBLIC KEY)";
         }},
        {"a key directory that is a file",
         [](SignedFirmware& t) { WriteText(t.SystemKeys(), "a file"); },
         [](const SignedFirmware& t) {
             // The program directory holds the maker's key here, so the refusal shows that a fault
             // in one key directory is not made up for by the other.
             return "TRUSTED KEYS CAN NOT BE READ: " + t.SystemKeys() + " (NOT A DIRECTORY)";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from a state that would pass: one trusted key, good records, a fresh
        // signature. What arrange then changes is the sole cause of the refusal. remove_all also
        // clears a directory or FIFO left by an earlier case.
        fs::remove_all(ProgramKeys());
        fs::remove_all(SystemKeys());
        fs::remove_all(Signature());
        WriteText(firmware, kRecords);
        Trust(maker, ProgramKeys());
        Sign(maker);
        c.arrange(*this);
        const auto check = Check();
        const std::string reason = c.reason(*this);
        EXPECT_FALSE(check.ok);
        // The reason stands between a fixed heading with the file's path and a fixed last line,
        // and the same reason is also given by itself in check.reason.
        EXPECT_EQ(check.statusText,
                  "\nATTENTION! \nFIRMWARE FILE SIGNATURE NOT ACCEPTED: " + firmware + "\n" +
                      reason + "\nFIRMWARE UPDATE CAN NOT BE DONE!\n");
        EXPECT_EQ(check.reason, reason);
        EXPECT_TRUE(check.signature.required);
        EXPECT_FALSE(check.signature.verified);
        EXPECT_TRUE(check.signature.trustedComment.empty())
            << "words shown that no key vouched for";
    }
}

// The keys an administrator may have installed are unknown, so no file can pass.
TEST_F(SignedFirmware, AKeyDirectoryThatCannotBeReadRefusesEveryFile) {
    // Key and signature are both good and must be in place before the directory is closed.
    Trust(maker, SystemKeys());
    Sign(maker);
    fs::permissions(SystemKeys(), fs::perms::none);
    // Root is not held back by permission bits, so the check runs as an ordinary user. The lambda
    // boils the outcome down to one bool, which is judged after the permissions are restored.
    const bool refused = AsOrdinaryUser([this] {
        const auto check = Check();
        return !check.ok && check.reason == "TRUSTED KEYS CAN NOT BE READ: " + SystemKeys() +
                                                " (PERMISSION DENIED)";
    });
    // Comes before the EXPECT and the end of the test: with no permissions, an owner other than
    // root could not empty the directory.
    fs::permissions(SystemKeys(), fs::perms::owner_all);
    EXPECT_TRUE(refused);
}

TEST_F(SignedFirmware, AProjectsKeyMustHaveSignedItsFiles) {
    // Two trusted keys in different directories, so that below the required key id alone decides
    // between them.
    Trust(maker, ProgramKeys());
    Trust(stranger, SystemKeys());
    Sign(stranger);
    EXPECT_TRUE(Check().ok) << "any trusted key signs for a project that names none";

    rules.requiredKeyId = maker.keyId;
    // The stranger's signature is still in place and was accepted a moment ago. Being trusted is
    // not enough once the project names another key.
    auto check = Check();
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.reason,
              "SIGNED BY KEY " + stranger.keyId + ", THE PROJECT REQUIRES KEY " + maker.keyId);

    Sign(maker);
    EXPECT_TRUE(Check().ok) << Check().statusText;
    // Written by hand in lower case, it still names the key.
    std::string lower = maker.keyId;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    rules.requiredKeyId = lower;
    EXPECT_TRUE(Check().ok);

    // Without any trusted key a project's key cannot be checked: its files are refused.
    fs::remove_all(ProgramKeys());
    fs::remove_all(SystemKeys());
    // Back to the id as minisign gave it. Required id and signing id now agree, so what is refused
    // is the absence of the public key, not the choice of key.
    rules.requiredKeyId = maker.keyId;
    check = Check();
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.reason, "SIGNED BY A KEY THAT IS NOT TRUSTED: " + maker.keyId);
}

// Missing or empty key directories and other files in them ask for nothing: the check is
// the S-record check, texts included.
TEST_F(SignedFirmware, WithoutTrustedKeysOnlyTheRecordsAreChecked) {
    // The program directory exists but holds no key file, while the system one is missing, so both
    // ways of having no keys are covered at once.
    fs::create_directories(ProgramKeys());
    WriteText(ProgramKeys() + "/README", "put the release keys here\n");
    fs::create_directory(ProgramKeys() + "/old");
    // One good file and one damaged file. The second states a count of 0x13, 19 bytes, but four
    // follow it.
    for (const std::string& file : {kRecords, std::string("S1130000FFFF\n")}) {
        WriteText(firmware, file);
        const auto check = Check();
        // The S-record check run by itself supplies the expected result and text, so its wording
        // need not be repeated here.
        const auto records = CheckSrecordFile(firmware);
        EXPECT_EQ(check.ok, records.Ok());
        EXPECT_EQ(check.statusText, records.statusText);
        // This test never signs, so there is no signature file; that must not count against the
        // firmware.
        EXPECT_FALSE(check.signature.required);
        EXPECT_FALSE(check.signature.verified);
    }
}

// A signed file whose records are damaged is refused for its records; an unreadable file
// for being unreadable, whatever its signature.
TEST_F(SignedFirmware, RecordsAreCheckedBehindAGoodSignature) {
    Trust(maker, ProgramKeys());
    // Written before Sign, so the signature covers the damaged record and is valid for it.
    WriteText(firmware, "S1130000FFFF\n");
    Sign(maker);
    auto check = Check();
    EXPECT_FALSE(check.ok);
    // The signature's result stays visible although the check as a whole failed.
    EXPECT_TRUE(check.signature.verified);
    EXPECT_EQ(check.statusText, CheckSrecordFile(firmware).statusText);
    EXPECT_EQ(check.reason, "LINE 1: BYTE COUNT DOES NOT MATCH THE LINE");

    // The signature file stays behind, so the refusal has to be about the firmware file itself.
    fs::remove(firmware);
    check = Check();
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.statusText, CheckSrecordFile(firmware).statusText);
    EXPECT_EQ(check.reason, "FILE CAN NOT BE OPENED OR READ");
}

}  // namespace
}  // namespace vantrel::testing
