// The record of one transfer, shared by HttpRequest, the service's network threads and its
// packaged-content reader. Private to this folder.
#pragma once

#include <curl/curl.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/HttpRequest.h"

namespace Platform {

// Packaged content, served from the app's own archive: jar:file://ARCHIVE!/ENTRY
inline constexpr std::string_view kJarPrefix = "jar:file://";

// One transfer's state, shared by the request (main thread) and the network thread. The settings
// are copied at Send and not changed after; the network thread owns the rest while in flight and
// publishes it with `done` (release), after which only the main thread reads it.
struct HttpRequest::Transfer {
    // settings
    std::string method;
    std::string url;  // the current one: a followed redirect replaces it
    std::string requestBody;
    std::vector<std::pair<std::string, std::string>> headers;
    HttpTimeouts timeouts;
    std::string downloadPath;
    bool computeMd5 = false;
    bool computeSha256 = false;
    bool offerEncodings = true;
    std::shared_ptr<HttpRequestQueue> queue;
    bool holdsQueuePlace = false;  // network thread only
    size_t lane = 0;
    uint64_t maxBodyBytes = 0;  // 0: none
    std::optional<uint64_t> exactBodyBytes;
    uint64_t resumeFrom = 0;  // the network thread sets it to 0 when a 200 starts the file again
    bool keepPartial = false;

    // in flight
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    FILE* file = nullptr;
    md5_ctx md5{};
    sha256_ctx sha256{};
    int redirects = 0;
    uint64_t writebackFrom = 0;  // bytes of the file already handed to the disk's writeback
    std::string writeError;
    std::string statusLine;
    int64_t rangeStart = -1;  // the first byte of a Content-Range answer
    bool bodyStarted = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::vector<uint8_t> body;
    std::atomic<uint64_t> received{0};  // read by the main thread at any time, for progress
    std::atomic<uint64_t> expected{0};

    // result
    long responseCode = 0;
    bool networkError = false;
    std::string error;
    std::string md5Hex;
    std::string sha256Hex;
    std::atomic<bool> done{false};
    bool cancelAcked = false;  // under the service's mutex

    void Fail(std::string why) {
        networkError = true;
        error = std::move(why);
    }
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);  // a handle not given back to the service's pool
        if (headerList) curl_slist_free_all(headerList);
        if (file) std::fclose(file);
    }
};

}  // namespace Platform
