/*
 * Checks that string preferences are kept in a JSON file in the application's persistent data
 * folder and survive a restart. A restart is played by Engine::Reset followed by setting the
 * storage path again, since the reset also clears that path. The remaining tests cover a moved
 * folder, a file that cannot be parsed and a write that fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "platform/app/Application.h"
#include "platform/app/Preferences.h"
#include "platform/loop/Log.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    TempDir dir{"prefs"};
    // Only the path is set here; the storage folder does not exist yet, so the first SetString has
    // to create it.
    void SetUp() override { Application::Current().SetPersistentDataPath(dir.str() + "/storage"); }
};

TEST_F(PreferencesTest, ValuesOutliveTheEngineAndSitOutsideTheResourceFolder) {
    EXPECT_FALSE(Preferences::Current().HasKey("shouldCopyPersistent"));
    EXPECT_EQ(Preferences::Current().GetString("shouldCopyPersistent", "fallback"), "fallback");
    ASSERT_TRUE(Preferences::Current().SetString("shouldCopyPersistent", "1.0.0"));
    ASSERT_TRUE(Preferences::Current().SetString("名前", "値 ✓"));
    EXPECT_EQ(Preferences::FilePath(), dir.str() + "/storage/preferences.json");

    // A new run reads the file again.
    Engine::Reset();
    Application::Current().SetPersistentDataPath(dir.str() + "/storage");
    EXPECT_EQ(Preferences::Current().GetString("shouldCopyPersistent"), "1.0.0");
    EXPECT_EQ(Preferences::Current().GetString("名前"), "値 ✓");

    // Deleting the resource folder (as extraction does) keeps them.
    fs::create_directories(dir.path / "storage/quon/lua");
    // Only the quon subfolder goes. The preferences file lies beside it, one level up, and so is
    // untouched.
    fs::remove_all(dir.path / "storage/quon");
    ASSERT_TRUE(Preferences::Current().DeleteKey("名前"));
    Engine::Reset();
    Application::Current().SetPersistentDataPath(dir.str() + "/storage");
    EXPECT_TRUE(Preferences::Current().HasKey("shouldCopyPersistent"));
    EXPECT_FALSE(Preferences::Current().HasKey("名前"));
}

TEST_F(PreferencesTest, WritesLeaveNoTemporaryFileAndAnEmptyValueIsStillAValue) {
    ASSERT_TRUE(Preferences::Current().SetString("k", ""));
    EXPECT_TRUE(Preferences::Current().HasKey("k"));
    // A write goes to another file that is then renamed into place; a leftover of that step would
    // show up in this listing.
    for (const auto& entry : fs::directory_iterator(dir.path / "storage"))
        EXPECT_EQ(entry.path().filename(), "preferences.json");
}

TEST_F(PreferencesTest, AChangedStorageFolderIsReadAfresh) {
    ASSERT_TRUE(Preferences::Current().SetString("k", "a"));
    Application::Current().SetPersistentDataPath(dir.str() + "/elsewhere");
    EXPECT_FALSE(Preferences::Current().HasKey("k"));
}

TEST_F(PreferencesTest, AnUnreadableFileIsLoggedAndReadAsEmpty) {
    fs::create_directories(dir.path / "storage");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the first read.
    std::ofstream(dir.path / "storage/preferences.json") << "{ torn";
    LogCapture log;
    EXPECT_FALSE(Preferences::Current().HasKey("k"));
    EXPECT_EQ(log.Messages(LogLevel::Warning).size(), 1u);
    // The broken file does not block writing: the new value replaces it and is found after a
    // restart.
    ASSERT_TRUE(Preferences::Current().SetString("k", "v"));
    Engine::Reset();
    Application::Current().SetPersistentDataPath(dir.str() + "/storage");
    EXPECT_EQ(Preferences::Current().GetString("k"), "v");
}

TEST_F(PreferencesTest, AFailedWriteKeepsTheOldValue) {
    ASSERT_TRUE(Preferences::Current().SetString("k", "old"));
    // A folder in the file's place makes the rename fail.
    Application::Current().SetPersistentDataPath(dir.str() + "/blocked");
    fs::create_directories(dir.path / "blocked/preferences.json/x");
    LogCapture log;
    EXPECT_FALSE(Preferences::Current().SetString("k", "new"));
    // After the failed write the new value must not linger in memory either. This folder never
    // held k, so the state to keep is "no such key".
    EXPECT_FALSE(Preferences::Current().HasKey("k"));
    EXPECT_EQ(log.Messages(LogLevel::Error).size(), 1u);
}

}  // namespace
