/*
 * Builds requests, hands them to HttpService, and reports their progress. A request is configured
 * first, then sent once, directly or through a queue that attaches itself beforehand. While
 * m_Transfer is set, the byte counts come from its atomics; otherwise they come from the request's
 * own fields.
 */
#include "platform/net/HttpRequest.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "platform/net/HttpService.h"
#include "platform/net/HttpTransfer.h"

namespace Platform {

bool IsLoopbackHost(const std::string& rawHost) {
    std::string host = rawHost;
    // URL-style IPv6 brackets come off, so "[::1]" compares as "::1"; the size test keeps front()
    // and back() off an empty string.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::transform(host.begin(), host.end(), host.begin(), ::tolower);
    if (host == "localhost" || host == "::1") return true;
    // 127.0.0.0/8 written as a dotted quad
    int a, b, c, d;
    char tail;
    if (std::sscanf(host.c_str(), "%d.%d.%d.%d%c", &a, &b, &c, &d, &tail) == 4)
        return a == 127 && b >= 0 && b < 256 && c >= 0 && c < 256 && d >= 0 && d < 256;
    return false;
}

HttpRequest::HttpRequest(std::string method, std::string url) : m_Method(std::move(method)), m_Url(std::move(url)) {}

HttpRequest::~HttpRequest() = default;

std::shared_ptr<HttpRequest> HttpRequest::Get(std::string url) {
    return std::shared_ptr<HttpRequest>(new HttpRequest("GET", std::move(url)));
}

std::shared_ptr<HttpRequest> HttpRequest::Post(std::string url, std::string body, std::string contentType) {
    auto request = std::shared_ptr<HttpRequest>(new HttpRequest("POST", std::move(url)));
    request->m_RequestBody = std::move(body);
    if (!contentType.empty()) request->SetHeader("Content-Type", std::move(contentType));
    return request;
}

void HttpRequest::SetHeader(std::string name, std::string value) {
    for (auto& [n, v] : m_Headers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) {
            // Names match without regard to case; a repeat replaces the value but keeps the first
            // spelling and position.
            v = std::move(value);
            return;
        }
    m_Headers.emplace_back(std::move(name), std::move(value));
}

HttpRequest& HttpRequest::Send() {
    if (m_Sent) return *this;
    m_Sent = true;
    HttpService::Current().Start(shared_from_this());
    return *this;
}

void HttpRequest::Abort() {
    // Aborting before Send does nothing, so the request can still be sent later.
    if (m_Done || !m_Sent) return;
    if (auto* service = Engine::Current().FindService<HttpService>()) service->Abort(*this);
}

std::shared_ptr<HttpRequestQueue> HttpRequestQueue::Create(int limit) {
    return std::shared_ptr<HttpRequestQueue>(new HttpRequestQueue(std::max(1, limit)));
}

void HttpRequestQueue::Send(const HttpRequestPtr& request) {
    // A request already sent keeps the queue it started with, and the Send below is then a no-op.
    if (!request->m_Sent) request->m_Queue = shared_from_this();
    request->Send();
}

uint64_t HttpRequest::BytesReceived() const {
    return m_Transfer ? m_Transfer->received.load(std::memory_order_relaxed) : m_Received;
}

float HttpRequest::Progress() const {
    if (m_Done) return 1.0f;
    uint64_t expected = m_Transfer ? m_Transfer->expected.load(std::memory_order_relaxed) : m_Expected;
    // An expected size of 0 gives no ratio, so progress stays 0 until the request is done.
    if (expected == 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(BytesReceived()) / static_cast<double>(expected)));
}

}  // namespace Platform
