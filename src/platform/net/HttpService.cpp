#include "platform/net/HttpService.h"

#include "platform/loop/Trace.h"

#include <curl/curl.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>
#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/net/HttpTransfer.h"

namespace Platform {

namespace {

constexpr int kMaxRedirects = 10;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Hex(const uint8_t* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

// Scheme and host of an http(s) URL; false when it does not parse.
bool SplitUrl(const std::string& url, std::string& scheme, std::string& host) {
    CURLU* u = curl_url();
    bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    char* part = nullptr;
    if (ok && curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
        scheme = part;
        curl_free(part);
    } else {
        ok = false;
    }
    if (ok && curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = part;
        curl_free(part);
    } else {
        ok = false;
    }
    curl_url_cleanup(u);
    return ok;
}

// Scheme, host and port of an http(s) URL (the port filled in from the scheme when absent), all
// lower case; empty when it does not parse.
std::string Origin(const std::string& url) {
    CURLU* u = curl_url();
    std::string origin;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* parts[3] = {};
        const CURLUPart which[3] = {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT};
        bool ok = true;
        for (int i = 0; i < 3; ++i) ok = ok && curl_url_get(u, which[i], &parts[i], CURLU_DEFAULT_PORT) == CURLUE_OK;
        if (ok) origin = std::string(parts[0]) + "://" + parts[1] + ":" + parts[2];
        for (char* part : parts) curl_free(part);
    }
    curl_url_cleanup(u);
    std::transform(origin.begin(), origin.end(), origin.begin(), ::tolower);
    return origin;
}

// Headers that carry the caller's credentials: never sent on to another origin.
bool IsCredentialHeader(const std::string& name) {
    return strcasecmp(name.c_str(), "Authorization") == 0 || strcasecmp(name.c_str(), "Proxy-Authorization") == 0 ||
           strcasecmp(name.c_str(), "Cookie") == 0;
}

// Empty when the URL may be fetched, else the reason.
std::string CheckUrl(const std::string& url) {
    std::string scheme, host;
    if (!SplitUrl(url, scheme, host)) return "malformed URL: " + url;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), ::tolower);
    if (scheme == "https") return {};
    if (scheme == "http" && IsLoopbackHost(host)) return {};
    if (scheme == "http") return "plain http is refused for a non-loopback host: " + url;
    return "unsupported URL scheme: " + url;
}

// Starts the disk writeback of what was written so far without waiting for it, so a later sync
// of a whole downloaded set finds little left to write.
void StartWriteback(FILE* file, uint64_t& from, uint64_t upTo) {
    std::fflush(file);
    ::sync_file_range(::fileno(file), static_cast<off_t>(from), static_cast<off_t>(upTo - from), SYNC_FILE_RANGE_WRITE);
    from = upTo;
}

constexpr uint64_t kWritebackStep = 1 << 20;

}  // namespace

// ---- service: main thread ----

HttpService::HttpService(Engine& engine) : m_Engine(engine) {
    GlobalInit();
    m_Hook = engine.AddPhaseHook(FramePhase::Background, [this] { Poll(); });
    m_PaceHook = engine.AddPhaseHook(FramePhase::Input, [this] { HoldToWallClock(); });
    for (Lane& lane : m_Lanes) {
        lane.multi = curl_multi_init();
        curl_multi_setopt(lane.multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
        lane.thread = std::thread([this, &lane] { RunWorker(lane); });
        pthread_setname_np(lane.thread.native_handle(), "quon-net");  // named here: seen at once in /proc
    }
}

HttpService::~HttpService() {
    m_Engine.RemovePhaseHook(m_Hook);
    m_Engine.RemovePhaseHook(m_PaceHook);
    {
        std::lock_guard lock(m_Mutex);
        m_Stop = true;
    }
    for (Lane& lane : m_Lanes) curl_multi_wakeup(lane.multi);
    for (Lane& lane : m_Lanes) lane.thread.join();
    // The network threads are gone: what they owned is ours now.
    for (Lane& lane : m_Lanes) {
        for (auto& t : lane.running) curl_multi_remove_handle(lane.multi, t->easy);
        for (auto* list : {&lane.running, &lane.toStart, &lane.waiting})
            for (auto& t : *list) {
                if (t->done.load(std::memory_order_acquire)) continue;
                t->Fail("aborted");
                Complete(*t);
            }
        lane.running.clear();
        lane.inFlight.store(0, std::memory_order_relaxed);
        lane.toStart.clear();
        lane.waiting.clear();
        lane.queued.store(0, std::memory_order_relaxed);
        lane.toCancel.clear();
    }
    for (auto& request : std::move(m_Active)) Deliver(*request);
    for (auto& request : std::move(m_Packaged)) {
        request->m_Transfer->Fail("aborted");
        Complete(*request->m_Transfer);
        Deliver(*request);
    }
    for (Lane& lane : m_Lanes) {
        for (void* easy : lane.freeHandles) curl_easy_cleanup(easy);
        curl_multi_cleanup(lane.multi);
    }
    for (auto& [path, archive] : m_Archives) zip_close(static_cast<zip_t*>(archive));
}

HttpService& HttpService::Current() { return Engine::Current().Service<HttpService>(); }

void HttpService::Start(const HttpRequestPtr& request) {
    auto t = std::make_shared<HttpRequest::Transfer>();
    HttpRequest& r = *request;
    t->method = r.m_Method;
    t->url = r.m_Url;
    t->requestBody = std::move(r.m_RequestBody);
    t->headers = r.m_Headers;
    t->timeouts = r.m_Timeouts;
    t->downloadPath = r.m_DownloadPath;
    t->computeMd5 = r.m_ComputeMd5;
    t->computeSha256 = r.m_ComputeSha256;
    t->offerEncodings = r.m_OfferEncodings;
    t->queue = std::move(r.m_Queue);
    t->maxBodyBytes = r.m_MaxBodyBytes;
    t->exactBodyBytes = r.m_ExactBodyBytes;
    t->resumeFrom = r.m_DownloadPath.empty() ? 0 : r.m_ResumeFrom;
    t->keepPartial = r.m_KeepPartial;
    if (t->exactBodyBytes && (t->maxBodyBytes == 0 || *t->exactBodyBytes < t->maxBodyBytes))
        t->maxBodyBytes = *t->exactBodyBytes;
    r.m_Transfer = t;
    if (r.m_Url.starts_with(kJarPrefix)) {
        m_Packaged.push_back(request);
        return;
    }
    if (std::string error = CheckUrl(r.m_Url); !error.empty()) {
        // Reported in the next Background phase, like any other failure.
        t->Fail(std::move(error));
        m_Packaged.push_back(request);  // finished without I/O by Poll
        return;
    }
    if (NothingInFlight()) {  // the finished ones are handed over in this frame's Background phase
        m_InFlightSinceWall = std::chrono::steady_clock::now();
        m_InFlightSinceGame = m_Engine.Time().unscaledTime;
    }
    m_Active.push_back(request);
    // Single requests share lane 0 and its connections; a queue's bulk is dealt out to as many
    // lanes as it has places, each transfer to the lane with the least work so far, so no lane
    // runs dry while another still has a backlog (its places would stand empty).
    t->lane = t->queue ? DealLane(*t->queue, *t) : 0;
    Lane& lane = m_Lanes[t->lane];
    {
        std::lock_guard lock(m_Mutex);
        lane.toStart.push_back(std::move(t));
    }
    curl_multi_wakeup(lane.multi);
}

void HttpService::Abort(HttpRequest& request) {
    auto it = std::find_if(m_Active.begin(), m_Active.end(), [&](auto& r) { return r.get() == &request; });
    HttpRequestPtr keep;
    if (it != m_Active.end()) {
        keep = *it;
        m_Active.erase(it);
        // Waits until the network thread has let go of the transfer and removed its partial
        // file, so nothing it does later can touch a file the caller writes next.
        TransferPtr t = request.m_Transfer;
        Lane& lane = m_Lanes[t->lane];
        std::unique_lock lock(m_Mutex);
        lane.toCancel.push_back(t);
        curl_multi_wakeup(lane.multi);
        m_Changed.wait(lock, [&] { return t->cancelAcked; });
    } else {
        auto pit = std::find_if(m_Packaged.begin(), m_Packaged.end(), [&](auto& r) { return r.get() == &request; });
        if (pit == m_Packaged.end()) return;
        keep = *pit;
        m_Packaged.erase(pit);
        request.m_Transfer->Fail("aborted");
        Complete(*request.m_Transfer);
    }
    Deliver(request);
}

// The hold ends early once every transfer has finished: nothing is in flight then, and the
// frame hands the results over at once instead of sleeping out the rest of the frame time.
void HttpService::HoldToWallClock() {
    if (m_Active.empty() || m_Engine.GetPacing() != Pacing::Unpaced) return;
    const double ahead = m_Engine.Time().unscaledTime - m_InFlightSinceGame;
    const auto until = m_InFlightSinceWall +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(ahead));
    std::unique_lock lock(m_Mutex);
    m_Changed.wait_until(lock, until, [&] { return !m_Packaged.empty() || NothingInFlight(); });
}

size_t HttpService::TransfersRunning() const {
    size_t n = 0;
    for (const Lane& lane : m_Lanes) n += lane.inFlight.load(std::memory_order_relaxed);
    return n;
}

size_t HttpService::TransfersWaiting() const {
    size_t n = 0;
    for (const Lane& lane : m_Lanes) n += lane.queued.load(std::memory_order_relaxed);
    return n;
}

bool HttpService::NothingInFlight() const {
    return std::all_of(m_Active.begin(), m_Active.end(),
                       [](auto& r) { return r->m_Transfer->done.load(std::memory_order_acquire); });
}

void HttpService::WaitForActivity(int maxWaitMs) {
    if (m_Active.empty() || !m_Packaged.empty()) return;
    auto anyDone = [&] {
        return std::any_of(m_Active.begin(), m_Active.end(),
                           [](auto& r) { return r->m_Transfer->done.load(std::memory_order_acquire); });
    };
    std::unique_lock lock(m_Mutex);
    uint64_t seen = m_Finished;
    if (anyDone()) return;
    m_Changed.wait_for(lock, std::chrono::milliseconds(maxWaitMs), [&] { return m_Finished != seen; });
}

void HttpService::Poll() {
    if (!m_Packaged.empty()) {
        auto packaged = std::move(m_Packaged);
        m_Packaged.clear();
        for (auto& request : packaged) {
            auto& t = *request->m_Transfer;
            if (t.error.empty()) ServePackaged(t);
            Complete(t);
            Deliver(*request);
        }
    }
    for (size_t i = 0; i < m_Active.size();) {
        if (!m_Active[i]->m_Transfer->done.load(std::memory_order_acquire)) {
            ++i;
            continue;
        }
        HttpRequestPtr request = std::move(m_Active[i]);
        m_Active.erase(m_Active.begin() + static_cast<std::ptrdiff_t>(i));
        Deliver(*request);
    }
}

// Moves a finished transfer's result into its request.
void HttpService::Deliver(HttpRequest& r) {
    auto& t = *r.m_Transfer;
    r.m_Url = t.url;
    r.m_ResponseCode = t.responseCode;
    r.m_NetworkError = t.networkError;
    r.m_Error = std::move(t.error);
    r.m_Body = std::move(t.body);
    r.m_Received = t.received.load(std::memory_order_relaxed);
    r.m_Expected = t.expected.load(std::memory_order_relaxed);
    r.m_Md5Hex = std::move(t.md5Hex);
    r.m_Sha256Hex = std::move(t.sha256Hex);
    r.m_ResumedFrom = t.resumeFrom;
    r.m_Transfer.reset();
    r.m_Done = true;
}

// Closes the file, takes the digest, removes a failed download's partial file. Runs on the thread
// that owns the transfer.
void HttpService::Complete(HttpRequest::Transfer& t) {
    if (t.file && t.error.empty()) StartWriteback(t.file, t.writebackFrom, t.received);
    if (t.file) {
        if (std::fclose(t.file) != 0 && t.error.empty()) t.Fail("cannot write " + t.downloadPath + ": " + std::strerror(errno));
        t.file = nullptr;
    }
    if (t.computeMd5 && t.error.empty()) {
        uint8_t digest[MD5_DIGEST_SIZE];
        md5_digest(&t.md5, MD5_DIGEST_SIZE, digest);
        t.md5Hex = Hex(digest, MD5_DIGEST_SIZE);
    }
    if (t.computeSha256 && t.error.empty()) {
        uint8_t digest[SHA256_DIGEST_SIZE];
        sha256_digest(&t.sha256, SHA256_DIGEST_SIZE, digest);
        t.sha256Hex = Hex(digest, SHA256_DIGEST_SIZE);
    }
    // A failed download leaves no partial file behind, unless it is kept to be resumed.
    if (!t.error.empty() && !t.downloadPath.empty() && !t.keepPartial) {
        std::error_code ec;
        std::filesystem::remove(t.downloadPath, ec);
    }
}

// ---- service: network thread ----

void HttpService::RunWorker(Lane& lane) {
    std::vector<TransferPtr> toStart, toCancel;
    while (true) {
        {
            std::lock_guard lock(m_Mutex);
            if (m_Stop) return;
            toStart.swap(lane.toStart);
            toCancel.swap(lane.toCancel);
        }
        for (auto& t : toStart) StartOrWait(lane, std::move(t));
        toStart.clear();
        if (!toCancel.empty()) {
            for (auto& t : toCancel) {
                if (auto w = std::find(lane.waiting.begin(), lane.waiting.end(), t); w != lane.waiting.end()) {
                    lane.waiting.erase(w);  // never started
                    lane.queued.store(lane.waiting.size(), std::memory_order_relaxed);
                    t->Fail("aborted");
                    Publish(lane, *t);
                    continue;
                }
                auto it = std::find(lane.running.begin(), lane.running.end(), t);
                if (it == lane.running.end()) continue;  // finished already: its result stands
                lane.running.erase(it);
                lane.inFlight.store(lane.running.size(), std::memory_order_relaxed);
                curl_multi_remove_handle(lane.multi, t->easy);
                t->Fail("aborted");
                Publish(lane, *t);
            }
            {
                std::lock_guard lock(m_Mutex);
                for (auto& t : toCancel) t->cancelAcked = true;
            }
            m_Changed.notify_all();
            toCancel.clear();
        }
        int running = 0;
        curl_multi_perform(lane.multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(lane.multi, &left))
            if (msg->msg == CURLMSG_DONE) HandleDone(lane, msg);
        curl_multi_poll(lane.multi, nullptr, 0, 1000, nullptr);
    }
}

namespace {
// A finished transfer as a slice on the network thread's row, named by its address without the
// query (a query may carry what a log must not show).
void TraceTransfer(CURL* e) {
    Trace::NameThread("network");
    curl_off_t total = 0;
    curl_easy_getinfo(e, CURLINFO_TOTAL_TIME_T, &total);
    const char* url = nullptr;
    curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &url);
    std::string address = url ? url : "";
    address = address.substr(0, address.find_first_of("?#"));
    const int64_t end = Trace::Now();
    Trace::Complete("http", end - static_cast<int64_t>(total), end, address);
}
}  // namespace

void HttpService::HandleDone(Lane& lane, CURLMsg* msg) {
    CURL* e = msg->easy_handle;
    HttpRequest::Transfer* raw = nullptr;
    curl_easy_getinfo(e, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
    auto it = std::find_if(lane.running.begin(), lane.running.end(), [raw](auto& t) { return t.get() == raw; });
    if (it == lane.running.end()) return;
    TransferPtr keep = std::move(*it);
    lane.running.erase(it);
    lane.inFlight.store(lane.running.size(), std::memory_order_relaxed);
    curl_multi_remove_handle(lane.multi, e);
    HttpRequest::Transfer& t = *keep;
    CURLcode result = msg->data.result;
    if (Trace::On()) TraceTransfer(e);
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &t.responseCode);
    if (result != CURLE_OK) {
        t.Fail(!t.writeError.empty() ? t.writeError
               : t.errorBuffer[0]    ? std::string(t.errorBuffer)
                                     : std::string(curl_easy_strerror(result)));
        Publish(lane, t);
        return;
    }
    if (t.responseCode >= 300 && t.responseCode < 400) {
        char* location = nullptr;
        curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
        if (location && t.redirects < kMaxRedirects) {
            std::string target = location;
            if (std::string refusal = CheckUrl(target); !refusal.empty()) {
                t.Fail("redirect refused: " + refusal);
                Publish(lane, t);
                return;
            }
            if (const std::string to = Origin(target); to.empty() || to != Origin(t.url)) {
                // Another origin gets neither the caller's credentials nor a body meant for this
                // one: a POST is not followed there at all.
                if (t.method == "POST") {
                    t.Fail("redirect refused: a POST is not sent on to another origin: " + target);
                    Publish(lane, t);
                    return;
                }
                std::erase_if(t.headers, [](const auto& header) { return IsCredentialHeader(header.first); });
            }
            ++t.redirects;
            t.url = target;
            t.body.clear();
            t.received = 0;
            t.expected = 0;
            t.responseCode = 0;
            if (t.file) {
                std::fclose(t.file);
                t.file = nullptr;
            }
            std::string error;
            if (Attach(lane, t, error)) {
                lane.running.push_back(std::move(keep));
                lane.inFlight.store(lane.running.size(), std::memory_order_relaxed);
            } else {
                t.Fail(error.empty() ? "could not follow the redirect" : error);
                Publish(lane, t);
            }
            return;
        }
    }
    if (t.responseCode >= 400) {
        t.error = t.statusLine.empty() ? "HTTP " + std::to_string(t.responseCode) : t.statusLine;
    } else if (t.responseCode >= 300) {
        t.error = "HTTP/1.1 " + std::to_string(t.responseCode) + " redirect without a usable location";
    }
    if (t.file && std::fflush(t.file) != 0) t.Fail("cannot write " + t.downloadPath + ": " + std::strerror(errno));
    const uint64_t received = t.received.load(std::memory_order_relaxed);
    if (t.error.empty() && t.exactBodyBytes && received != *t.exactBodyBytes)
        t.Fail("body of " + std::to_string(received) + " bytes instead of " + std::to_string(*t.exactBodyBytes));
    Publish(lane, t);
}

// A transfer's work: its listed bytes (when known) and a fixed cost per request, about what a
// round trip of a small file costs on a fast link.
size_t HttpService::DealLane(HttpRequestQueue& queue, const HttpRequest::Transfer& t) {
    constexpr uint64_t kRequestCost = 64 * 1024;
    queue.m_LaneCost.resize(QueueLanes(queue), 0);
    const auto least = std::min_element(queue.m_LaneCost.begin(), queue.m_LaneCost.end());
    *least += kRequestCost + t.exactBodyBytes.value_or(0);
    return static_cast<size_t>(least - queue.m_LaneCost.begin());
}

size_t HttpService::QueueLanes(const HttpRequestQueue& queue) {
    return std::min(kLanes, static_cast<size_t>(queue.m_Limit));
}

// A queue's places are shared out between its lanes, so together they never exceed its limit.
void HttpService::StartOrWait(Lane& lane, TransferPtr t) {
    int share = 0;
    if (t->queue) {
        const size_t lanes = QueueLanes(*t->queue), index = static_cast<size_t>(&lane - m_Lanes);
        share = t->queue->m_Limit / int(lanes) + (index < t->queue->m_Limit % lanes ? 1 : 0);
    }
    if (t->queue && lane.queueRunning[t->queue.get()] >= share) {
        lane.waiting.push_back(std::move(t));
        lane.queued.store(lane.waiting.size(), std::memory_order_relaxed);
        return;
    }
    StartNow(lane, std::move(t));
}

void HttpService::StartNow(Lane& lane, TransferPtr t) {
    if (t->queue) {
        ++lane.queueRunning[t->queue.get()];
        t->holdsQueuePlace = true;
    }
    std::string error;
    if (Attach(lane, *t, error)) {
        lane.running.push_back(std::move(t));
        lane.inFlight.store(lane.running.size(), std::memory_order_relaxed);
    } else {
        t->Fail(error.empty() ? "could not start the transfer" : error);
        Publish(lane, *t);
    }
}

// Finishes a transfer the network thread let go of and hands it to the main thread; its queue's
// next transfer starts at once.
void HttpService::Publish(Lane& lane, HttpRequest::Transfer& t) {
    // The queue's next transfer takes the place first, so the place stays filled while this one's
    // file is closed and its digest taken.
    std::shared_ptr<HttpRequestQueue> queue = t.holdsQueuePlace ? t.queue : nullptr;
    t.holdsQueuePlace = false;
    if (queue) {
        if (--lane.queueRunning[queue.get()] == 0) lane.queueRunning.erase(queue.get());
        auto next = std::find_if(lane.waiting.begin(), lane.waiting.end(), [&](auto& w) { return w->queue == queue; });
        if (next != lane.waiting.end()) {
            TransferPtr t2 = std::move(*next);
            lane.waiting.erase(next);
            lane.queued.store(lane.waiting.size(), std::memory_order_relaxed);
            StartNow(lane, std::move(t2));
        }
    }
    Complete(t);
    if (t.easy) {
        // Reused handles keep their receive buffers: no fresh allocation per file.
        if (lane.freeHandles.size() < kFreeHandleLimit) {
            curl_easy_reset(t.easy);
            lane.freeHandles.push_back(t.easy);
        } else {
            curl_easy_cleanup(t.easy);
        }
        t.easy = nullptr;  // no curl call is left for the main thread
    }
    t.done.store(true, std::memory_order_release);
    {
        std::lock_guard lock(m_Mutex);
        ++m_Finished;
    }
    m_Changed.notify_all();
}

// Opens a resumed transfer's file at its kept bytes (cut to them) with their digest taken; false
// when the file cannot be reopened, and the transfer starts from zero.
bool HttpService::ResumeFile(HttpRequest::Transfer& t) {
    FILE* file = std::fopen(t.downloadPath.c_str(), "r+b");
    if (!file) return false;
    uint8_t chunk[64 * 1024];
    uint64_t left = t.resumeFrom;
    while (left > 0) {
        const size_t n = std::fread(chunk, 1, std::min<uint64_t>(left, sizeof chunk), file);
        if (n == 0) break;
        if (t.computeMd5) md5_update(&t.md5, n, chunk);
        if (t.computeSha256) sha256_update(&t.sha256, n, chunk);
        left -= n;
    }
    if (left > 0 || ::ftruncate(::fileno(file), static_cast<off_t>(t.resumeFrom)) != 0 ||
        std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        if (t.computeMd5) md5_init(&t.md5);
        if (t.computeSha256) sha256_init(&t.sha256);
        return false;
    }
    t.file = file;
    t.received = t.resumeFrom;
    t.writebackFrom = t.resumeFrom;
    return true;
}

// The first body bytes of a resumed transfer: a 206 must continue at the kept bytes; a 200 is the
// whole file again, written from the start.
bool HttpService::ContinueOrRestart(HttpRequest::Transfer& t, long code) {
    if (code == 206) {
        if (t.rangeStart == static_cast<int64_t>(t.resumeFrom)) return true;
        t.writeError = "range answer from byte " + std::to_string(t.rangeStart) + " instead of " + std::to_string(t.resumeFrom);
        return false;
    }
    if (std::fflush(t.file) != 0 || ::ftruncate(::fileno(t.file), 0) != 0 || std::fseek(t.file, 0, SEEK_SET) != 0) {
        t.writeError = "cannot write " + t.downloadPath + ": " + std::strerror(errno);
        return false;
    }
    if (t.computeMd5) md5_init(&t.md5);
    if (t.computeSha256) sha256_init(&t.sha256);
    t.received = 0;
    t.writebackFrom = 0;
    t.resumeFrom = 0;
    return true;
}

bool HttpService::Attach(Lane& lane, HttpRequest::Transfer& t, std::string& error) {
    if (t.computeMd5) md5_init(&t.md5);
    if (t.computeSha256) sha256_init(&t.sha256);
    t.bodyStarted = false;
    t.rangeStart = -1;
    if (!t.downloadPath.empty() && !t.file && t.resumeFrom > 0 && !ResumeFile(t)) t.resumeFrom = 0;
    if (!t.downloadPath.empty()) {
        if (!t.file) t.file = std::fopen(t.downloadPath.c_str(), "wb");
        if (!t.file) {
            error = "cannot write " + t.downloadPath + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!t.easy) {
        if (!lane.freeHandles.empty()) {
            t.easy = lane.freeHandles.back();
            lane.freeHandles.pop_back();
        } else {
            t.easy = curl_easy_init();
        }
    }
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked and followed here
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Bodies streamed to a file are resources (archives already, or small scripts): compressing
    // them would cost both ends CPU for nothing. The caller's own Accept-Encoding is sent as it
    // is (it replaces libcurl's), and libcurl decodes what it offers.
    auto accept = std::find_if(t.headers.begin(), t.headers.end(),
                               [](const auto& h) { return strcasecmp(h.first.c_str(), "Accept-Encoding") == 0; });
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING,
                     accept != t.headers.end()                   ? accept->second.c_str()
                     : t.downloadPath.empty() && t.offerEncodings ? ""
                                                                  : nullptr);
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
    const HttpTimeouts& to = t.timeouts;
    if (to.connectSeconds > 0) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(to.connectSeconds * 1000));
    if (to.totalSeconds > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(to.totalSeconds * 1000));
    if (to.stallSeconds > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(to.stallSeconds + 0.5f)));
    }
    if (t.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.requestBody.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.requestBody.size()));
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    if (t.headerList) {
        curl_slist_free_all(t.headerList);
        t.headerList = nullptr;
    }
    bool hasContentType = false;
    if (t.resumeFrom > 0) t.headerList = curl_slist_append(t.headerList, ("Range: bytes=" + std::to_string(t.resumeFrom) + "-").c_str());
    for (auto& [name, value] : t.headers) {
        t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
        hasContentType = hasContentType || strcasecmp(name.c_str(), "Content-Type") == 0;
    }
    if (t.method == "POST") {
        // libcurl's own defaults would add headers nobody asked for: a form Content-Type, and
        // an Expect round trip before larger bodies.
        if (!hasContentType) t.headerList = curl_slist_append(t.headerList, "Content-Type:");
        t.headerList = curl_slist_append(t.headerList, "Expect:");
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

    // Non-capturing lambdas of a member: they may reach the transfer's private type.
    curl_write_callback onBody = [](char* data, size_t size, size_t count, void* user) -> size_t {
        auto& tr = *static_cast<HttpRequest::Transfer*>(user);
        size_t n = size * count;
        long code = 0;
        curl_easy_getinfo(tr.easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 300) return n;  // redirect and error bodies are not the payload
        if (!tr.bodyStarted) {
            tr.bodyStarted = true;
            if (tr.resumeFrom > 0 && !ContinueOrRestart(tr, code)) return CURL_WRITEFUNC_ERROR;
        }
        uint64_t received = tr.received.load(std::memory_order_relaxed);
        if (tr.maxBodyBytes && received + n > tr.maxBodyBytes) {
            tr.writeError = tr.exactBodyBytes && tr.maxBodyBytes == *tr.exactBodyBytes
                                ? "body longer than " + std::to_string(*tr.exactBodyBytes) + " bytes"
                                : "body larger than " + std::to_string(tr.maxBodyBytes) + " bytes";
            return CURL_WRITEFUNC_ERROR;
        }
        try {
            if (tr.file) {
                if (std::fwrite(data, 1, n, tr.file) != n) {
                    tr.writeError = "cannot write " + tr.downloadPath + ": " + std::strerror(errno);
                    return CURL_WRITEFUNC_ERROR;
                }
                if (received + n - tr.writebackFrom >= kWritebackStep) StartWriteback(tr.file, tr.writebackFrom, received + n);
            } else {
                tr.body.insert(tr.body.end(), data, data + n);
            }
        } catch (const std::exception& e) {
            tr.writeError = std::string("cannot keep the body: ") + e.what();
            return CURL_WRITEFUNC_ERROR;
        }
        if (tr.computeMd5) md5_update(&tr.md5, n, reinterpret_cast<const uint8_t*>(data));
        if (tr.computeSha256) sha256_update(&tr.sha256, n, reinterpret_cast<const uint8_t*>(data));
        tr.received.store(received + n, std::memory_order_relaxed);
        return n;
    };
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_xferinfo_callback onProgress = [](void* user, curl_off_t dltotal, curl_off_t, curl_off_t, curl_off_t) -> int {
        auto& tr = *static_cast<HttpRequest::Transfer*>(user);
        if (dltotal > 0) tr.expected.store(static_cast<uint64_t>(dltotal), std::memory_order_relaxed);
        return 0;
    };
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_write_callback onHeader = [](char* data, size_t size, size_t count, void* user) -> size_t {
        auto& tr = *static_cast<HttpRequest::Transfer*>(user);
        std::string_view line(data, size * count);
        if (line.size() > 14 && strncasecmp(line.data(), "content-range:", 14) == 0) {
            std::string value(line.substr(14, 64));
            long long first = -1;
            if (std::sscanf(value.c_str(), " bytes %lld-", &first) == 1) tr.rangeStart = first;
        }
        if (line.starts_with("HTTP/")) {
            tr.rangeStart = -1;
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
            try {
                tr.statusLine = line.substr(0, 256);  // a status line, not a body
            } catch (const std::exception& e) {
                tr.writeError = std::string("cannot keep the status line: ") + e.what();
                return CURL_WRITEFUNC_ERROR;
            }
        }
        return size * count;
    };
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    return curl_multi_add_handle(lane.multi, e) == CURLM_OK;
}

}  // namespace Platform
