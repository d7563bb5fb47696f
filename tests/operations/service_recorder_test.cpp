// The recorder between the operations and the status window: texts pass on unchanged, an
// operation's last lines become its record's status, however the texts were cut up, and a
// log that fails is said once, with its reason.

#include "operations/service_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/fakes.h"

namespace vantrel {
namespace {

// GoogleTest builds a new fixture for each TEST_F, so no text carries over from one test to the
// next. The recorder is declared last because it is constructed from the two members above it.
class ServiceRecorderTest : public ::testing::Test {
protected:
    testing::RecordingStatusWindow shown;
    // Needed only to construct the recorder: no test on this fixture calls Write.
    ServiceLog unused{""};
    ServiceRecorder recorder{shown, unused};
};

TEST_F(ServiceRecorderTest, PassesEveryTextOnAsItStands) {
    recorder.Append("\r\n\r\n Waiting");
    recorder.Append("");
    recorder.Append(" for application S-Record.");
    // Reset replaces what is shown, so the expected text starts at "cleared" and holds none of the
    // earlier pieces.
    recorder.Reset("cleared");
    // A lone 0xB5 byte is not valid UTF-8; it has to arrive as the same single byte, neither
    // re-encoded nor dropped.
    recorder.Append("\xB5\n");
    EXPECT_EQ(shown.text, "cleared\xB5\n");
}

TEST_F(ServiceRecorderTest, StatusIsTheLastNonBlankLinesOfTheOperation) {
    // Each piece becomes one Append call, so the cuts between pieces are part of the input.
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string status;
    };
    // Four lines are kept. In the last case the two runs of five dots have no break between them
    // and join into one line of ten. That makes five non-blank lines, so the EEPROM line drops
    // out. Blanks at a line's end go too, as after "ATTENTION!", while repeated lines such as "S1
    // OK" each count.
    const Case cases[] = {
        {"nothing appended", {}, ""},
        {"only line breaks and blanks", {"\n", " \n \r\n", "\t"}, ""},
        {"one framed text",
         {" \nFIRMWARE UPDATE FAILED!\nNO ANSWER RECEIVED\n"},
         "FIRMWARE UPDATE FAILED!\nNO ANSWER RECEIVED"},
        {"a line made of pieces",
         {"\nCOULD NOT LOAD FILE: ", "/home/a b/p.ini", " INCOMPLETE\n"},
         "COULD NOT LOAD FILE: /home/a b/p.ini INCOMPLETE"},
        {"the boot loader's CR LF and a last line without end",
         {"\r\nS1 OK\r\nS1 OK\r\nApplication started", " from address 0x0000\r\n",
          " \nFIRMWARE UPDATE SUCCESSFUL! \n"},
         "S1 OK\nS1 OK\nApplication started from address 0x0000\nFIRMWARE UPDATE SUCCESSFUL!"},
        {"more lines than kept",
         {"\nEEPROM DATA WILL BE READ FROM SENSOR.\n", ".....", ".....",
          "\nATTENTION! \nPAGE: 2 COULD NOT BE READ!\nNO BACKUP FILE HAS BEEN CREATED!\n\n"},
         "..........\nATTENTION!\nPAGE: 2 COULD NOT BE READ!\nNO BACKUP FILE HAS BEEN CREATED!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One recorder serves all cases, so this line must be forgotten at BeginOperation;
        // otherwise the first case would report it instead of an empty status.
        recorder.Append("text of an earlier operation\n");
        recorder.BeginOperation();
        for (const auto& piece : c.pieces) recorder.Append(piece);
        EXPECT_EQ(recorder.LastStatusText(), c.status);
    }
}

TEST_F(ServiceRecorderTest, KeepsTheLastLinesOfALongEcho) {
    recorder.BeginOperation();
    // The break comes before the text, so each line stays open until the next Append ends it.
    for (int i = 0; i < 5000; ++i) recorder.Append("\r\nS1 OK " + std::to_string(i));
    recorder.Append("\r\nApplication started from address 0x0000\r\n");
    EXPECT_EQ(recorder.LastStatusText(),
              "S1 OK 4997\nS1 OK 4998\nS1 OK 4999\nApplication started from address 0x0000");
}

TEST(ServiceRecorderWriteTest, WritesTheRecordAndSaysOnceWhyTheLogFailed) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const std::string directory =
        ::testing::TempDir() + "vantrel-recorder-" + std::to_string(::getpid());
    std::filesystem::create_directories(directory);
    testing::RecordingStatusWindow shown;
    const ServiceLog good(directory + "/service.log");
    ServiceRecorder recorder(shown, good);
    ServiceRecord record;
    record.port = "/dev/pts/4";
    record.baudRate = 9600;
    recorder.Write(record);
    std::ifstream in(good.Path());
    // The recorder is still alive here, so Write must have put the record into the file by the
    // time it returns.
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(written.find("  port:     /dev/pts/4, 9600 bit/s\n"), std::string::npos) << written;

    const ServiceLog directoryInPlace(directory);  // a directory is no log
    // Shares the window with the first recorder. The exact comparison below therefore also shows
    // that the successful Write displayed nothing.
    ServiceRecorder failing(shown, directoryInPlace);
    failing.Write(record);
    // The second failure must add nothing, or the window would hold the message twice.
    failing.Write(record);
    EXPECT_EQ(shown.text, ServiceLogFailureText(directory, "not a regular file"));
    // The reason is handed over in lower case and shown in capitals.
    EXPECT_NE(shown.text.find("(NOT A REGULAR FILE)"), std::string::npos);
    std::filesystem::remove_all(directory);
}

// The signatures an operation's downloads checked become its record's signature lines;
// the next operation starts without them.
TEST(ServiceRecorderWriteTest, TellsTheSignaturesTheOperationChecked) {
    const std::string directory =
        ::testing::TempDir() + "vantrel-recorder-signatures-" + std::to_string(::getpid());
    std::filesystem::create_directories(directory);
    testing::RecordingStatusWindow shown;
    const ServiceLog log(directory + "/service.log");
    ServiceRecorder recorder(shown, log);
    FirmwareSignatures signatures;
    // The recorder gets a pointer, so signatures noted later on this object still reach the
    // record.
    recorder.SetSignatures(&signatures);
    // Runs one operation and returns just the signature lines of its record, or an empty string if
    // it has none.
    const auto written = [&](ServiceOperation operation,
                             const std::vector<FirmwareSignature>& checked) {
        // Leaves a single record in the log; otherwise find would stop at an earlier operation's
        // signature. On the first call there is no file yet, which remove accepts without an
        // error.
        std::filesystem::remove(log.Path());
        // Must come before the Note calls, because it empties the list of checked signatures.
        recorder.BeginOperation();
        for (const auto& one : checked) signatures.Note(one);
        ServiceRecord record;
        record.operation = operation;
        recorder.Write(record);
        std::ifstream in(log.Path());
        const std::string block{std::istreambuf_iterator<char>(in), {}};
        const auto start = block.find("  signature:");
        return start == std::string::npos ? std::string()
                                          : block.substr(start, block.find("  outcome:") - start);
    };
    FirmwareSignature notRequired;
    notRequired.file = "/fw/a.s19";
    FirmwareSignature verified = notRequired;
    verified.required = verified.verified = true;
    verified.keyId = "11C418B4C7217898";
    verified.trustedComment = "release 2.06";
    FirmwareSignature refused;
    refused.file = "/fw/b.s19";
    refused.required = true;
    refused.refusal = "SIGNED BY A KEY THAT IS NOT TRUSTED: 0123456789ABCDEF";

    EXPECT_EQ(written(ServiceOperation::kDownload, {notRequired}), "  signature: not required\n");
    // Two downloads that needed no signature share one line without file names.
    EXPECT_EQ(written(ServiceOperation::kUpdate, {notRequired, notRequired}),
              "  signature: not required\n");
    // Here each file is named on its own line, the second indented to align with the first.
    EXPECT_EQ(written(ServiceOperation::kUpdate, {verified, refused}),
              "  signature: /fw/a.s19: verified, key 11C418B4C7217898, \"release 2.06\"\n"
              "             /fw/b.s19: refused, SIGNED BY A KEY THAT IS NOT TRUSTED: "
              "0123456789ABCDEF\n");
    // An update that ended before its first download checked nothing.
    EXPECT_EQ(written(ServiceOperation::kUpdate, {}), "  signature: -\n");
    // A signature was noted, yet a connect record has no signature line: the operation decides
    // whether there is one.
    EXPECT_EQ(written(ServiceOperation::kConnect, {verified}), "");
    // The call above left its signature noted, so the list is empty afterwards only because
    // BeginOperation clears it.
    recorder.BeginOperation();
    EXPECT_TRUE(signatures.Checked().empty());
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace vantrel
