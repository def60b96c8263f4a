/*
 * Carries the bridges' static calls over to the native host. Ad and login requests go to the host
 * activity without an argument, and their outcome comes back later through the listener object;
 * analytics events go to a named host class with one text. Only the notch height uses the host's
 * return value, which is checked strictly before it is handed on.
 */
#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "core/CUtility.h"
#include "platform/host/NativeHost.h"
#include "platform/loop/Log.h"
#include "services/CAppsFlyerSDK.h"
#include "services/CNativeBridgeSDK.h"
#include "services/CUmengSDK.h"
#include "services/CYomiraAdSDK.h"
#include "services/CYomiraLoginSDK.h"

namespace Framework {

namespace {

// Both names are asked of the current host on each call; nothing is cached here.
std::string HostClass(std::string_view name) { return Platform::NativeHost::Current().ClassName(name); }
std::string ActivityClass() { return Platform::NativeHost::Current().ActivityClass(); }

// Length as the platform's text counts it: UTF-16 code units of the UTF-8 text (a character
// beyond the basic plane, a four-byte sequence, counts two).
size_t TextLength(const std::string& text) {
    size_t units = 0;
    // Continuation bytes (10xxxxxx) add nothing and lead bytes add one or two. "a", "é" (C3 A9)
    // and an emoji (F0 9F 98 80) give 1 + 1 + 2 = 4.
    for (unsigned char c : text) units += (c & 0xC0) != 0x80 ? ((c & 0xF8) == 0xF0 ? 2 : 1) : 0;
    return units;
}

}  // namespace

void CYomiraAdSDK::ShowAd() { CUtility::CallNativeFunc(ActivityClass(), "ShowAd", std::nullopt); }

void CYomiraLoginSDK::Login() { CUtility::CallNativeFunc(ActivityClass(), "Login", std::nullopt); }
void CYomiraLoginSDK::Logout() { CUtility::CallNativeFunc(ActivityClass(), "Logout", std::nullopt); }

// Runs after the carrier object is made but before the component is added to it.
void CYomiraLoginSDK::OnListenerCreated() { Platform::Log::Error("Pelmo yomira init"); }

void CYomiraLoginSDK::OnCallBack(const std::string& param) {
    Platform::Log::Info("Pelmo  ListenCallBack : <" + std::to_string(TextLength(param)) + " chars>");
}

void CAppsFlyerSDK::Call(const char* method, const std::string& str) {
    CUtility::CallNativeFunc(HostClass("CAppsFlyerSDK"), method, str);
}

void CUmengSDK::Call(const char* method, const std::string& str) {
    // The host class is spelt with a capital M.
    CUtility::CallNativeFunc(HostClass("CUMengSDK"), method, str);
}

int32_t CNativeBridgeSDK::GetPhoneTopHeight() {
    const std::string text = CUtility::CallNativeFuncReturnValue(ActivityClass(), "GetIPhoneNotchScreenHeight", std::nullopt);
    // A decimal integer, optionally signed, with surrounding white space allowed.
    std::string_view digits = text;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!digits.empty() && isSpace(digits.front())) digits.remove_prefix(1);
    while (!digits.empty() && isSpace(digits.back())) digits.remove_suffix(1);
    // from_chars accepts a leading minus but no plus, so " +44" is cut to "44" before parsing.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses trailing text such as "44px"; ec catches values beyond 32 bits, such
    // as "3000000000".
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        throw std::runtime_error("the host's notch height is not a 32-bit decimal integer: \"" + text + "\"");
    return value;
}

}  // namespace Framework
