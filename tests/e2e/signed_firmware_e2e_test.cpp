// Signed firmware as a technician meets it: the command line copied into a program
// directory of its own, with or without an administrator's trusted key beside it, against
// the simulator. A signed release goes in and its trusted comment shows; an unsigned or
// tampered file is refused before the sensor leaves its application; without keys
// everything is as before.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim_process.h"
#include "support/minisign_keys.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// Used both for signing and as the expected text, so the tests show that the comment comes through
// the signature file unchanged.
constexpr std::string_view kRelease = "sensor 4711 firmware 2.06 released 2026-12-01";

struct CliOutcome {
    // Stays at -1 when the command did not end with a normal exit, which no expected code can
    // match.
    int exitCode = -1;
    std::string output;
};

class SignedFirmwareE2e : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_STATE_HOME", scratch.File("state").c_str(), 1);
        for (const auto* directory : {"program", "keys", "fw"})
            fs::create_directory(scratch.File(directory));
        // Each test runs its own copy, because the trusted keys are placed beside the program and
        // must not reach another test.
        fs::copy_file(BinDirectory() + "/vantrel", Program());
        // A small release: 40 records of 32 bytes.
        std::string image(1280, '\0');
        // The value wraps at 256, so byte 37 is 259 - 256 = 3. Neighbouring records therefore
        // carry different data.
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
        WriteText(scratch.File("fw/release.bin"), image);
        ASSERT_EQ(
            std::system(("objcopy -I binary -O srec --srec-len=32 " +
                         ShellQuoted(scratch.File("fw/release.bin")) + " " + ShellQuoted(Release()))
                            .c_str()),
            0);
        maker = MakeMinisignKeyPair(scratch.File("keys"), "maker");
        ASSERT_FALSE(maker.keyId.empty()) << "minisign made no key pair (is it installed?)";
        // The signature lies beside the release under the same name with .minisig added; the tests
        // copy it or leave it out to make their cases.
        ASSERT_TRUE(
            SignWithMinisign(maker, Release(), std::string(kRelease), SignatureForm::kPrehashed));
        sim = std::make_unique<SimProcess>(std::vector<std::string>{
            "--link", Port(), "--pages", "16", "--boot-input", scratch.File("boot-input")});
        ASSERT_TRUE(sim->Ready());
    }

    std::string Program() const { return scratch.File("program/vantrel"); }
    std::string Release() const { return scratch.File("fw/release.s19"); }
    std::string Port() const { return scratch.File("COM1"); }
    // Call it at most once per test, since copy_file throws when the key is already there. Runs
    // before the call work without trusted keys, runs after it with them.
    void InstallKey() {
        fs::create_directory(scratch.File("program/trusted-keys"));
        fs::copy_file(maker.publicKey, scratch.File("program/trusted-keys/maker.pub"));
    }
    CliOutcome Vantrel(const std::vector<std::string>& arguments) {
        std::string command = ShellQuoted(Program());
        for (const auto& argument : arguments) command += " " + ShellQuoted(argument);
        // Only standard output is kept, and each run replaces that of the one before. Standard
        // input is /dev/null, so a program that asks a question meets the end of input instead of
        // hanging the test.
        command += " >" + ShellQuoted(scratch.File("out")) + " 2>/dev/null </dev/null";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(scratch.File("out"))};
    }
    nlohmann::json Download(const std::string& file) {
        // Removed before each run, so that BootLoaderReached speaks of this download and not of an
        // earlier one.
        fs::remove(scratch.File("boot-input"));
        const CliOutcome run = Vantrel({"download", "--port", Port(), "--file", file, "--json"});
        // With exceptions switched off, unreadable output gives a discarded value, and the check
        // below can show the output itself.
        auto report = nlohmann::json::parse(run.output, nullptr, false);
        EXPECT_FALSE(report.is_discarded()) << run.output;
        EXPECT_EQ(report["exitCode"], run.exitCode);
        return report;
    }
    bool BootLoaderReached() const { return fs::exists(scratch.File("boot-input")); }
    std::string LastLogBlock() const {
        const std::string log = FileText(scratch.File("state/vantrel/service.log"));
        // Blocks are parted by blank lines. Starting at size - 3 passes over a blank line that
        // closes the log: in "A\n\nB\n\n" the search starts at 3, finds the break at 1 and returns
        // "B\n\n". With a single block nothing is found and the whole log is returned.
        const auto start = log.rfind("\n\n", log.size() - 3);
        return log.substr(start == std::string::npos ? 0 : start + 2);
    }

    ScratchDirectory scratch;
    MinisignKeyPair maker;
    // Declared after scratch and so destroyed before it, which ends the use of the port link and
    // boot-input file while their directory still exists.
    std::unique_ptr<SimProcess> sim;
};

TEST_F(SignedFirmwareE2e, ASignedReleaseGoesInAndItsTrustedCommentShows) {
    InstallKey();
    const auto report = Download(Release());
    EXPECT_EQ(report["outcome"], "succeeded") << report.dump(2);
    EXPECT_EQ(report["signature"]["verified"], true);
    EXPECT_EQ(report["signature"]["keyId"], maker.keyId);
    EXPECT_EQ(report["signature"]["trustedComment"], kRelease);
    EXPECT_EQ(report["signature"]["keyComment"], maker.comment);
    // Dumped as one string so that the positions of two texts tell their order, even when they are
    // in different entries.
    const auto texts = report["texts"].dump();
    EXPECT_NE(texts.find("TRUSTED COMMENT: " + std::string(kRelease)), std::string::npos);
    // Shown before the restart, so before the boot loader's first word.
    EXPECT_LT(texts.find("TRUSTED COMMENT"), texts.find("Waiting for application"));
    EXPECT_TRUE(BootLoaderReached());
    EXPECT_NE(LastLogBlock().find("  signature: " + Release() + ": verified, key " + maker.keyId +
                                  ", \"" + std::string(kRelease) + "\"\n"),
              std::string::npos)
        << LastLogBlock();
}

TEST_F(SignedFirmwareE2e, UnsignedAndTamperedFilesAreRefusedBeforeTheSensorIsTouched) {
    InstallKey();
    // Copied without the .minisig file, so the content is the good release and only the signature
    // is lacking.
    fs::copy_file(Release(), scratch.File("fw/unsigned.s19"));
    std::string tampered = FileText(Release());
    // The replacement differs from whatever stood there, so exactly one character changes and the
    // length stays the same.
    tampered[60] = tampered[60] == '0' ? '1' : '0';
    WriteText(scratch.File("fw/tampered.s19"), tampered);
    // The original's signature goes with the tampered file; without it the refusal would be for a
    // missing signature and not for a mismatch.
    fs::copy_file(Release() + ".minisig", scratch.File("fw/tampered.s19.minisig"));
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {scratch.File("fw/unsigned.s19"),
         "NO SIGNATURE FILE: " + scratch.File("fw/unsigned.s19.minisig")},
        {scratch.File("fw/tampered.s19"), "SIGNATURE DOES NOT MATCH THE FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto report = Download(c.file);
        EXPECT_EQ(report["exitCode"], 1);
        EXPECT_EQ(report["signature"]["verified"], false);
        EXPECT_EQ(report["signature"]["refusal"], c.reason);
        // After the connect's identification, the refusal alone.
        const auto& texts = report["texts"];
        // Guards the step of four back from the end below, which would leave the array if it were
        // shorter.
        ASSERT_GE(texts.size(), 4U);
        EXPECT_EQ(
            nlohmann::json(std::vector<nlohmann::json>(texts.end() - 4, texts.end())),
            nlohmann::json::array({"ATTENTION!", "FIRMWARE FILE SIGNATURE NOT ACCEPTED: " + c.file,
                                   c.reason, "FIRMWARE UPDATE CAN NOT BE DONE!"}))
            << report.dump(2);
        // The simulator's boot-input file is the evidence: Download removed it, so its absence
        // means that nothing reached the boot loader in this run.
        EXPECT_FALSE(BootLoaderReached()) << "the sensor left its application";
        EXPECT_NE(LastLogBlock().find("  signature: " + c.file + ": refused, " + c.reason + "\n"),
                  std::string::npos)
            << LastLogBlock();
    }
    // The sensor still runs its application.
    EXPECT_EQ(Vantrel({"identify", "--port", Port()}).exitCode, 0);
}

// InstallKey is not called, so the same kind of unsigned file that is refused with a key must go
// in. The report then holds null as its signature, and the status text does not mention signing.
TEST_F(SignedFirmwareE2e, WithoutTrustedKeysEverythingIsAsBefore) {
    fs::copy_file(Release(), scratch.File("fw/unsigned.s19"));
    const auto report = Download(scratch.File("fw/unsigned.s19"));
    EXPECT_EQ(report["outcome"], "succeeded") << report.dump(2);
    EXPECT_TRUE(report["signature"].is_null());
    EXPECT_EQ(report["status"].get<std::string>().find("SIGNATURE"), std::string::npos);
    EXPECT_EQ(report["status"].get<std::string>().find("SIGNED"), std::string::npos);
    EXPECT_NE(LastLogBlock().find("  signature: not required\n"), std::string::npos)
        << LastLogBlock();
}

TEST_F(SignedFirmwareE2e, VerifyChecksFilesAsTheUpdateWould) {
    fs::copy_file(Release(), scratch.File("fw/unsigned.s19"));
    // Without keys only the records count.
    CliOutcome run = Vantrel({"verify", Release(), scratch.File("fw/unsigned.s19")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, Release() + ": good, no signature required\n" +
                              scratch.File("fw/unsigned.s19") + ": good, no signature required\n");

    // The same two files are checked again, so the changed verdicts come from the key alone.
    InstallKey();
    run = Vantrel({"verify", Release(), scratch.File("fw/unsigned.s19")});
    // One refused file is enough for exit code 1, although the release before it is good; the
    // release by itself gives 0 further down.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, Release() + ": good, signed by key " + maker.keyId + " (" +
                              maker.comment + "): \"" + std::string(kRelease) + "\"\n" +
                              scratch.File("fw/unsigned.s19") + ": refused, NO SIGNATURE FILE: " +
                              scratch.File("fw/unsigned.s19.minisig") + "\n");
    EXPECT_EQ(Vantrel({"verify", Release()}).exitCode, 0);

    // A file that can not be read is reported in its place and does not stop the run: the entries
    // follow the order of the arguments.
    run = Vantrel({"verify", "--json", Release(), scratch.File("fw/missing.s19")});
    EXPECT_EQ(run.exitCode, 1);
    const auto report = nlohmann::json::parse(run.output);
    EXPECT_EQ(report["exitCode"], 1);
    ASSERT_EQ(report["files"].size(), 2U);
    EXPECT_EQ(report["files"][0]["ok"], true);
    EXPECT_EQ(report["files"][0]["signature"]["trustedComment"], kRelease);
    EXPECT_EQ(report["files"][1]["ok"], false);
    EXPECT_EQ(report["files"][1]["refusal"], "FILE CAN NOT BE OPENED OR READ");

    // A call without files is a usage error and has its own code, apart from the 1 for a refused
    // file.
    EXPECT_EQ(Vantrel({"verify"}).exitCode, 2);
}

}  // namespace
}  // namespace vantrel::testing
