#include "services/CTorvaneServerSDK.h"

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/net/HttpRequest.h"

namespace Framework {

// Shared by the static entry points; empty until InitSDK has attached a component.
Platform::Handle<CTorvaneServerSDK> CTorvaneServerSDK::m_This;

namespace {

// Whether a script's header entry goes on the wire as exactly one header line.
bool IsSafeHeader(const std::string& name, const std::string& value) {
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the
    // string would end before it. A value such as "x\r\nB: y" is refused because it would become
    // two header lines.
    auto hasLineBreakOrNul = [](const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; };
    // A colon is refused in the name only, where it would end the name early; values may contain
    // one or be empty.
    return !name.empty() && name.find(':') == std::string::npos && !hasLineBreakOrNul(name) &&
           !hasLineBreakOrNul(value);
}

// The request with the script's headers in the map's order and none of the client's own, or
// nullptr when a header entry is refused.
std::shared_ptr<Platform::HttpRequest> MakeRequest(bool post, std::string url, const CTorvaneServerSDK::HeaderMap& headers,
                                                   std::string body) {
    for (const auto& [name, value] : headers)
        if (!IsSafeHeader(name, value)) return nullptr;
    auto request = post ? Platform::HttpRequest::Post(std::move(url), std::move(body), "")
                        : Platform::HttpRequest::Get(std::move(url));
    for (const auto& [name, value] : headers) request->SetHeader(name, value);
    request->SetOfferEncodings(false);  // an Accept-Encoding only when the script sets one
    request->SetMaxBodyBytes(CTorvaneServerSDK::MaxAnswerBytes());
    return request;
}

// prefix + the answer, or `failure` when the request failed or the text cannot be made (out of
// memory); a failure text is short enough to need no allocation.
std::string ResultText(const Platform::HttpRequest& request, const std::string& prefix, const std::string& failure) {
    // Any reported error counts: a network failure, a status of 400 or more, an unusable
    // redirect, an answer past the cap.
    if (!request.Error().empty()) return failure;
    try {
        const std::vector<uint8_t>& body = request.Bytes();
        std::string text;
        text.reserve(prefix.size() + body.size());
        text.append(prefix).append(body.begin(), body.end());
        return text;
    } catch (const std::exception&) {
        return failure;
    }
}

// Sends the request; false when it could not even start (no memory), so the task reports the
// failure at once rather than wait for a request that never runs.
bool Sent(Platform::HttpRequest& request, float totalSeconds) {
    try {
        request.SetTimeouts({.totalSeconds = totalSeconds});
        request.Send();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CallScript(const Platform::ScriptFunction& fn, const Platform::LuaResult& r) {
    // A call through an ended environment has logged by itself.
    if (!r && fn) Platform::Log::Error(r.Describe());
}

// Aborts a request still running when the task that owns it ends (gives up or is stopped).
struct AbortUnlessDone {
    // Null when MakeRequest refused the headers; the destructor then does nothing.
    std::shared_ptr<Platform::HttpRequest> request;
    ~AbortUnlessDone() {
        if (request && !request->IsDone()) request->Abort();
    }
};

}  // namespace

void CTorvaneServerSDK::InitSDK(const Platform::ScriptTable& lt, const Platform::ScriptFunction& func) {
    if (Register(lt, func, [] {
            m_This = nullptr;
            m_MaxAnswerBytes = kDefaultMaxAnswerBytes;
        }))
        m_This = nullptr;
    if (!m_This) m_This = m_Go->AddComponent<CTorvaneServerSDK>();
}

CTorvaneServerSDK& CTorvaneServerSDK::Carrier() {
    CTorvaneServerSDK* carrier = m_This.Get();
    // Turns a request made before InitSDK into an error for the caller instead of a null
    // dereference.
    if (!carrier) throw std::runtime_error("CTorvaneServerSDK.InitSDK must be called before any request");
    return *carrier;
}

void CTorvaneServerSDK::Login(const std::string& url, const HeaderMap& header, const std::string& postData) {
    CTorvaneServerSDK& carrier = Carrier();
    carrier.StartTask(carrier.HttpRequestPost(url, header, postData, "LoginSuccess", "LoginFail"));
}

void CTorvaneServerSDK::UploadGameData(const std::string& url, const HeaderMap& header, const std::string& postData) {
    CTorvaneServerSDK& carrier = Carrier();
    carrier.StartTask(carrier.HttpRequestPost(url, header, postData, "UploadDataSuccess", "UploadDataFail"));
}

void CTorvaneServerSDK::RequestGameData(const std::string& url, const HeaderMap& header) {
    CTorvaneServerSDK& carrier = Carrier();
    carrier.StartTask(carrier.HttpRequestGet(url, header));
}

void CTorvaneServerSDK::GetServerTime(const std::string& url, const std::string& jsonData, const HeaderMap& headers,
                                      const Platform::ScriptFunction& luaFunc) {
    CTorvaneServerSDK& carrier = Carrier();
    carrier.StartTask(carrier.WWWGetServerTime(url, jsonData, headers, luaFunc));
}

void CTorvaneServerSDK::DeliverResult(const std::string& result) {
    // Read now: a later InitSDK redirects what is still running.
    Platform::ScriptFunction fn = m_LuaFunc;
    Platform::ScriptTable lt = m_LuaTable;
    // The table is passed first, then the result, so the function can be written as a method of
    // that table.
    CallScript(fn, fn.Call(lt, result));
}

// Each task below calls its script exactly once, whatever happens before: a refused header, a
// failure while setting the request up, an answer past the cap, no memory for the result text.
Platform::Task CTorvaneServerSDK::HttpRequestPost(std::string url, HeaderMap header, std::string postData,
                                                  std::string successFuncName, std::string failFuncName) {
    return Exchange(true, std::move(url), std::move(header), std::move(postData), successFuncName + "|",
                    failFuncName + "|");
}

Platform::Task CTorvaneServerSDK::HttpRequestGet(std::string url, HeaderMap header) {
    return Exchange(false, std::move(url), std::move(header), {}, "GameDataSuccess|", "GameDataFail|");
}

Platform::Task CTorvaneServerSDK::Exchange(bool post, std::string url, HeaderMap header, std::string body,
                                           std::string success, std::string failure) {
    AbortUnlessDone request;
    try {
        request.request = MakeRequest(post, std::move(url), header, std::move(body));
    } catch (const std::exception&) {
    }
    if (!request.request || !Sent(*request.request, kTimeoutSeconds)) {
        co_await Platform::NextFrame{};
        DeliverResult(failure);
        co_return;
    }
    co_await request.request;
    DeliverResult(ResultText(*request.request, success, failure));
}

Platform::Task CTorvaneServerSDK::WWWGetServerTime(std::string url, std::string jsonData, HeaderMap headers,
                                                   Platform::ScriptFunction luaFunc) {
    AbortUnlessDone request;
    try {
        request.request = MakeRequest(true, std::move(url), headers, std::move(jsonData));
    } catch (const std::exception&) {
    }
    if (!request.request) {
        co_await Platform::NextFrame{};
        CallScript(luaFunc, luaFunc.Call(std::string()));
        co_return;
    }
    if (!Sent(*request.request, 0.0f)) {  // no deadline: the stall rule ends it
        co_await Platform::NextFrame{};
        CallScript(luaFunc, luaFunc.Call(std::string()));
        co_return;
    }
    double timeout = Platform::Time::GameTime();
    float process = request.request->Progress();
    const float downTimeOut = kStallSeconds;
    while (!request.request->IsDone()) {
        const double now = Platform::Time::GameTime();
        if (request.request->Progress() > process) {
            timeout = now;
            process = request.request->Progress();
        }
        if (now - timeout > downTimeOut) {
            // Given up: the request is aborted as the task ends, and its outcome never reaches a script.
            CallScript(luaFunc, luaFunc.Call(std::string()));
            co_return;
        }
        co_await Platform::NextFrame{};
    }
    CallScript(luaFunc, luaFunc.Call(ResultText(*request.request, "", "")));
}

}  // namespace Framework
