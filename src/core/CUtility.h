// Static utility functions for the framework and the scripts: digests, DES, text and byte
// conversions, small file helpers, the touch test against the UI, the network state, the local
// resource version, the platform code and the generic call into the native host.
//
// Text is UTF-8 in and out; the functions that work on "UTF-16 bytes" use UTF-16LE without a
// byte-order mark. Failures reach the caller as exceptions (std::runtime_error and kin), except
// ReadFile, which reads a missing file as the empty string.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/lua/ScriptRef.h"
#include "platform/scene/Handle.h"
#include "platform/scene/SceneObject.h"

namespace Framework {

class CUtility {
public:
    CUtility() = delete;

    using Bytes = std::vector<uint8_t>;

    // MD5 of the UTF-8 bytes, 32 lower-case hexadecimal digits.
    static std::string Md5(const std::string& source);
    // MD5 of a file; any failure throws "md5file() fail, error:" + the reason.
    static std::string Md5file(const std::string& file);
    static int64_t LenOfFile(const std::string& file);

    // DES-CBC with PKCS#7; key and IV are the UTF-8 bytes of sKey, which must be 8 bytes.
    // Upper-case hexadecimal cipher text.
    static std::string DesEncrypt(const Bytes& byteArray, const std::string& sKey);
    // Hexadecimal (either case; a trailing odd character is ignored) to plain bytes.
    static Bytes DesDecrypt(const std::string& stringToDecrypt, const std::string& sKey);

    static Bytes String2Bytes(const std::string& text);
    static std::string Bytes2String(const Bytes& bytes);
    // Each UTF-16LE byte as 8 binary digits, most significant first.
    static std::string String2Binary(const std::string& text);
    static std::string String2Base64(const std::string& text);
    static std::string Base642String(const std::string& base64);

    // Writes the UTF-16LE bytes of content to folderPath + "/" + fileName, creating the folder;
    // the file is replaced atomically (temporary file, flush, rename).
    static void SaveFile(const std::string& content, const std::string& folderPath, const std::string& fileName);
    // The file's UTF-16LE text, or "" when there is no such file.
    static std::string ReadFile(const std::string& filePath);

    // Whether the first touch is over the UI and, when go is given, go is the selected object.
    // False when no touch is down.
    static bool IsTouchOnUI(const Platform::Handle<Platform::SceneObject>& go = nullptr);
    static bool NetAvailable();
    // Passes its arguments unchanged to CTorvaneServerSDK::GetServerTime. Defined with the
    // game-server client (src/services), so a program calling it links quon_services.
    static void GetServerTime(const std::string& url, const std::string& jsonData,
                              const std::map<std::string, std::string>& headers,
                              const Platform::ScriptFunction& luaFunc);
    // The text of AssetBundleRootPath + "version.txt", unchanged (a leading BOM dropped).
    static std::string GetLocalVersion();
    // 2 on Android, 1 on iOS, 3 in the editor, 0 elsewhere.
    static int GetPlatform();

    // Static call into a native host class; an absent param calls the method that takes none.
    static void CallNativeFunc(const std::string& classPath, const std::string& funcName,
                               const std::optional<std::string>& param = std::nullopt);
    static std::string CallNativeFuncReturnValue(const std::string& classPath, const std::string& funcName,
                                                 const std::optional<std::string>& param = std::nullopt);
    static void NativeCopyText(const std::string& content);
    static void GoToAppSetting();
};

}  // namespace Framework
