// The backup archive (names, never replacing, pruning by size) and the update journal's
// file (its text both ways, one file per port).

#include "files/update_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "files/backup_archive.h"
#include "files_test_support.h"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

const auto kNoon = std::chrono::system_clock::now();

class BackupArchiveTest : public ScratchDirectoryTest {
protected:
    std::string ArchiveDir() const { return PathIn("backups"); }
};

TEST(ArchiveName, HoldsDateTimeAndAFileSafeIdentification) {
    const struct {
        std::string identification;
        std::string safe;
    } cases[] = {
        {"SIM SENSOR 4711 V2.05", "SIM-SENSOR-4711-V2.05"},
        {"  SENSOR\r\n/7 \xB5m\x01", "SENSOR-7-m"},
        {"../..", "..-.."},
        {"/", "SENSOR"},
        {"", "SENSOR"},
        {std::string(100, 'A'), std::string(64, 'A')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileSafeIdentification(c.identification), c.safe) << c.identification;
    }
    const std::regex name(R"(\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d_SIM-SENSOR\.dat)");
    EXPECT_TRUE(std::regex_match(ArchiveFileName(kNoon, "SIM SENSOR", 0), name));
    const std::string again = ArchiveFileName(kNoon, "X", 2);
    EXPECT_EQ(again, ArchiveFileName(kNoon, "X", 0).substr(0, again.size() - 6) + "_3.dat");
}

TEST_F(BackupArchiveTest, TwoBackupsInOneSecondAreTwoFilesAndNoFileIsReplaced) {
    const BackupArchive archive(ArchiveDir());
    const auto first = archive.Keep("first", "SENSOR 1", kNoon);
    const auto second = archive.Keep("second", "SENSOR 1", kNoon);
    ASSERT_TRUE(first) << first.Reason();
    ASSERT_TRUE(second) << second.Reason();
    EXPECT_NE(*first, *second);
    EXPECT_EQ(ReadBytes(*first), "first");
    EXPECT_EQ(ReadBytes(*second), "second");
    // Nothing but the two files: no temporary file is left behind.
    EXPECT_EQ(EntriesOf(ArchiveDir()).size(), 2U);
}

TEST_F(BackupArchiveTest, AFolderThatCannotBeMadeIsAReason) {
    WriteBytes(PathIn("plain"), "a file where the folder would be");
    const BackupArchive archive(PathIn("plain/backups"));
    const auto kept = archive.Keep("data", "S", kNoon);
    EXPECT_FALSE(kept);
    EXPECT_FALSE(kept.Reason().empty());
    EXPECT_EQ(ReadBytes(PathIn("plain")), "a file where the folder would be");
}

// Files of ten bytes, the first the oldest.
std::vector<std::string> MakeAged(const std::string& dir, int count) {
    fs::create_directories(dir);
    std::vector<std::string> paths;
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < count; ++i) {
        // Names that sort against their age, so that only the time can give the order.
        const std::string path = dir + "/" + std::to_string(count - i) + ".dat";
        WriteBytes(path, "0123456789");
        fs::last_write_time(path, now - std::chrono::hours(count - i));
        paths.push_back(path);
    }
    return paths;
}

TEST_F(BackupArchiveTest, PrunedOnlyBySizeOldestFirstSparingTheKept) {
    const auto files = MakeAged(ArchiveDir(), 5);                    // 50 bytes
    WriteBytes(ArchiveDir() + "/notes.txt", std::string(100, 'n'));  // not an archive file

    BackupArchive(ArchiveDir(), 50).Prune({});
    EXPECT_EQ(EntriesOf(ArchiveDir()).size(), 6U) << "at the limit, however many files";

    BackupArchive(ArchiveDir(), 25).Prune({files[0]});
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The oldest is kept as asked; the next three go, down to 20 bytes.
        const bool expected = i == 0 || i == 4;
        EXPECT_EQ(fs::exists(files[i]), expected) << i;
    }
    EXPECT_TRUE(fs::exists(ArchiveDir() + "/notes.txt"));
}

UpdateJournal SampleJournal() {
    UpdateJournal journal;
    journal.port = "/dev/serial/by-id/usb-A_B 1";
    journal.device = "/dev/serial/by-id/usb-A_B 1";
    journal.started = std::chrono::system_clock::time_point(std::chrono::seconds(1797500000));
    journal.identificationBefore = "SENSOR \xB5\r\n\\x41\x01=";
    journal.projectFile = "/home/t/Project = 1.ini";
    journal.backupFile = "/home/t/EEPROM_Backup.dat";
    journal.archiveFile = "/home/t/.local/state/vantrel/backups/a.dat";
    journal.backupDigest = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";
    journal.lastStep = UpdateStep::kNewFirmware;
    return journal;
}

bool SameJournal(const UpdateJournal& a, const UpdateJournal& b) {
    return a.port == b.port && a.device == b.device && a.started == b.started &&
           a.identificationBefore == b.identificationBefore && a.projectFile == b.projectFile &&
           a.backupFile == b.backupFile && a.archiveFile == b.archiveFile &&
           a.backupDigest == b.backupDigest && a.lastStep == b.lastStep;
}

TEST(UpdateJournalText, EveryByteOfEveryFieldComesBack) {
    const UpdateJournal journal = SampleJournal();
    const std::string text = FormatUpdateJournal(journal);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("step=new firmware\n"), std::string::npos) << text;
    UpdateJournal read;
    ASSERT_TRUE(ParseUpdateJournal(text, read)) << text;
    EXPECT_TRUE(SameJournal(read, journal));

    for (const UpdateStep step :
         {UpdateStep::kStarted, UpdateStep::kProgramMemory, UpdateStep::kBackup,
          UpdateStep::kRestore, UpdateStep::kReconnect}) {
        UpdateJournal other = journal;
        other.lastStep = step;
        ASSERT_TRUE(ParseUpdateJournal(FormatUpdateJournal(other), read));
        EXPECT_EQ(read.lastStep, step);
    }
}

TEST(UpdateJournalText, WhatIsNoJournalIsRefused) {
    const std::string good = FormatUpdateJournal(SampleJournal());
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    for (const std::string& text :
         {std::string(), std::string("port=COM1\nstep=backup\n"),
          replaced("step=new firmware", "step=flash"), replaced("step=new firmware\n", ""),
          replaced("port=", "port=\\q"), replaced("started=1797500000", "started=soon"),
          replaced("started=1797500000", "started=9223372036854775807"),
          replaced("started=1797500000", "started=-9223372036854775808"),
          // Year 9999 overflows a clock that counts nanoseconds: shown as 1816 once.
          replaced("started=1797500000", "started=253402300799"),
          replaced("started=1797500000", "started=1797500000x"), replaced("\\x01", "\\x0")}) {
        UpdateJournal read;
        EXPECT_FALSE(ParseUpdateJournal(text, read)) << text;
    }
}

TEST(NextStep, FollowsTheLastStepAndWhetherABackupWasMade) {
    const struct {
        UpdateStep last;
        bool backup;
        std::string_view next;
    } cases[] = {
        {UpdateStep::kStarted, true, "update again"},
        {UpdateStep::kProgramMemory, true, "update again"},
        // The firmware may be in, or halfway: the backup goes back either way.
        {UpdateStep::kBackup, true, "restore"},
        {UpdateStep::kStarted, false, "update again"},
        {UpdateStep::kNewFirmware, true, "restore"},
        {UpdateStep::kNewFirmware, false, "reconnect"},
        {UpdateStep::kRestore, true, "reconnect"},
    };
    for (const auto& c : cases) {
        UpdateJournal journal;
        journal.lastStep = c.last;
        journal.backupFile = c.backup ? "b.dat" : "";
        EXPECT_EQ(NextStepWord(journal), c.next) << UpdateStepWord(c.last) << c.backup;
    }
}

class UpdateJournalsTest : public ScratchDirectoryTest {};

// Journals of an older version: no device, one file per port name.
TEST_F(UpdateJournalsTest, OneFilePerPortWrittenWholeAndRemoved) {
    const UpdateJournals journals(PathIn("state"));
    UpdateJournal first = SampleJournal();
    first.port = "/dev/a_b";
    first.device.clear();
    UpdateJournal second = SampleJournal();
    second.port = "/dev/a/b";  // the same name were '/' and '_' both made one character
    second.device.clear();
    UpdateJournal third = SampleJournal();
    third.port = "COM3";
    third.device.clear();
    for (const auto* journal : {&first, &second, &third}) {
        ASSERT_TRUE(Done(journals.Write(*journal)));
    }
    const JournalPort com3{"COM3", {}};
    EXPECT_NE(journals.PathFor({first.port, {}}), journals.PathFor({second.port, {}}));
    EXPECT_EQ(journals.PathFor(com3), PathIn("state/update-COM3.journal"));
    ASSERT_TRUE(journals.Find({"/dev/a/b", {}}).has_value());
    EXPECT_TRUE(SameJournal(*journals.Find({"/dev/a/b", {}}), second));
    EXPECT_FALSE(journals.Find({"COM4", {}}).has_value());

    third.lastStep = UpdateStep::kRestore;
    ASSERT_TRUE(Done(journals.Write(third)));
    EXPECT_EQ(journals.Find(com3)->lastStep, UpdateStep::kRestore);
    EXPECT_EQ(journals.All().size(), 3U);
    EXPECT_EQ(EntriesOf(PathIn("state")).size(), 3U) << "no temporary file is left";

    EXPECT_TRUE(journals.Remove(com3));
    EXPECT_TRUE(journals.Remove(com3)) << "none left is what was asked";
    EXPECT_FALSE(journals.Find(com3).has_value());
    // A damaged file is no journal, and the others are still listed.
    WriteBytes(journals.PathFor({"COM9", {}}), "half a jour");
    EXPECT_FALSE(journals.Find({"COM9", {}}).has_value());
    EXPECT_EQ(journals.All().size(), 2U);
}

// Two names of one device find one journal; an older journal under the name is still read,
// and the first journal written under the device takes its place.
TEST_F(UpdateJournalsTest, TheDeviceIsTheKeyAndOlderJournalsStayReadable) {
    const UpdateJournals journals(PathIn("state"));
    UpdateJournal older = SampleJournal();
    older.port = "COM3";
    older.device.clear();
    older.lastStep = UpdateStep::kBackup;
    ASSERT_TRUE(Done(journals.Write(older)));

    const JournalPort byNumber{"COM3", "/dev/serial/by-id/usb-X"};
    const JournalPort byPath{"/dev/ttyUSB0", "/dev/serial/by-id/usb-X"};
    ASSERT_TRUE(journals.Find(byNumber).has_value()) << "an older journal is read by its name";
    EXPECT_FALSE(journals.Find(byPath).has_value()) << "it knew only the name";

    UpdateJournal current = *journals.Find(byNumber);
    current.device = byNumber.device;
    current.lastStep = UpdateStep::kNewFirmware;
    ASSERT_TRUE(Done(journals.Write(current)));
    EXPECT_EQ(EntriesOf(PathIn("state")).size(), 1U) << "the older file is replaced";
    for (const auto& port : {byNumber, byPath}) {
        ASSERT_TRUE(journals.Find(port).has_value()) << port.name;
        EXPECT_EQ(journals.Find(port)->lastStep, UpdateStep::kNewFirmware);
    }
    EXPECT_FALSE(journals.Find({"COM4", "/dev/serial/by-id/usb-Y"}).has_value());

    // The name now leads to another device (a simulator's new pseudo-terminal behind the
    // same link): the journal is still the name's, and moves to the new device when written.
    const JournalPort moved{"COM3", "/dev/pts/9"};
    ASSERT_TRUE(journals.Find(moved).has_value());
    current.device = moved.device;
    ASSERT_TRUE(Done(journals.Write(current)));
    EXPECT_EQ(EntriesOf(PathIn("state")).size(), 1U);
    EXPECT_EQ(journals.Find({"/dev/pts/9", "/dev/pts/9"})->port, "COM3");

    EXPECT_TRUE(journals.Remove(moved));
    EXPECT_FALSE(journals.Find(byNumber).has_value());
    EXPECT_TRUE(EntriesOf(PathIn("state")).empty());
}

// A new update over an unfinished one sets its journal aside: no longer the port's, but its
// archive copy stays protected from pruning.
TEST_F(UpdateJournalsTest, ASupersededJournalStillProtectsItsArchiveCopy) {
    const UpdateJournals journals(PathIn("state"));
    UpdateJournal unfinished = SampleJournal();
    ASSERT_TRUE(Done(journals.Write(unfinished)));
    const JournalPort port{unfinished.port, unfinished.device};
    EXPECT_TRUE(journals.Supersede(port));
    EXPECT_FALSE(journals.Find(port).has_value());
    EXPECT_TRUE(journals.All().empty());
    EXPECT_EQ(journals.ProtectedArchiveFiles(), std::vector<std::string>{unfinished.archiveFile});
    EXPECT_TRUE(journals.Supersede(port)) << "nothing left to set aside";
}

// A backup that waits to be written back stays found by its sensor, set aside or not, and
// only a removal of its own file lets it go.
TEST_F(UpdateJournalsTest, PendingRestoresAreFoundSetAsideOrNotNewestFirst) {
    const UpdateJournals journals(PathIn("state"));
    UpdateJournal older = SampleJournal();
    UpdateJournal newer = SampleJournal();
    newer.port = newer.device = "/dev/ttyUSB1";
    newer.started += std::chrono::hours(1);
    UpdateJournal done = SampleJournal();
    done.port = done.device = "/dev/ttyUSB2";
    done.lastStep = UpdateStep::kRestore;
    for (const auto* journal : {&older, &newer, &done}) {
        ASSERT_TRUE(Done(journals.Write(*journal)));
    }
    ASSERT_TRUE(journals.Supersede({older.port, older.device}));

    const auto pending = journals.PendingRestores();
    ASSERT_EQ(pending.size(), 2U);
    EXPECT_EQ(pending[0].port, newer.port);
    EXPECT_EQ(pending[1].port, older.port);
    EXPECT_NE(pending[1].file.find(".superseded-"), std::string::npos) << pending[1].file;
    EXPECT_TRUE(journals.RemoveFile(pending[1].file));
    EXPECT_EQ(journals.PendingRestores().size(), 1U);
}

// Pruning compares paths in one form: a state directory named with a trailing slash must
// not make a journal's archive copy look unprotected.
TEST_F(BackupArchiveTest, AKeptFileIsKeptHoweverItsPathIsSpelled) {
    const auto files = MakeAged(ArchiveDir(), 3);  // 30 bytes
    const std::string spelled = ArchiveDir() + "//./" + fs::path(files[0]).filename().string();
    BackupArchive(ArchiveDir() + "/", 10).Prune({spelled});
    EXPECT_TRUE(fs::exists(files[0]));
    EXPECT_FALSE(fs::exists(files[1]));
}

TEST_F(BackupArchiveTest, TheNewestCopyOfASensorSkipsErasedImagesAndOtherSensors) {
    const BackupArchive archive(ArchiveDir());
    const auto at = [](int second) {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1797500000 + second));
    };
    const auto keep = [&](std::string_view text, std::string_view sensor, int second) {
        auto file = archive.Keep(text, sensor, at(second));
        EXPECT_TRUE(file) << file.Reason();
        return file ? *file : std::string();
    };
    const std::string calibration = keep("1\t2\r\n3\t4\r\n", "SENSOR 4711", 0);
    keep("7\t8\r\n", "SENSOR 47111", 1);
    const std::string erased = keep("65535\t65535\r\n65535\t65535\r\n", "SENSOR 4711", 2);
    EXPECT_EQ(archive.NewestCopyOf("SENSOR 4711", {}), calibration);
    EXPECT_EQ(archive.NewestCopyOf("SENSOR 4711", calibration), std::nullopt);
    EXPECT_EQ(archive.NewestCopyOf("SENSOR 0815", {}), std::nullopt);
    EXPECT_NE(erased, calibration);
}

}  // namespace
}  // namespace vantrel::testing
