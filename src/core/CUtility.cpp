/*
 * Stateless helpers that hand most of the work to the platform layer and add checks, text
 * conversion and error messages around it. Saved files, Base64 and binary digits all go through
 * String2Bytes, and Bytes2String is the way back, so ReadFile suits files written by SaveFile
 * rather than plain UTF-8 ones. Md5, the DES key and the version file work on the string's own
 * bytes instead.
 */
#include "core/CUtility.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/CAppConst.h"
#include "platform/app/Application.h"
#include "platform/codec/Codec.h"
#include "platform/host/NativeHost.h"
#include "platform/loop/Input.h"
#include "platform/net/DurableFile.h"
#include "platform/ui/EventSystem.h"

namespace Framework {
namespace fs = std::filesystem;
namespace Codec = Platform::Codec;

namespace {

Codec::ByteView KeyBytes(const std::string& sKey) { return Codec::AsBytes(sKey); }

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open '" + path + "'");
    std::ostringstream text;
    // Copying an empty file sets the fail bit on text, not on in, so an empty file yields an empty
    // string instead of an error.
    text << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read '" + path + "'");
    return std::move(text).str();
}

// Returns 0 to 15, or -1 for anything else, which DesDecrypt uses to reject the input. For 'b' the
// result is 1 + 10 = 11.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string CUtility::Md5(const std::string& source) { return Codec::Md5Hex(Codec::AsBytes(source)); }

std::string CUtility::Md5file(const std::string& file) {
    try {
        return Codec::Md5FileHex(file);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("md5file() fail, error:") + e.what());
    }
}

int64_t CUtility::LenOfFile(const std::string& file) {
    // Directories are turned away here too, with the same message as a missing file.
    if (!fs::is_regular_file(file)) throw std::runtime_error("file not found: '" + file + "'");
    return static_cast<int64_t>(fs::file_size(file));
}

std::string CUtility::DesEncrypt(const Bytes& byteArray, const std::string& sKey) {
    const Codec::Bytes cipher = Codec::DesCbcEncrypt(byteArray, KeyBytes(sKey), KeyBytes(sKey));
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(cipher.size() * 2);
    // High half first: the byte 0xAF gives 10 and 15, written as "AF". DesDecrypt relies on this
    // order.
    for (uint8_t b : cipher) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0x0f]);
    }
    return hex;
}

CUtility::Bytes CUtility::DesDecrypt(const std::string& stringToDecrypt, const std::string& sKey) {
    Bytes cipher(stringToDecrypt.size() / 2);
    for (size_t i = 0; i < cipher.size(); ++i) {
        const int hi = HexDigit(stringToDecrypt[2 * i]);
        const int lo = HexDigit(stringToDecrypt[2 * i + 1]);
        // The position is a character offset, not a byte index: a bad third byte is reported at
        // position 4.
        if (hi < 0 || lo < 0)
            throw std::invalid_argument("DesDecrypt: '" + stringToDecrypt.substr(2 * i, 2) + "' at position " +
                                        std::to_string(2 * i) + " is not a hexadecimal byte");
        cipher[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return Codec::DesCbcDecrypt(cipher, KeyBytes(sKey), KeyBytes(sKey));
}

CUtility::Bytes CUtility::String2Bytes(const std::string& text) { return Codec::Utf8ToUtf16LE(text); }

std::string CUtility::Bytes2String(const Bytes& bytes) { return Codec::Utf16LEToUtf8(bytes); }

// "A" is the two bytes 41 00 in UTF-16LE, so the result is "0100000100000000": 16 digits for one
// letter.
std::string CUtility::String2Binary(const std::string& text) {
    const Bytes bytes = String2Bytes(text);
    std::string out;
    out.reserve(bytes.size() * 8);
    for (uint8_t b : bytes)
        for (int bit = 7; bit >= 0; --bit) out.push_back((b >> bit) & 1 ? '1' : '0');
    return out;
}

// The encoded bytes are UTF-16LE, so "A" becomes "QQA=" and not the "QQ==" that its UTF-8 byte
// would give. Base642String expects the same layout.
std::string CUtility::String2Base64(const std::string& text) { return Codec::Base64Encode(String2Bytes(text)); }

std::string CUtility::Base642String(const std::string& base64) {
    return Bytes2String(Codec::Base64Decode(base64));
}

void CUtility::SaveFile(const std::string& content, const std::string& folderPath, const std::string& fileName) {
    fs::create_directories(folderPath);
    const Bytes bytes = String2Bytes(content);
    const std::string path = folderPath + "/" + fileName;
    std::string error;
    // The view carries an explicit size because UTF-16 text is full of zero bytes, which would cut
    // a C string short. It points into bytes, which has to live until the write returns.
    if (!Platform::DurableFile::WriteAtomic(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error))
        throw std::runtime_error("SaveFile: cannot write '" + path + "': " + error);
}

// Only a missing file, or a path that is not a regular file, reads as empty; one that exists but
// cannot be opened throws from ReadWhole.
std::string CUtility::ReadFile(const std::string& filePath) {
    if (!fs::is_regular_file(filePath)) return {};
    const std::string raw = ReadWhole(filePath);
    return Bytes2String(Bytes(raw.begin(), raw.end()));
}

bool CUtility::IsTouchOnUI(const Platform::Handle<Platform::SceneObject>& go) {
    const auto& touches = Platform::Input::Current().Touches();
    // Also guards the front() call below, which needs at least one touch.
    if (touches.empty()) return false;
    auto& events = Platform::EventSystem::Current();
    if (!events.IsPointerOverUi(touches.front().fingerId)) return false;
    // IsNull means no object was asked for. A destroyed go has to stay distinct from that, or it
    // would count as a match for whatever was touched.
    if (go.IsNull()) return true;
    // A destroyed go is never the selected object.
    return go.IsAlive() && events.SelectedObject() == go;
}

// Any state other than NotReachable counts as available; no request is sent to find out.
bool CUtility::NetAvailable() {
    return Platform::Application::Current().Reachability() != Platform::NetworkReachability::NotReachable;
}

std::string CUtility::GetLocalVersion() {
    const std::string path = CAppConst::AssetBundleRootPath() + "version.txt";
    if (!fs::is_regular_file(path)) throw std::runtime_error("version file not found: '" + path + "'");
    std::string text = ReadWhole(path);
    // rfind with start 0 can match only at the beginning, so this is a prefix test. The three
    // bytes are the UTF-8 byte-order mark, which would otherwise end up in front of the version
    // and spoil comparisons.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return Codec::SanitizeUtf8(text);
}

int CUtility::GetPlatform() {
    switch (Platform::Application::Current().Platform()) {
        case Platform::AppPlatform::Android: return 2;
        case Platform::AppPlatform::IOS: return 1;
        case Platform::AppPlatform::WindowsEditor: return 3;
        // Any platform without its own case lands here, including ones added to the enum later.
        default: return 0;
    }
}

void CUtility::CallNativeFunc(const std::string& classPath, const std::string& funcName,
                              const std::optional<std::string>& param) {
    Platform::NativeHost::Current().Call(classPath, funcName, param);
}

std::string CUtility::CallNativeFuncReturnValue(const std::string& classPath, const std::string& funcName,
                                                const std::optional<std::string>& param) {
    return Platform::NativeHost::Current().CallForString(classPath, funcName, param);
}

// The method name is matched as text at run time, so a rename on the native side is not caught
// when this compiles.
void CUtility::NativeCopyText(const std::string& content) {
    CallNativeFunc(Platform::NativeHost::Current().ActivityClass(), "CopyText", content);
}

void CUtility::GoToAppSetting() {
    CallNativeFunc(Platform::NativeHost::Current().ActivityClass(), "GoToAppSetting", std::nullopt);
}

}  // namespace Framework
