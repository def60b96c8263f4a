/*
 * Checks the application constants, the paths built from the platform settings and the update
 * address built from a server that can be changed at run time. Paths and addresses are worked out
 * from the current settings, so the tests change a setting and read the same constant again. Those
 * settings are shared by the whole process, so the fixture puts the update server back after each
 * test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/CAppConst.h"
#include "platform/app/Application.h"
#include "platform/loop/Engine.h"

using namespace Framework;
using Platform::AppPlatform;
using Platform::Application;
using Platform::Engine;

namespace {

class AppConstTest : public ::testing::Test {
protected:
    // The server is a static setting, so a test that changes it would otherwise pass its value on
    // to the next one.
    void TearDown() override { CAppConst::SetUpdateServer(CAppConst::DefaultUpdateServer()); }
};

// The size is compared first, because s.size() - tail.size() would wrap to a huge number for a
// short s and compare would throw.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(AppConstTest, StoragePathsFollowTheStorageFolder) {
    Application::Current().SetPersistentDataPath("/store");
    EXPECT_EQ(CAppConst::AssetBundleRootPath(), "/store/quon/");
    EXPECT_EQ(CAppConst::AssetBundleRootPath(), CAppConst::AssetBundleRootPath());
    EXPECT_EQ(CAppConst::LuaFilePath(), "/store/quon/lua/");
    // Unlike the two paths above, this one has no slash at the end, so callers must add one before
    // a file name.
    EXPECT_EQ(CAppConst::DataFileFolderPath(), "/store/data");
    // A second folder shows that the path is worked out anew and not kept from the first call.
    Application::Current().SetPersistentDataPath("/other");
    EXPECT_EQ(CAppConst::AssetBundleRootPath(), "/other/quon/");
}

TEST_F(AppConstTest, ContentPathByPlatform) {
    Application& app = Application::Current();
    app.SetDataPath("/app/base.apk");
    app.SetPlatform(AppPlatform::Android);
    EXPECT_EQ(CAppConst::AppContentPath(), "jar:file:///app/base.apk!/assets/");
    app.SetDataPath("/var/app/Data");
    app.SetPlatform(AppPlatform::IOS);
    EXPECT_EQ(CAppConst::AppContentPath(), "/var/app/Data/Raw/");
    // The folder name counts for the editor and the remaining platforms; Android and iOS have
    // fixed forms.
    app.SetContentFolderName("packaged");
    for (auto p : {AppPlatform::WindowsEditor, AppPlatform::Other}) {
        app.SetPlatform(p);
        EXPECT_EQ(CAppConst::AppContentPath(), "/var/app/Data/packaged/");
    }
}

TEST_F(AppConstTest, ConstantsAndTheUpdateServerSetting) {
    EXPECT_EQ(CAppConst::ENCODE_KEY, "pebLotsu");
    EXPECT_EQ(std::string(CAppConst::APP_NAME), "quon");
    EXPECT_EQ(CAppConst::GAME_FRAME, 45);
    EXPECT_FALSE(CAppConst::DEBUG_MODE);
    EXPECT_TRUE(CAppConst::UPDATE_MODE);
    EXPECT_FALSE(CAppConst::ENCODE_LUA);
    // Only the end is compared, since the default server in front of it is a setting.
    EXPECT_TRUE(EndsWith(CAppConst::UPDATE_URL, "/quon/quon_yomira_gn2/update_control.txt?"));
    EXPECT_EQ(CAppConst::UPDATE_URL, CAppConst::UPDATE_URL_TEST);

    // Both closing slashes are dropped, so the joined address has exactly one slash after the
    // host.
    CAppConst::SetUpdateServer("https://bucket.example.com//");
    EXPECT_EQ(CAppConst::UpdateServer(), "https://bucket.example.com");
    EXPECT_EQ(CAppConst::UPDATE_URL, "https://bucket.example.com/quon/quon_yomira_gn2/update_control.txt?");
    EXPECT_EQ(CAppConst::UPDATE_URL_TEST, CAppConst::UPDATE_URL);
}

TEST_F(AppConstTest, HotUrlAppendsRoundedMilliseconds) {
    CAppConst::SetUpdateServer("http://h");
    const std::string base = "http://h/quon/quon_yomira_gn2/update_control.txt?";
    struct Case { double ms; const char* digits; };
    // The cases with .5 show that halves go to the even neighbour: ...000.5 becomes ...000 and
    // ...001.5 becomes ...002. Rounding halves up would give ...001 for the first. Doubles of this
    // size still hold .5 exactly, so these are true ties.
    for (Case c : {Case{1700000000000.4, "1700000000000"}, Case{1700000000000.6, "1700000000001"},
                   Case{1700000000000.5, "1700000000000"}, Case{1700000000001.5, "1700000000002"},
                   Case{0.0, "0"}})
        EXPECT_EQ(CAppConst::HotUrlAt(c.ms), base + c.digits) << c.ms;

    const std::string url = CAppConst::HotUrl();
    // rfind with position 0 matches only at the start. It must hold before the digits are cut off
    // by length.
    ASSERT_EQ(url.rfind(base, 0), 0u);
    const std::string digits = url.substr(base.size());
    ASSERT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_NE(digits[0], '0');
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    // The clock is read again after the address was built, so a second of difference is allowed.
    EXPECT_NEAR(std::stod(digits), static_cast<double>(now), 1000.0);
}

TEST_F(AppConstTest, ReviewStateStartsFalseAndResetsWithTheEngine) {
    EXPECT_FALSE(CAppConst::REVIEW_STATE);
    CAppConst::REVIEW_STATE = true;
    // The flag is static but belongs to the engine's state, so a reset must bring it back to
    // false.
    Engine::Reset();
    EXPECT_FALSE(CAppConst::REVIEW_STATE);
}

}  // namespace
