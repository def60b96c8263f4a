/*
 * Checks the process-wide Application object: settings written through one Current() call are seen
 * by the next and last until Engine::Reset restores the defaults. Paths are normalised when they
 * are set, and opened addresses are kept in a list as well as logged.
 */
#include <gtest/gtest.h>

#include "platform/app/Application.h"
#include "platform/loop/Log.h"

using namespace Platform;

namespace {

class ApplicationTest : public ::testing::Test {};

TEST_F(ApplicationTest, SettingsHoldForTheRunAndResetBringsBackTheDefaults) {
    Application& app = Application::Current();
    EXPECT_EQ(app.Platform(), AppPlatform::WindowsEditor);
    EXPECT_EQ(app.ContentFolderName(), Application::kDefaultContentFolderName);
    EXPECT_FALSE(app.PersistentDataPath().empty());
    EXPECT_NE(app.PersistentDataPath().back(), '/');
    EXPECT_FALSE(app.DeviceModel().empty());
    EXPECT_EQ(app.Reachability(), NetworkReachability::ViaLocalAreaNetwork);

    // The slash at the end is dropped on set, so callers can append "/name" to the path without
    // doubling it.
    app.SetPersistentDataPath("/data/user/0/app/files/");
    app.SetPlatform(AppPlatform::Android);
    app.SetVersion("2.3.4");
    EXPECT_EQ(Application::Current().PersistentDataPath(), "/data/user/0/app/files");
    EXPECT_EQ(Application::Current().Version(), "2.3.4");

    Engine::Reset();
    EXPECT_EQ(Application::Current().Platform(), AppPlatform::WindowsEditor);
    EXPECT_EQ(Application::Current().Version(), Application::kDefaultVersion);
}

TEST_F(ApplicationTest, ContentFolderSplitsIntoDataPathAndFolderName) {
    Application& app = Application::Current();
    // The last folder becomes the name and the rest the data path; the closing slash must not
    // count as an empty last folder.
    app.SetContentFolder("/opt/game/packaged/");
    EXPECT_EQ(app.DataPath(), "/opt/game");
    EXPECT_EQ(app.ContentFolderName(), "packaged");
    app.SetContentFolder("/opt/game/other");
    EXPECT_EQ(app.ContentFolderName(), "other");
}

TEST_F(ApplicationTest, PlatformWordsRoundTrip) {
    for (auto p : {AppPlatform::Android, AppPlatform::IOS, AppPlatform::WindowsEditor, AppPlatform::Other})
        EXPECT_EQ(ParseAppPlatform(AppPlatformName(p)), p);
    // The enumerator's own spelling is not a platform word; only what AppPlatformName returns is
    // known to parse back.
    EXPECT_FALSE(ParseAppPlatform("Android"));
    EXPECT_FALSE(ParseAppPlatform(""));
}

TEST_F(ApplicationTest, OpenUrlIsLoggedAndRecordedInOrder) {
    LogCapture log;
    Application::Current().OpenURL("https://example.com/app.apk");
    Application::Current().OpenURL("market://details?id=x");
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Open URL: https://example.com/app.apk"));
    EXPECT_EQ(Application::Current().OpenedURLs(),
              (std::vector<std::string>{"https://example.com/app.apk", "market://details?id=x"}));
}

}  // namespace
