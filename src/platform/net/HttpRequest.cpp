#include "platform/net/HttpRequest.h"

#include <curl/curl.h>
#include <nettle/md5.h>
#include <fcntl.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/net/HttpService.h"

namespace Platform {

namespace {

constexpr int kMaxRedirects = 10;
constexpr std::string_view kJarPrefix = "jar:file://";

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

bool IsLoopbackHost(const std::string& rawHost) {
    std::string host = rawHost;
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

struct HttpRequest::Transfer {
    HttpService* service = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    FILE* file = nullptr;
    md5_ctx md5{};
    int redirects = 0;
    uint64_t writebackFrom = 0;  // bytes of the file already handed to the disk's writeback
    std::string writeError;
    std::string statusLine;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);  // a handle not given back to the service's pool
        if (headers) curl_slist_free_all(headers);
        if (file) std::fclose(file);
    }
};

HttpRequest::HttpRequest(std::string method, std::string url) : m_Method(std::move(method)), m_Url(std::move(url)) {}

HttpRequest::~HttpRequest() = default;

std::shared_ptr<HttpRequest> HttpRequest::Get(std::string url) {
    return std::shared_ptr<HttpRequest>(new HttpRequest("GET", std::move(url)));
}

std::shared_ptr<HttpRequest> HttpRequest::Post(std::string url, std::string body, std::string contentType) {
    auto request = std::shared_ptr<HttpRequest>(new HttpRequest("POST", std::move(url)));
    request->m_RequestBody = std::move(body);
    request->SetHeader("Content-Type", std::move(contentType));
    return request;
}

void HttpRequest::SetHeader(std::string name, std::string value) {
    for (auto& [n, v] : m_Headers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) {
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
    if (m_Done || !m_Sent) return;
    if (auto* service = Engine::Current().FindService<HttpService>()) service->Abort(*this);
}

float HttpRequest::Progress() const {
    if (m_Done) return 1.0f;
    if (m_Expected == 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(m_Received) / static_cast<double>(m_Expected)));
}

// ---- service ----

HttpService::HttpService(Engine& engine) : m_Engine(engine) {
    GlobalInit();
    m_Multi = curl_multi_init();
    curl_multi_setopt(m_Multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
    m_Hook = engine.AddPhaseHook(FramePhase::Background, [this] { Poll(); });
}

HttpService::~HttpService() {
    m_TearingDown = true;
    m_Engine.RemovePhaseHook(m_Hook);
    auto active = std::move(m_Active);
    for (auto& request : active) {
        curl_multi_remove_handle(m_Multi, request->m_Transfer->easy);
        request->m_NetworkError = true;
        request->m_Error = "aborted";
        Finish(*request);
    }
    auto packaged = std::move(m_Packaged);
    for (auto& request : packaged) {
        request->m_NetworkError = true;
        request->m_Error = "aborted";
        Finish(*request);
    }
    for (void* easy : m_FreeHandles) curl_easy_cleanup(easy);
    curl_multi_cleanup(m_Multi);
    for (auto& [path, archive] : m_Archives) zip_close(static_cast<zip_t*>(archive));
}

HttpService& HttpService::Current() { return Engine::Current().Service<HttpService>(); }

void HttpService::Start(const HttpRequestPtr& request) {
    request->m_Transfer = std::make_unique<HttpRequest::Transfer>();
    request->m_Transfer->service = this;
    if (request->m_Url.starts_with(kJarPrefix)) {
        m_Packaged.push_back(request);
        return;
    }
    std::string error = CheckUrl(request->m_Url);
    if (error.empty() && !Attach(*request, error)) {
        if (error.empty()) error = "could not start the transfer";
    }
    if (!error.empty()) {
        // Reported in the next Background phase, like any other failure.
        request->m_NetworkError = true;
        request->m_Error = error;
        m_Packaged.push_back(request);  // finished without I/O by ServePackaged's early exit
        return;
    }
    m_Active.push_back(request);
}

bool HttpService::Attach(HttpRequest& request, std::string& error) {
    HttpRequest::Transfer& t = *request.m_Transfer;
    if (!request.m_DownloadPath.empty()) {
        if (!t.file) t.file = std::fopen(request.m_DownloadPath.c_str(), "wb");
        if (!t.file) {
            error = "cannot write " + request.m_DownloadPath + ": " + std::strerror(errno);
            return false;
        }
    }
    if (request.m_ComputeMd5) md5_init(&t.md5);
    if (!t.easy) {
        // Reused handles keep their receive buffers: no fresh allocation per file.
        if (!m_FreeHandles.empty()) {
            t.easy = m_FreeHandles.back();
            m_FreeHandles.pop_back();
        } else {
            t.easy = curl_easy_init();
        }
    }
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, request.m_Url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &request);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked and followed here
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
    const HttpTimeouts& to = request.m_Timeouts;
    if (to.connectSeconds > 0) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(to.connectSeconds * 1000));
    if (to.totalSeconds > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(to.totalSeconds * 1000));
    if (to.stallSeconds > 0) {
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(to.stallSeconds + 0.5f)));
    }
    if (request.m_Method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.m_RequestBody.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.m_RequestBody.size()));
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    if (t.headers) {
        curl_slist_free_all(t.headers);
        t.headers = nullptr;
    }
    for (auto& [name, value] : request.m_Headers) t.headers = curl_slist_append(t.headers, (name + ": " + value).c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

    // Non-capturing lambdas of a member: they may reach the request's private state.
    curl_write_callback onBody = [](char* data, size_t size, size_t count, void* user) -> size_t {
        auto& r = *static_cast<HttpRequest*>(user);
        auto& tr = *r.m_Transfer;
        size_t n = size * count;
        long code = 0;
        curl_easy_getinfo(tr.easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 300) return n;  // redirect and error bodies are not the payload
        if (tr.file) {
            if (std::fwrite(data, 1, n, tr.file) != n) {
                tr.writeError = "cannot write " + r.m_DownloadPath + ": " + std::strerror(errno);
                return 0;
            }
            if (r.m_Received + n - tr.writebackFrom >= kWritebackStep) StartWriteback(tr.file, tr.writebackFrom, r.m_Received + n);
        } else {
            r.m_Body.insert(r.m_Body.end(), data, data + n);
        }
        if (r.m_ComputeMd5) md5_update(&tr.md5, n, reinterpret_cast<const uint8_t*>(data));
        r.m_Received += n;
        return n;
    };
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &request);
    curl_xferinfo_callback onProgress = [](void* user, curl_off_t dltotal, curl_off_t, curl_off_t, curl_off_t) -> int {
        auto& r = *static_cast<HttpRequest*>(user);
        if (dltotal > 0) r.m_Expected = static_cast<uint64_t>(dltotal);
        return 0;
    };
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &request);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_write_callback onHeader = [](char* data, size_t size, size_t count, void* user) -> size_t {
        auto& r = *static_cast<HttpRequest*>(user);
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
            r.m_Transfer->statusLine = line;
        }
        return size * count;
    };
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &request);
    return curl_multi_add_handle(m_Multi, e) == CURLM_OK;
}

void HttpService::WaitForActivity(int maxWaitMs) {
    if (m_Active.empty() || !m_Packaged.empty()) return;
    curl_multi_poll(m_Multi, nullptr, 0, maxWaitMs, nullptr);
}

void HttpService::Poll() {
    if (!m_Packaged.empty()) {
        auto packaged = std::move(m_Packaged);
        m_Packaged.clear();
        for (auto& request : packaged) {
            if (request->m_Error.empty()) ServePackaged(*request);
            Finish(*request);
        }
    }
    if (m_Active.empty()) return;
    int running = 0;
    curl_multi_perform(m_Multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_Multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* e = msg->easy_handle;
        HttpRequest* raw = nullptr;
        curl_easy_getinfo(e, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
        auto it = std::find_if(m_Active.begin(), m_Active.end(), [raw](auto& r) { return r.get() == raw; });
        if (it == m_Active.end()) continue;
        HttpRequestPtr request = *it;
        m_Active.erase(it);
        curl_multi_remove_handle(m_Multi, e);
        HttpRequest& r = *request;
        auto& t = *r.m_Transfer;
        CURLcode result = msg->data.result;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.m_ResponseCode);
        if (result != CURLE_OK) {
            r.m_NetworkError = true;
            r.m_Error = !t.writeError.empty() ? t.writeError
                        : t.errorBuffer[0]     ? std::string(t.errorBuffer)
                                               : std::string(curl_easy_strerror(result));
            Finish(r);
            continue;
        }
        if (r.m_ResponseCode >= 300 && r.m_ResponseCode < 400) {
            char* location = nullptr;
            curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
            if (location && t.redirects < kMaxRedirects) {
                std::string target = location;
                std::string refusal = CheckUrl(target);
                if (!refusal.empty()) {
                    r.m_NetworkError = true;
                    r.m_Error = "redirect refused: " + refusal;
                    Finish(r);
                    continue;
                }
                ++t.redirects;
                r.m_Url = target;
                r.m_Body.clear();
                r.m_Received = r.m_Expected = 0;
                r.m_ResponseCode = 0;
                if (t.file) {
                    std::fclose(t.file);
                    t.file = nullptr;
                }
                std::string error;
                if (Attach(r, error)) {
                    m_Active.push_back(request);
                } else {
                    r.m_NetworkError = true;
                    r.m_Error = error.empty() ? "could not follow the redirect" : error;
                    Finish(r);
                }
                continue;
            }
        }
        if (r.m_ResponseCode >= 400) {
            r.m_Error = t.statusLine.empty() ? "HTTP " + std::to_string(r.m_ResponseCode) : t.statusLine;
        } else if (r.m_ResponseCode >= 300) {
            r.m_Error = "HTTP/1.1 " + std::to_string(r.m_ResponseCode) + " redirect without a usable location";
        }
        if (t.file && std::fflush(t.file) != 0) {
            r.m_NetworkError = true;
            r.m_Error = "cannot write " + r.m_DownloadPath + ": " + std::strerror(errno);
        }
        Finish(r);
    }
}

void HttpService::ServePackaged(HttpRequest& r) {
    // jar:file://ARCHIVE!/ENTRY
    std::string rest = r.m_Url.substr(kJarPrefix.size());
    size_t bang = rest.find("!/");
    if (bang == std::string::npos) {
        r.m_NetworkError = true;
        r.m_Error = "malformed packaged-content URL: " + r.m_Url;
        return;
    }
    std::string path = rest.substr(0, bang);
    std::string entry = rest.substr(bang + 2);
    void*& slot = m_Archives[path];
    if (!slot) {
        int err = 0;
        slot = zip_open(path.c_str(), ZIP_RDONLY, &err);
        if (!slot) {
            m_Archives.erase(path);
            r.m_NetworkError = true;
            r.m_Error = "cannot open package " + path;
            return;
        }
    }
    auto* archive = static_cast<zip_t*>(slot);
    zip_stat_t st;
    zip_file_t* file = nullptr;
    if (zip_stat(archive, entry.c_str(), 0, &st) != 0 || !(file = zip_fopen(archive, entry.c_str(), 0))) {
        r.m_ResponseCode = 404;
        r.m_Error = "HTTP/1.1 404 Not Found";
        return;
    }
    auto& t = *r.m_Transfer;
    if (!r.m_DownloadPath.empty()) t.file = std::fopen(r.m_DownloadPath.c_str(), "wb");
    if (!r.m_DownloadPath.empty() && !t.file) {
        zip_fclose(file);
        r.m_NetworkError = true;
        r.m_Error = "cannot write " + r.m_DownloadPath + ": " + std::strerror(errno);
        return;
    }
    if (r.m_ComputeMd5) md5_init(&t.md5);
    r.m_Expected = st.size;
    std::vector<uint8_t> chunk(std::min<uint64_t>(st.size, 1 << 20) + 1);
    while (true) {
        zip_int64_t n = zip_fread(file, chunk.data(), chunk.size());
        if (n < 0) {
            r.m_NetworkError = true;
            r.m_Error = "cannot read " + entry + " from " + path;
            break;
        }
        if (n == 0) break;
        if (t.file) {
            if (std::fwrite(chunk.data(), 1, n, t.file) != static_cast<size_t>(n)) {
                r.m_NetworkError = true;
                r.m_Error = "cannot write " + r.m_DownloadPath + ": " + std::strerror(errno);
                break;
            }
        } else {
            r.m_Body.insert(r.m_Body.end(), chunk.begin(), chunk.begin() + n);
        }
        if (r.m_ComputeMd5) md5_update(&t.md5, n, chunk.data());
        r.m_Received += n;
    }
    zip_fclose(file);
    if (r.m_Error.empty()) r.m_ResponseCode = 200;
}

void HttpService::Finish(HttpRequest& r) {
    auto& t = *r.m_Transfer;
    if (t.file && r.m_Error.empty()) StartWriteback(t.file, t.writebackFrom, r.m_Received);
    if (t.file) {
        if (std::fclose(t.file) != 0 && r.m_Error.empty()) {
            r.m_NetworkError = true;
            r.m_Error = "cannot write " + r.m_DownloadPath + ": " + std::strerror(errno);
        }
        t.file = nullptr;
    }
    if (r.m_ComputeMd5 && r.m_Error.empty()) {
        uint8_t digest[MD5_DIGEST_SIZE];
        md5_digest(&t.md5, MD5_DIGEST_SIZE, digest);
        r.m_Md5Hex = Hex(digest, MD5_DIGEST_SIZE);
    }
    // A failed download leaves no partial file behind.
    if (!r.m_Error.empty() && !r.m_DownloadPath.empty()) {
        std::error_code ec;
        std::filesystem::remove(r.m_DownloadPath, ec);
    }
    if (t.easy && m_FreeHandles.size() < kFreeHandleLimit && !m_TearingDown) {
        curl_easy_reset(t.easy);
        m_FreeHandles.push_back(t.easy);
        t.easy = nullptr;
    }
    r.m_Transfer.reset();
    r.m_Done = true;
}

void HttpService::Abort(HttpRequest& request) {
    auto it = std::find_if(m_Active.begin(), m_Active.end(), [&](auto& r) { return r.get() == &request; });
    HttpRequestPtr keep;
    if (it != m_Active.end()) {
        keep = *it;
        curl_multi_remove_handle(m_Multi, request.m_Transfer->easy);
        m_Active.erase(it);
    } else {
        auto pit = std::find_if(m_Packaged.begin(), m_Packaged.end(), [&](auto& r) { return r.get() == &request; });
        if (pit == m_Packaged.end()) return;
        keep = *pit;
        m_Packaged.erase(pit);
    }
    request.m_NetworkError = true;
    request.m_Error = "aborted";
    Finish(request);
}

}  // namespace Platform
