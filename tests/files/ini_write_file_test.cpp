// Writing a document to a file: all or nothing. Tests run as root, so a read-only mode
// stops nothing; failures are provoked with paths that cannot be created (a directory as
// the target, a regular file as the directory) and with a file-size limit that makes the
// write of the temporary file fail half way.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "files/ini_document.h"
#include "files_test_support.h"
#include "platform/file_system.h"

namespace vantrel::testing {
namespace {

IniDocument SampleDocument() {
    IniDocument document;
    document.PutString("GENERAL INFO", "FILE TYPE:", "Panel Settings");
    document.PutInt("COMMUNICATION SETTINGS", "COMPORT", 3);
    return document;
}

const char* const kSampleText =
    "[GENERAL INFO]\r\nFILE TYPE: = \"Panel Settings\"\r\n\r\n"
    "[COMMUNICATION SETTINGS]\r\nCOMPORT = 3\r\n\r\n";

class IniWriteFile : public ScratchDirectoryTest {};

TEST_F(IniWriteFile, CreatesAndReplacesWithTheExactText) {
    const auto target = PathIn("PanelSettings.cfg");
    ASSERT_TRUE(SampleDocument().WriteToFile(target));
    EXPECT_EQ(ReadBytes(target), kSampleText);

    WriteBytes(target, std::string(5000, 'o'));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(SampleDocument().WriteToFile(target));
    EXPECT_EQ(ReadBytes(target), kSampleText);
    EXPECT_EQ(std::filesystem::status(target).permissions(),
              std::filesystem::perms(0640));  // the replacement keeps the mode
    EXPECT_EQ(EntriesOf(dir_), std::set<std::string>{"PanelSettings.cfg"});
}

TEST_F(IniWriteFile, ReadsBackWhatItWrote) {
    const auto target = PathIn("a.ini");
    ASSERT_TRUE(SampleDocument().WriteToFile(target));
    IniDocument document;
    ASSERT_TRUE(document.ReadFromFile(target));
    EXPECT_EQ(document.ToText(), kSampleText);
}

TEST_F(IniWriteFile, ImpossibleTargetsFailAndLeaveNothingBehind) {
    WriteBytes(PathIn("plain-file"), "old");
    std::filesystem::create_directory(PathIn("a-directory"));
    WriteBytes(PathIn("a-directory/inside"), "kept");
    const auto before = EntriesOf(dir_);

    for (const auto& target :
         {PathIn("a-directory"), PathIn("plain-file/x.ini"), PathIn("missing-dir/x.ini")}) {
        EXPECT_FALSE(SampleDocument().WriteToFile(target)) << target;
    }
    EXPECT_EQ(EntriesOf(dir_), before);
    EXPECT_EQ(EntriesOf(PathIn("a-directory")), std::set<std::string>{"inside"});
    EXPECT_EQ(ReadBytes(PathIn("plain-file")), "old");
}

// Lowers the file-size limit and ignores SIGXFSZ for the life of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, savedHandler_);
    }

private:
    rlimit saved_{};
    sighandler_t savedHandler_{};
};

TEST_F(IniWriteFile, AFailedWriteKeepsTheOldContentAndRemovesTheTemporaryFile) {
    const auto target = PathIn("IniFile.ini");
    WriteBytes(target, "old content");
    IniDocument big;
    big.PutString("Comment", "Comment", std::string(2047, 'c'));
    bool written = true;
    {
        FileSizeLimit limit(100);
        written = big.WriteToFile(target).Ok();
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(target), "old content");
    EXPECT_EQ(EntriesOf(dir_), std::set<std::string>{"IniFile.ini"});
}

// The temporary file must fit beside a target whose name is near the 255-byte limit.
TEST_F(IniWriteFile, ATargetWithALongNameIsWritten) {
    const auto target = PathIn(std::string(250, 'n') + ".ini");
    ASSERT_TRUE(SampleDocument().WriteToFile(target));
    EXPECT_EQ(ReadBytes(target), kSampleText);
    ASSERT_TRUE(SampleDocument().WriteToFile(target));
    EXPECT_EQ(EntriesOf(dir_), std::set<std::string>{std::string(250, 'n') + ".ini"});
}

TEST_F(IniWriteFile, AFailedReplaceGivesTheSystemsReason) {
    WriteBytes(PathIn("plain-file"), "old");
    std::filesystem::create_directory(PathIn("a-directory"));
    const struct {
        std::string target;
        const char* reason;
    } cases[] = {
        {PathIn("missing-dir/x.dat"), "No such file or directory"},
        {PathIn("plain-file/x.dat"), "Not a directory"},
        {PathIn("a-directory"), "Is a directory"},
    };
    for (const auto& c : cases) {
        const auto replaced = ReplaceFileContents(c.target, "data");
        EXPECT_FALSE(replaced) << c.target;
        EXPECT_EQ(replaced.Reason(), c.reason) << c.target;
    }
    const auto replaced = ReplaceFileContents(PathIn("new.dat"), "data");
    EXPECT_TRUE(replaced);
    EXPECT_EQ(replaced.Reason(), "");
}

TEST_F(IniWriteFile, ReadingWhatIsNoFileFailsAndAddsNothing) {
    IniDocument document;
    EXPECT_FALSE(document.ReadFromFile(PathIn("none.ini")));
    EXPECT_FALSE(document.ReadFromFile(dir_));
    EXPECT_TRUE(document.Sections().empty());
}

TEST_F(IniWriteFile, RegularFileExistsOnlyForAnExistingFile) {
    WriteBytes(PathIn("f"), "x");
    EXPECT_TRUE(RegularFileExists(PathIn("f")));
    EXPECT_FALSE(RegularFileExists(PathIn("g")));
    EXPECT_FALSE(RegularFileExists(dir_));
    EXPECT_FALSE(RegularFileExists(PathIn("f/below")));
}

// The reason is the system's words, which callers show as they are or in capitals; only a
// missing file and a failed read have one.
TEST_F(IniWriteFile, ABoundedReadSaysWhatItFoundAndWhy) {
    WriteBytes(PathIn("f"), "four");
    const struct {
        std::string path;
        std::size_t maxBytes;
        FileRead result;
        const char* reason;
    } cases[] = {
        {PathIn("f"), 4, FileRead::kRead, ""},
        {PathIn("g"), 4, FileRead::kMissing, "No such file or directory"},
        {PathIn("f/below"), 4, FileRead::kFailed, "Not a directory"},
        {dir_, 4, FileRead::kNotARegularFile, ""},
        {PathIn("f"), 3, FileRead::kTooLarge, ""},
    };
    for (const auto& c : cases) {
        std::string contents = "stale";
        std::string reason = "stale";
        EXPECT_EQ(ReadRegularFile(c.path, contents, c.maxBytes, &reason), c.result) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
        EXPECT_EQ(contents, c.result == FileRead::kRead ? "four" : "") << c.path;
    }
}

}  // namespace
}  // namespace vantrel::testing
