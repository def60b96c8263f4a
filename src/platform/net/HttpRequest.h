// HTTP requests on libcurl's multi interface, driven by the engine loop.
//
//   auto request = Platform::HttpRequest::Get(url);
//   request->SetTimeouts({.connectSeconds = 10, .stallSeconds = 15});
//   request->Send();
//   co_await request;
//   if (!request->Error().empty()) ...
//
// The transfers run on the service's network threads (body writes and MD5 included); the main
// thread sees a finished request in the Background phase, and a task waiting on it resumes in the
// Tasks phase of that frame.
// No exception leaves a callback of a network thread: a failure there fails the transfer.
// Rules that are never switched off: HTTPS verifies the peer and the host name; plain http is
// accepted only for loopback hosts; a redirect is followed only to https or to loopback http; a
// redirect to another origin (scheme, host or port) drops the Authorization, Proxy-Authorization
// and Cookie headers, and a POST is not followed to another origin at all (it fails).
// Connections to one host are reused across requests (the service's connection cache).
//
// "jar:file://ARCHIVE!/PATH" URLs read the entry PATH of the zip ARCHIVE (packaged content of an
// app package) through the same request type.
//
// A body either stays in memory (Bytes(), Text()) or, with SetDownloadFile, streams straight to
// a file; with SetComputeMd5 (SetComputeSha256) its MD5 (SHA-256) is computed while the bytes
// arrive, so nothing is copied or read a second time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/loop/BackgroundOperation.h"

namespace Platform {

struct HttpTimeouts {
    float connectSeconds = 0.0f;  // 0: libcurl's default
    float stallSeconds = 0.0f;    // no byte received for this long fails the transfer; 0: never
    float totalSeconds = 0.0f;    // whole request; 0: no limit
};

class HttpService;
class HttpRequestQueue;

class HttpRequest : public BackgroundOperation, public std::enable_shared_from_this<HttpRequest> {
public:
    static std::shared_ptr<HttpRequest> Get(std::string url);
    // An empty contentType sends no Content-Type at all (the caller's headers say everything).
    static std::shared_ptr<HttpRequest> Post(std::string url, std::string body,
                                             std::string contentType = "application/octet-stream");
    ~HttpRequest() override;

    // Settings; only before Send().
    void SetHeader(std::string name, std::string value);
    void SetTimeouts(const HttpTimeouts& timeouts) { m_Timeouts = timeouts; }
    // Streams the body to this file (created or replaced) instead of keeping it in memory.
    void SetDownloadFile(std::string path) { m_DownloadPath = std::move(path); }
    void SetComputeMd5(bool on) { m_ComputeMd5 = on; }
    void SetComputeSha256(bool on) { m_ComputeSha256 = on; }
    // A body kept in memory offers every encoding libcurl decodes unless this is switched off;
    // an Accept-Encoding header set by the caller is sent as it is and what it offers is decoded.
    void SetOfferEncodings(bool on) { m_OfferEncodings = on; }
    // A body (counted as delivered, after any decompression) above this many bytes fails the
    // transfer as soon as it passes the limit; 0: no limit.
    void SetMaxBodyBytes(uint64_t bytes) { m_MaxBodyBytes = bytes; }
    // The body must be exactly this long: a longer one fails as soon as it passes the size, a
    // shorter one when it ends.
    void SetExactBodyBytes(uint64_t bytes) { m_ExactBodyBytes = bytes; }
    // With SetDownloadFile: the file's first `offset` bytes are already there (anything after
    // them is cut off). Only the rest is asked for ("Range: bytes=offset-"): a 206 answer starting
    // at offset continues the file, a 200 starts it again, a 206 from anywhere else fails. The
    // digest, the body limits and BytesReceived count the whole file.
    void SetResumeFrom(uint64_t offset) { m_ResumeFrom = offset; }
    // With SetDownloadFile: a failed transfer keeps what it wrote (to be resumed) instead of
    // removing it.
    void SetKeepPartialFile(bool keep) { m_KeepPartial = keep; }

    // Starts the transfer (once). Returns the request for chaining.
    HttpRequest& Send();
    // Cancels a running transfer; it ends with the error "aborted" before this returns (its
    // partial file removed), unless it had already finished.
    void Abort();

    // Main thread only, like every accessor below.
    bool IsDone() const override { return m_Done; }
    float Progress() const override;

    const std::string& Url() const { return m_Url; }
    long ResponseCode() const { return m_ResponseCode; }
    bool IsNetworkError() const { return m_NetworkError; }
    bool IsHttpError() const { return m_ResponseCode >= 400; }
    // Empty on success; a network failure's text or "HTTP/1.1 404 Not Found" style for statuses.
    const std::string& Error() const { return m_Error; }
    const std::vector<uint8_t>& Bytes() const { return m_Body; }
    std::string Text() const { return std::string(m_Body.begin(), m_Body.end()); }
    uint64_t BytesReceived() const;
    // 32 lower-case hexadecimal digits of the body's MD5; empty unless SetComputeMd5(true).
    const std::string& Md5Hex() const { return m_Md5Hex; }
    // 64 lower-case hexadecimal digits of the body's SHA-256; empty unless SetComputeSha256(true).
    const std::string& Sha256Hex() const { return m_Sha256Hex; }
    // The bytes a resumed transfer kept from before (0 when it started again or was not resumed).
    uint64_t ResumedFrom() const { return m_ResumedFrom; }

private:
    friend class HttpService;
    struct Transfer;
    friend class HttpRequestQueue;
    HttpRequest(std::string method, std::string url);

    std::string m_Method;
    std::string m_Url;
    std::string m_RequestBody;
    std::vector<std::pair<std::string, std::string>> m_Headers;
    HttpTimeouts m_Timeouts;
    std::string m_DownloadPath;
    bool m_ComputeMd5 = false;
    bool m_ComputeSha256 = false;
    bool m_OfferEncodings = true;
    std::shared_ptr<HttpRequestQueue> m_Queue;
    uint64_t m_MaxBodyBytes = 0;
    std::optional<uint64_t> m_ExactBodyBytes;
    uint64_t m_ResumeFrom = 0;
    bool m_KeepPartial = false;
    uint64_t m_ResumedFrom = 0;

    bool m_Sent = false;
    bool m_Done = false;
    bool m_NetworkError = false;
    long m_ResponseCode = 0;
    std::string m_Error;
    std::vector<uint8_t> m_Body;
    uint64_t m_Received = 0;
    uint64_t m_Expected = 0;
    std::string m_Md5Hex;
    std::string m_Sha256Hex;
    std::shared_ptr<Transfer> m_Transfer;  // while in flight; shared with the network thread
};

using HttpRequestPtr = std::shared_ptr<HttpRequest>;

// Runs its requests in the order they were added, at most `limit` at a time: the network threads
// start the next one as soon as one ends, so the window stays full between frames. A request's
// time-outs count from its own start. Aborting a request that waits in the queue ends it at once.
class HttpRequestQueue : public std::enable_shared_from_this<HttpRequestQueue> {
public:
    static std::shared_ptr<HttpRequestQueue> Create(int limit);
    // Sends the request through this queue (in place of request->Send()).
    void Send(const HttpRequestPtr& request);

private:
    friend class HttpService;
    explicit HttpRequestQueue(int limit) : m_Limit(limit) {}
    const int m_Limit;
    std::vector<uint64_t> m_LaneCost;  // main thread: what each network thread was handed so far
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackHost(const std::string& host);

}  // namespace Platform
