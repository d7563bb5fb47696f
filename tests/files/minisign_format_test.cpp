// The minisign parsers on files that minisign itself writes, and on what an editor, a mail
// program or a careless copy makes of them.

#include "files/minisign_format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/minisign_keys.h"
#include "support/temporary_directory.h"

namespace vantrel::testing {
namespace {

// Gives each test its own directory with a new key pair and one small file signed in both forms.
// The tests read the public key and the signatures as text, alter them where needed and pass them
// to the parsers; the signed file itself is not read again.
class MinisignFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the key pair is made in the directory, and signing needs both the
        // pair and the file. A failed assertion here ends the setup, and GoogleTest then skips the
        // test body.
        directory = MakeTemporaryDirectory("vantrel-minisign-");
        ASSERT_FALSE(directory.empty());
        pair = MakeMinisignKeyPair(directory, "maker");
        ASSERT_FALSE(pair.keyId.empty()) << "minisign made no key pair (is it installed?)";
        WriteText(File("firmware.s19"), "S9030000FC\n");
        ASSERT_TRUE(SignWithMinisign(pair, File("firmware.s19"), "release 2.06",
                                     SignatureForm::kPrehashed, File("prehashed.minisig")));
        ASSERT_TRUE(SignWithMinisign(pair, File("firmware.s19"), "release 2.06",
                                     SignatureForm::kLegacy, File("legacy.minisig")));
    }
    // GoogleTest runs this after a failed setup as well, so a half-filled directory is removed
    // too.
    void TearDown() override { std::filesystem::remove_all(directory); }
    std::string File(const std::string& name) const { return directory + "/" + name; }

    std::string directory;
    MinisignKeyPair pair;
};

TEST_F(MinisignFiles, ReadsWhatMinisignWrites) {
    const auto key = ParseMinisignPublicKey(FileText(pair.publicKey));
    ASSERT_TRUE(key);
    EXPECT_EQ(KeyIdText(key->keyId), pair.keyId);
    EXPECT_EQ(key->comment, pair.comment);

    // Both signatures cover the same file with the same key and comment, so only the prehashed
    // flag may differ between them.
    for (const auto& [name, prehashed] :
         {std::pair{"prehashed.minisig", true}, std::pair{"legacy.minisig", false}}) {
        SCOPED_TRACE(name);
        const auto signature = ParseMinisignSignature(FileText(File(name)));
        ASSERT_TRUE(signature);
        EXPECT_EQ(signature->prehashed, prehashed);
        EXPECT_EQ(signature->keyId, key->keyId);
        EXPECT_EQ(signature->trustedComment, "release 2.06");
        EXPECT_EQ(signature->untrustedComment, "signature from minisign secret key");
    }
}

// Line ends changed on the way, the last one lost, blank lines added: the same file.
TEST_F(MinisignFiles, TakesTheLineEndsOfEverySystem) {
    const std::string original = FileText(File("prehashed.minisig"));
    const auto expected = ParseMinisignSignature(original);
    ASSERT_TRUE(expected);
    std::string crlf;
    for (char c : original) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The second text loses its final line feed; the third gains an empty line and one that holds
    // only spaces.
    for (const std::string& text :
         {crlf, original.substr(0, original.size() - 1), original + "\n  \n"}) {
        const auto parsed = ParseMinisignSignature(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->signature, expected->signature);
        EXPECT_EQ(parsed->trustedComment, expected->trustedComment);
    }
}

TEST_F(MinisignFiles, RefusesAnythingElse) {
    const std::string key = FileText(pair.publicKey);
    const std::string signature = FileText(File("prehashed.minisig"));
    // Counts lines from zero: 0 is the comment, 1 the blob, and in a signature 2 is the trusted
    // comment and 3 the global signature. The text must have that many lines, because npos + 1
    // wraps to 0 and the search would start over.
    const auto line = [](const std::string& text, int number) {
        std::size_t start = 0;
        for (int i = 0; i < number; ++i) start = text.find('\n', start) + 1;
        return text.substr(start, text.find('\n', start) - start);
    };
    // Finds the old line by its content, so it changes the first place where that content occurs.
    // The new text may have another length.
    const auto replaced = [&line](const std::string& text, int number, const std::string& with) {
        std::string copy = text;
        const std::string old = line(text, number);
        copy.replace(copy.find(old), old.size(), with);
        return copy;
    };
    const std::string signatureBlob = line(signature, 1);
    const std::string keyBlob = line(key, 1);
    // Each case spoils one thing in a file that is otherwise good. The cut to 40 characters stays
    // a multiple of four, so it is still proper base64 and only the decoded length is wrong. The
    // line feed before "trusted comment" keeps the search from stopping in "untrusted comment".
    // The spaces of the last but one case would pass as a blank line, which leaves the size as the
    // reason to refuse.
    const struct {
        const char* name;
        std::string text;
        bool isKey;
    } cases[] = {
        {"empty key", "", true},
        {"key without its comment", keyBlob + "\n", true},
        {"key comment without its label", replaced(key, 0, "minisign public key"), true},
        {"key cut short", replaced(key, 1, keyBlob.substr(0, 40)), true},
        {"key of another algorithm", replaced(key, 1, "RUQ" + keyBlob.substr(3)), true},
        {"key with a further line", key + "RWQ\n", true},
        {"signature as the key", signature, true},
        {"signature without its trusted comment",
         signature.substr(0, signature.find("\ntrusted comment") + 1), false},
        {"trusted comment without its label", replaced(signature, 2, "release 2.06"), false},
        {"signature of another algorithm", replaced(signature, 1, "RXQ" + signatureBlob.substr(3)),
         false},
        {"signature blob with a character that is not base64",
         replaced(signature, 1, signatureBlob.substr(0, 20) + "*" + signatureBlob.substr(21)),
         false},
        {"global signature cut short", replaced(signature, 3, line(signature, 3).substr(0, 40)),
         false},
        {"too long", signature + std::string(kMaxMinisignFileBytes, ' '), false},
        {"the key as a signature", key, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.isKey) {
            EXPECT_FALSE(ParseMinisignPublicKey(c.text));
        } else {
            EXPECT_FALSE(ParseMinisignSignature(c.text));
        }
    }
}

// "TQ==" and "TR==" would both give "M" if the spare bits were ignored, since Q is 010000 and R is
// 010001 and only the first two bits are used. Refusing the second leaves one spelling for each
// value. Empty text is refused as well, not decoded to zero bytes.
TEST(Base64, DecodesPaddedTextWithOneMeaningOnly) {
    const struct {
        std::string text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"TWFu", "Man"},        {"TWE=", "Ma"},         {"TQ==", "M"},
        {"", std::nullopt},     {"TWF", std::nullopt},   // not a multiple of four
        {"TR==", std::nullopt},                          // bits left over that are not zero
        {"TW=u", std::nullopt},                          // padding within
        {"T===", std::nullopt}, {"TW-u", std::nullopt},  // the URL alphabet is not minisign's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecodeBase64(c.text), c.bytes);
    }
}

// The bytes are printed last to first, so 0x98 at the front becomes the final "98". The second id
// ends in 0x0D and shows that the leading zero is kept, for 16 digits in all.
TEST(KeyIdText, IsTheIdReadAsALittleEndianNumber) {
    const MinisignKeyId id{0x98, 0x78, 0x21, 0xC7, 0xB4, 0x18, 0xC4, 0x11};
    EXPECT_EQ(KeyIdText(id), "11C418B4C7217898");
    const MinisignKeyId small{0x23, 0x2A, 0x68, 0xC7, 0x2A, 0xBF, 0xC9, 0x0D};
    EXPECT_EQ(KeyIdText(small), "0DC9BF2AC7682A23");
}

// As an administrator may copy it from minisign's key comment, which drops leading zeros.
TEST(KeyIdText, AWrittenIdIsReadInTheSameForm) {
    // Fifteen digits are filled up with a zero in front and put in capitals, so the result can be
    // compared with KeyIdText directly.
    EXPECT_EQ(NormalKeyIdText("dc9bf2ac7682a23"), "0DC9BF2AC7682A23");
    EXPECT_EQ(NormalKeyIdText("11C418B4C7217898"), "11C418B4C7217898");
    EXPECT_EQ(NormalKeyIdText("11C418B4C72178980"), "11C418B4C72178980");  // too long: no id
    // Text that is no hex number is only put in capitals, without any zeros added.
    EXPECT_EQ(NormalKeyIdText("release key"), "RELEASE KEY");
}

}  // namespace
}  // namespace vantrel::testing
