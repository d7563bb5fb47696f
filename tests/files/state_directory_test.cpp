// The state directory holds customers' calibrations (the archive, the journals) and the
// service log: whoever writes first makes it for this user alone. Temporary files that a
// killed write left in the archive are cleaned up, and none that a running write needs.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "files/backup_archive.h"
#include "files/service_log.h"
#include "files/update_journal.h"
#include "files_test_support.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

mode_t PermissionsOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

class StateDirectoryTest : public ScratchDirectoryTest {};

TEST_F(StateDirectoryTest, WhoeverWritesFirstMakesItForThisUserAlone) {
    const struct {
        const char* name;
        std::function<bool(const std::string& state)> write;
        const char* madeBelow;  // a directory of its own below the state directory, or ""
    } cases[] = {
        {"the service log",
         [](const std::string& state) {
             return ServiceLog(state + "/service.log").Append(ServiceRecord{}).Ok();
         },
         ""},
        {"an update journal",
         [](const std::string& state) {
             UpdateJournal journal;
             journal.port = "COM3";
             return UpdateJournals(state).Write(journal).Ok();
         },
         ""},
        {"the backup archive",
         [](const std::string& state) {
             return BackupArchive(state + "/backups")
                 .Keep("words", "SENSOR", std::chrono::system_clock::now())
                 .Ok();
         },
         "backups"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = PathIn(c.name);
        const std::string state = home + "/.local/state/vantrel";
        ASSERT_TRUE(c.write(state));
        for (const std::string& made : {home + "/.local", home + "/.local/state", state}) {
            EXPECT_EQ(PermissionsOf(made), 0700u) << made;
        }
        if (c.madeBelow[0] != '\0') {
            EXPECT_EQ(PermissionsOf(state + "/" + c.madeBelow), 0700u);
        }
    }
}

TEST_F(StateDirectoryTest, TemporaryFilesLeftByAKilledWriteAreRemovedYoungOnesKept) {
    const std::string archive = PathIn("backups");
    fs::create_directories(archive);
    const auto now = fs::file_time_type::clock::now();
    const struct {
        const char* name;
        std::chrono::minutes age;
        bool kept;
    } files[] = {
        {".vtmp-killed2h", std::chrono::minutes(120), false},
        {".vtmp-killed61m", std::chrono::minutes(61), false},
        {".vtmp-writing", std::chrono::minutes(0), true},  // another process's write
        {".vtmp-writing59m", std::chrono::minutes(59), true},
        {"2026-12-17T10-42-03_OLD.dat", std::chrono::minutes(600), true},  // within the limit
        {"notes.txt", std::chrono::minutes(600), true},                    // not the archive's
    };
    for (const auto& file : files) {
        WriteBytes(archive + "/" + file.name, "x");
        fs::last_write_time(archive + "/" + file.name, now - file.age);
    }

    BackupArchive(archive).Prune({});

    for (const auto& file : files) {
        EXPECT_EQ(fs::exists(archive + "/" + file.name), file.kept) << file.name;
    }
}

}  // namespace
}  // namespace vantrel::testing
