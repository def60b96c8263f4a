#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/CAppConst.h"
#include "core/CUtility.h"
#include "platform/app/Application.h"
#include "platform/host/DesktopHost.h"
#include "platform/host/NativeHost.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiRect.h"

using namespace Framework;
using Bytes = CUtility::Bytes;
using Platform::Engine;
namespace fs = std::filesystem;

namespace {

const std::string kFixtures = std::string(QUON_TEST_DIR) + "/fixtures/";

// Reads two digits per byte, so "4100" gives 'A' and a zero byte. An odd last digit is dropped,
// and a pair that does not start with a hex digit makes stoi throw.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}
std::string ToHex(const Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    // The high half comes first, so 0x3d becomes "3d". The digits are lower case, and the expected
    // UTF-16 values in the table must be too.
    for (uint8_t c : b) s += {d[c >> 4], d[c & 15]};
    return s;
}
// Takes the bytes of the string as they are, unlike String2Bytes, which converts to UTF-16.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Vector {
    std::string kind, text, key, expected;
};
// Reads rows of kind, text, key and expected value, split by tabs. The text is in hex so that it
// can hold tabs, line breaks or zero bytes; for "md5file" it is a plain file name instead. Rows
// without exactly four fields are skipped, and a missing file gives an empty list.
std::vector<Vector> LoadVectors() {
    std::ifstream in(kFixtures + "utility_vectors.tsv");
    std::vector<Vector> out;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) f.push_back(line.substr(start, tab - start));
        // The last field has no tab behind it, so the loop leaves it for this line. An empty key
        // still counts as a field.
        f.push_back(line.substr(start));
        if (f.size() == 4) out.push_back({f[0], f[0] == "md5file" ? f[1] : FromHex(f[1]), f[2], f[3]});
    }
    return out;
}

class UtilityTest : public ::testing::Test {
protected:
    fs::path dir = fs::current_path() / "tmp_utility";
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(UtilityTest, DigestsCiphersAndEncodingsMatchIndependentTools) {
    const auto vectors = LoadVectors();
    // Without this check a missing or unreadable table would give no rows, and the loop below
    // would pass without testing anything.
    ASSERT_GT(vectors.size(), 50u);
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.kind + " '" + v.text + "' key " + v.key);
        if (v.kind == "md5") {
            EXPECT_EQ(CUtility::Md5(v.text), v.expected);
        } else if (v.kind == "md5file") {
            EXPECT_EQ(CUtility::Md5file(kFixtures + v.text), v.expected);
        } else if (v.kind == "utf16") {
            EXPECT_EQ(ToHex(CUtility::String2Bytes(v.text)), v.expected);
            EXPECT_EQ(CUtility::Bytes2String(CUtility::String2Bytes(v.text)), v.text);
        } else if (v.kind == "base64") {
            EXPECT_EQ(CUtility::String2Base64(v.text), v.expected);
            EXPECT_EQ(CUtility::Base642String(v.expected), v.text);
        } else {
            // For "des" the raw bytes are encrypted; the remaining kinds encrypt the UTF-16 form
            // of the text.
            const Bytes plain = v.kind == "des" ? B(v.text) : CUtility::String2Bytes(v.text);
            EXPECT_EQ(CUtility::DesEncrypt(plain, v.key), v.expected);
            EXPECT_EQ(CUtility::DesDecrypt(v.expected, v.key), plain);
            std::string lower = v.expected;
            for (char& c : lower) c = static_cast<char>(std::tolower(c));
            EXPECT_EQ(CUtility::DesDecrypt(lower + "7", v.key), plain);  // either case, odd tail ignored
            // Padding adds 1 to 8 bytes, so a text that fills its blocks gains a whole extra one.
            // Each block prints as 16 hex digits: 7 bytes give 16 digits and 8 bytes give 32.
            EXPECT_EQ(v.expected.size(), 16 * (plain.size() / 8 + 1));
        }
    }
}

TEST_F(UtilityTest, SmallTextConversions) {
    EXPECT_EQ(CUtility::String2Bytes("A"), (Bytes{0x41, 0x00}));
    EXPECT_EQ(CUtility::Bytes2String({0x41, 0x00}), "A");
    // The text becomes UTF-16 with the low byte first, so 0x41 is printed before 0x00, each as
    // eight bits.
    EXPECT_EQ(CUtility::String2Binary("A"), "0100000100000000");
    // Encodes the two UTF-16 bytes 41 00. The single byte 41 would give "QQ==" instead.
    EXPECT_EQ(CUtility::String2Base64("A"), "QQA=");
    EXPECT_EQ(CUtility::Md5("").size(), 32u);
}

TEST_F(UtilityTest, BrokenUtf16DecodesToReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case { Bytes in; std::string out; };
    // The last case is a valid pair that must not be replaced: D83D and DE00 combine to 0x10000 +
    // (0x3D << 10) + 0x200 = U+1F600, which is four bytes in UTF-8.
    for (const Case& c : {Case{{0x41}, fffd},                        // odd byte count
                          Case{{0x41, 0x00, 0x42}, "A" + fffd},
                          Case{{0x00, 0xD8, 0x41, 0x00}, fffd + "A"},  // lone high surrogate
                          Case{{0x00, 0xDC}, fffd},                    // lone low surrogate
                          Case{{0x3D, 0xD8}, fffd},                    // high surrogate at the end
                          Case{{0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"}})
        EXPECT_EQ(CUtility::Bytes2String(c.in), c.out);
    // Invalid UTF-8 input encodes as U+FFFD too.
    EXPECT_EQ(CUtility::String2Bytes("a\xFF"), (Bytes{0x61, 0x00, 0xFD, 0xFF}));
}

TEST_F(UtilityTest, CipherAndBase64FailuresReachTheCaller) {
    const std::string good = CUtility::DesEncrypt(B("12345678"), "pebLotsu");
    // Eight bytes of text are padded to 16, which print as 32 digits. The cuts and positions below
    // count on that length.
    ASSERT_EQ(good.size(), 32u);
    // Looks for a part of the message, so the wording around it may change. Any std::exception is
    // accepted, which means the type is not checked.
    auto throwsWith = [](auto fn, const std::string& part) {
        try {
            fn();
            ADD_FAILURE() << "no error, expected one mentioning '" << part << "'";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    };
    // The key length is counted in UTF-8 bytes and not in characters, which is why the next case
    // fails with just five letters and digits.
    throwsWith([] { CUtility::DesEncrypt(B("x"), "short"); }, "8 bytes");
    throwsWith([] { CUtility::DesEncrypt(B("x"), "ключ1"); }, "8 bytes");  // 9 UTF-8 bytes
    throwsWith([] { CUtility::DesEncrypt(B("x"), std::string("\x01\x01\x01\x01\x01\x01\x01\x01")); }, "weak");
    // Nothing in the ciphertext identifies the key. A wrong one shows up only because the
    // decrypted last block does not end in valid padding.
    throwsWith([&] { CUtility::DesDecrypt(good, "pebLotsX"); }, "padding");
    // Thirty digits are 15 bytes, one short of two blocks.
    throwsWith([&] { CUtility::DesDecrypt(good.substr(0, 30), "pebLotsu"); }, "multiple of 8");
    // Empty input is an error and not an empty text, since even an empty text encrypts to one
    // block.
    throwsWith([&] { CUtility::DesDecrypt("", "pebLotsu"); }, "multiple of 8");
    throwsWith([&] { CUtility::DesDecrypt("zz" + good.substr(2), "pebLotsu"); }, "'zz' at position 0");
    // The bad digit is the last one, at index 31, but the message names the start of its pair,
    // counted in hex digits.
    throwsWith([&] { CUtility::DesDecrypt(good.substr(0, 31) + "g", "pebLotsu"); }, "position 30");
    // The first input lacks its padding; the second has a valid length but a character outside the
    // alphabet.
    throwsWith([] { CUtility::Base642String("QQA"); }, "Base64");
    throwsWith([] { CUtility::Base642String("Q!A="); }, "Base64");
}

TEST_F(UtilityTest, FileHelpers) {
    const std::string folder = (dir / "a/b").string();
    // Neither "a" nor "b" exists yet, so SaveFile has to create the whole path.
    CUtility::SaveFile("héllo 😀", folder, "note.txt");
    EXPECT_EQ(CUtility::ReadFile(folder + "/note.txt"), "héllo 😀");
    EXPECT_EQ(fs::file_size(folder + "/note.txt"), 2u * 8);  // 8 UTF-16 units, no byte-order mark
    EXPECT_EQ(CUtility::LenOfFile(folder + "/note.txt"), 16);

    // Replacing leaves the new content whole and no temporary file behind.
    CUtility::SaveFile("x", folder, "note.txt");
    EXPECT_EQ(CUtility::ReadFile(folder + "/note.txt"), "x");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // ReadFile answers a missing file with an empty string, so a caller cannot tell it from an
    // empty one. LenOfFile throws instead.
    EXPECT_EQ(CUtility::ReadFile((dir / "missing.txt").string()), "");
    EXPECT_EQ(CUtility::ReadFile(folder), "");  // a folder is not a file
    EXPECT_THROW(CUtility::LenOfFile((dir / "missing.txt").string()), std::runtime_error);
    // The folder path names an existing file: the failure reaches the caller.
    EXPECT_THROW(CUtility::SaveFile("x", folder + "/note.txt", "y"), std::exception);
}

TEST_F(UtilityTest, Md5fileWrapsEveryFailureInOneMessage) {
    const std::string missing = (dir / "nope.bin").string();
    try {
        CUtility::Md5file(missing);
        FAIL();
    } catch (const std::runtime_error& e) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. What follows the file name is left open.
        EXPECT_EQ(std::string(e.what()).rfind("md5file() fail, error:cannot open '" + missing + "'", 0), 0u) << e.what();
    }
    // Opening the stream creates the file, and the temporary closes it at the end of the
    // statement, before it is hashed.
    std::ofstream(dir / "empty.bin").flush();
    EXPECT_EQ(CUtility::Md5file((dir / "empty.bin").string()), CUtility::Md5(""));
}

TEST_F(UtilityTest, LocalVersionIsTheWholeFileWithoutItsByteOrderMark) {
    Platform::Application::Current().SetPersistentDataPath(dir.string());
    // The folder is still empty, so a missing version file is reported by an exception and not by
    // an empty string.
    EXPECT_THROW(CUtility::GetLocalVersion(), std::runtime_error);
    fs::create_directories(dir / "quon");
    // Binary mode keeps Windows from writing the line break as two characters. The break comes
    // back as part of the version, so callers that compare versions must allow for it.
    std::ofstream(dir / "quon/version.txt", std::ios::binary) << "1.0.0.3\n";
    EXPECT_EQ(CUtility::GetLocalVersion(), "1.0.0.3\n");
    // The literal is split because a hex escape takes in as many hex digits as follow; joined, the
    // 1 would become part of the last escape.
    std::ofstream(dir / "quon/version.txt", std::ios::binary) << "\xEF\xBB\xBF" "1.2.0.0";
    EXPECT_EQ(CUtility::GetLocalVersion(), "1.2.0.0");
}

TEST_F(UtilityTest, PlatformCodeAndNetworkState) {
    auto& app = Platform::Application::Current();
    struct Case { Platform::AppPlatform p; int code; };
    for (Case c : {Case{Platform::AppPlatform::Android, 2}, Case{Platform::AppPlatform::IOS, 1},
                   Case{Platform::AppPlatform::WindowsEditor, 3}, Case{Platform::AppPlatform::Other, 0}}) {
        app.SetPlatform(c.p);
        EXPECT_EQ(CUtility::GetPlatform(), c.code);
    }
    // Checked before any state is set, so the network counts as available by default.
    EXPECT_TRUE(CUtility::NetAvailable());
    app.SetReachability(Platform::NetworkReachability::ViaCarrierDataNetwork);
    EXPECT_TRUE(CUtility::NetAvailable());
    app.SetReachability(Platform::NetworkReachability::NotReachable);
    EXPECT_FALSE(CUtility::NetAvailable());
}

TEST_F(UtilityTest, TouchOnUiReadsTheFirstTouchAndTheSelectedObject) {
    auto& input = Platform::Input::Current();
    auto& events = Platform::EventSystem::Current();
    auto button = Platform::SceneObject::Create("Button");
    auto other = Platform::SceneObject::Create("Other");

    // Marks pointer 3 as over the UI, but without a touch there is no finger to look up.
    events.SetPointerOverUi(3, true);
    EXPECT_FALSE(CUtility::IsTouchOnUI());  // no touch down
    // The first number of a touch is its finger id, matched against the pointer id set above.
    input.SetTouches({{3, 10, 10}, {5, 20, 20}});
    EXPECT_TRUE(CUtility::IsTouchOnUI());
    EXPECT_FALSE(CUtility::IsTouchOnUI(button));  // nothing selected
    events.SetSelectedObject(button);
    EXPECT_TRUE(CUtility::IsTouchOnUI(button));
    EXPECT_FALSE(CUtility::IsTouchOnUI(other));
    // The same two touches in reverse order: finger 5 now comes first and is not over the UI,
    // although finger 3 still is.
    input.SetTouches({{5, 20, 20}, {3, 10, 10}});  // only the first touch counts
    EXPECT_FALSE(CUtility::IsTouchOnUI());
    input.SetTouches({{3, 10, 10}});
    Platform::SceneObject::DestroyImmediate(button);
    // The finger is over the UI and the button was the selected object, but it no longer exists,
    // so it must not match.
    EXPECT_FALSE(CUtility::IsTouchOnUI(button));
}

TEST_F(UtilityTest, TouchOnUiIsWhatTheRaycastFoundUnderTheFirstFinger) {
    auto& input = Platform::Input::Current();
    input.SetScreenSize(720, 1280);
    auto canvas = Platform::SceneObject::Create("Canvas");
    canvas->AddComponent<Platform::UiRect>();
    canvas->AddComponent<Platform::Canvas>();
    auto panel = Platform::SceneObject::Create("Panel");
    panel->SetParent(canvas, false);
    panel->AddComponent<Platform::UiRect>()->SetSizeOffset(Platform::Vec2(200, 200));  // centred on the screen
    panel->AddComponent<Platform::Image>();
    panel->AddComponent<Platform::Button>();
    auto& engine = Platform::Engine::Current();
    input.BeginTouch(4, 360, 640);
    engine.Step(1.0f / 60);
    EXPECT_TRUE(CUtility::IsTouchOnUI());
    EXPECT_TRUE(CUtility::IsTouchOnUI(panel)) << "the pressed button selected itself";
    EXPECT_FALSE(CUtility::IsTouchOnUI(canvas));
    input.MoveTouch(4, 10, 10);  // off the panel, over nothing
    engine.Step(1.0f / 60);
    EXPECT_FALSE(CUtility::IsTouchOnUI());
    input.BeginTouch(7, 360, 640);  // a second finger on the panel: only the first counts
    engine.Step(1.0f / 60);
    EXPECT_FALSE(CUtility::IsTouchOnUI());
}

TEST_F(UtilityTest, NativeCallsKeepAnAbsentArgumentApartFromAnEmptyOne) {
    auto& host = Platform::NativeHost::Current();
    auto& desktop = host.Desktop();
    const std::string activity = host.ActivityClass();
    EXPECT_EQ(activity, host.ClassPackage() + ".MainActivity");
    std::vector<std::string> seen;
    desktop.AddMethod(activity, "CopyText", [&](const std::string& s) { seen.push_back("copy:" + s); });
    desktop.AddMethod(activity, "GoToAppSetting", [&] { seen.push_back("settings"); });
    desktop.AddMethod(activity, "Echo", [&] { return std::string("none"); });
    // Registered under the same name as the line before but with a parameter. Which of the two
    // runs depends on whether an argument was passed, even an empty one.
    desktop.AddMethod(activity, "Echo", [&](const std::string& s) { return "got[" + s + "]"; });

    CUtility::NativeCopyText("");
    CUtility::GoToAppSetting();
    EXPECT_EQ(seen, (std::vector<std::string>{"copy:", "settings"}));
    EXPECT_EQ(CUtility::CallNativeFuncReturnValue(activity, "Echo"), "none");
    EXPECT_EQ(CUtility::CallNativeFuncReturnValue(activity, "Echo", ""), "got[]");

    // This method was registered without a parameter, so an empty string is one argument too many.
    // CopyText fails the other way round, and the last call names a class with no methods.
    EXPECT_THROW(CUtility::CallNativeFunc(activity, "GoToAppSetting", ""), Platform::NativeCallError);
    EXPECT_THROW(CUtility::CallNativeFunc(activity, "CopyText"), Platform::NativeCallError);
    EXPECT_THROW(CUtility::CallNativeFunc(host.ClassName("Missing"), "X"), Platform::NativeCallError);
    // Four calls succeeded and three threw, so failed calls are recorded as well.
    ASSERT_EQ(desktop.Calls().size(), 7u);
    // Call 0 copied an empty string, which must be recorded as present but empty, while call 1 had
    // no argument at all.
    EXPECT_FALSE(desktop.Calls()[0].arg == std::nullopt);
    EXPECT_EQ(desktop.Calls()[1].arg, std::nullopt);
    EXPECT_FALSE(desktop.Calls()[6].found);
}

}  // namespace
