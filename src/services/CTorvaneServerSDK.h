// The game-server client. Scripts hand it every URL, header and body; it sends them unchanged,
// waits without blocking the frame, and hands each outcome to a script function as one result
// text ("LoginSuccess|" + body, "LoginFail|", ...; the server-time text or "").
//
// Invariants:
// - Every request task runs on m_This, the component on the carrier object "CTorvaneServerSDK",
//   which InitSDK creates once (SdkCarrier) and which lives for the rest of the run. A request
//   before InitSDK throws to the calling script and sends nothing.
// - The receiver pair (m_LuaTable, m_LuaFunc) is read when a result arrives, so a second
//   InitSDK redirects the results of requests still running.
// - Results always arrive in a later frame, also for a request refused before sending.
// - Login and upload carry player credentials: nothing of a request (URL, header, body, answer)
//   is ever logged. A header entry that could add headers of its own (CR, LF or NUL anywhere,
//   an empty name, a ':' in the name) fails the request before anything is sent.
// - An answer larger than MaxAnswerBytes() (decoded, counted as it arrives) fails the request
//   as soon as it passes the cap; the client offers no compression unless the script sends an
//   Accept-Encoding header of its own. A redirect to another origin gets no credentials, and a
//   POST is not followed there (the request fails).
// - Every request that was accepted calls its script exactly once: the result text, or the
//   failure text whatever went wrong (out of memory included).
// - A server-time request whose progress stays flat for more than kStallSeconds of game time
//   reports "" and is aborted; a slow but steadily progressing one is never cut off.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/loop/Task.h"
#include "platform/lua/ScriptRef.h"
#include "platform/scene/Component.h"
#include "platform/scene/Handle.h"
#include "services/SdkCarrier.h"

namespace Framework {

class CTorvaneServerSDK : public Platform::Component, public SdkCarrier<CTorvaneServerSDK> {
public:
    static constexpr const char* kObjectName = "CTorvaneServerSDK";
    using HeaderMap = std::map<std::string, std::string>;

    static constexpr float kTimeoutSeconds = 8.0f;  // login, upload and download
    static constexpr float kStallSeconds = 2.0f;    // server time: the task's downTimeOut
    static constexpr uint64_t kDefaultMaxAnswerBytes = 16u << 20;

    // The cap on one answer's size, a setting (16 MiB until set; back to that on an engine reset).
    static uint64_t MaxAnswerBytes() { return m_MaxAnswerBytes; }
    static void SetMaxAnswerBytes(uint64_t bytes) { m_MaxAnswerBytes = bytes; }

    // Registers the receiver of the results; every call replaces the previous pair.
    static void InitSDK(const Platform::ScriptTable& lt, const Platform::ScriptFunction& func);
    static void Login(const std::string& url, const HeaderMap& header, const std::string& postData);
    static void UploadGameData(const std::string& url, const HeaderMap& header, const std::string& postData);
    static void RequestGameData(const std::string& url, const HeaderMap& header);
    // POST with stall detection; the text goes to luaFunc, not to the registered receiver.
    static void GetServerTime(const std::string& url, const std::string& jsonData, const HeaderMap& headers,
                              const Platform::ScriptFunction& luaFunc);

    // The resumable task behind GetServerTime.
    Platform::Task WWWGetServerTime(std::string url, std::string jsonData, HeaderMap headers,
                                    Platform::ScriptFunction luaFunc);

    static Platform::Handle<CTorvaneServerSDK> m_This;

private:
    Platform::Task HttpRequestPost(std::string url, HeaderMap header, std::string postData,
                                   std::string successFuncName, std::string failFuncName);
    Platform::Task HttpRequestGet(std::string url, HeaderMap header);
    // Both requests: the script is told `success` followed by the answer, or `failure` alone.
    Platform::Task Exchange(bool post, std::string url, HeaderMap header, std::string body, std::string success,
                            std::string failure);
    // The component every task runs on; throws when InitSDK has not been called.
    static CTorvaneServerSDK& Carrier();
    static void DeliverResult(const std::string& result);

    static inline uint64_t m_MaxAnswerBytes = kDefaultMaxAnswerBytes;
};

}  // namespace Framework
