// The remembered paths: the longest path they take, and a path's folder.

#include "files/current_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

TEST(CurrentPathsTest, APathLongerThan259IsRefusedAndTheFolderKeepsItsSlash) {
    CurrentPaths paths;
    EXPECT_TRUE(paths.SetProjectFile("/kept.ini"));
    EXPECT_FALSE(paths.SetProjectFile(std::string(260, 'a')));
    EXPECT_EQ(paths.ProjectFile(), "/kept.ini");
    EXPECT_TRUE(paths.SetEepromBackupFile(std::string(259, 'b')));
    EXPECT_FALSE(paths.SetEepromBackupFile(std::string(300, 'c')));
    EXPECT_EQ(paths.EepromBackupFile(), std::string(259, 'b'));
    EXPECT_EQ(FolderOfPath("/opt/vantrel"), "/opt/");
    EXPECT_EQ(FolderOfPath("/IniFile.ini"), "/");
    EXPECT_EQ(FolderOfPath("IniFile.ini"), "");
}

}  // namespace
}  // namespace vantrel
