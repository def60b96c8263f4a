// A game-server request (CTorvaneServerSDK.Login: a task, the HTTP service's network thread,
// the result handed to a script function in a later frame) against the same POST made with raw
// libcurl on one reused easy handle, both to a server on loopback. Frames run back to back, so
// the difference is the client's overhead: the task, the thread hand-over and frame pickup.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <cstdio>
#include <string>
#include <thread>

#include "../common/SummaryReporter.h"
#include "platform/loop/Engine.h"
#include "platform/lua/LuaEnvironment.h"
#include "platform/lua/ScriptRef.h"
#include "platform/net/HttpService.h"
#include "services/CTorvaneServerSDK.h"

namespace {

const std::string kBody = "player=demo&client=quon&session=0123456789abcdef";

// Runs on its own thread in this process and gives both benchmarks the same fixed reply, so the
// server's share of the time is alike in both.
class Server {
public:
    Server() {
        // With Nagle's algorithm on, a small reply could be held back waiting for an
        // acknowledgement, and that wait would swamp the overhead being measured.
        m_Http.set_tcp_nodelay(true);
        // httplib closes a connection after a set number of requests; 1 << 30 (1,073,741,824) is
        // high enough that reconnects do not enter the timings.
        m_Http.set_keep_alive_max_count(1 << 30);
        m_Http.Post("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("player=demo;level=1", "text/plain");
        });
        // Binding happens before the thread starts, so the port picked by the system is already
        // stored when Url() is called.
        m_Port = m_Http.bind_to_any_port("127.0.0.1");
        m_Thread = std::thread([this] { m_Http.listen_after_bind(); });
        while (!m_Http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        // Stopping makes listen_after_bind return, which lets the join finish; destroying a thread
        // that is still joinable would terminate the process.
        m_Http.stop();
        m_Thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/login"; }

private:
    httplib::Server m_Http;
    std::thread m_Thread;
    int m_Port = 0;
};

Server& TheServer() {
    static Server server;
    return server;
}

// libcurl may deliver one body in several pieces, so each is appended; returning a count other
// than the bytes received would make the transfer fail.
size_t Keep(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void BM_RawCurl(benchmark::State& state) {
    const std::string url = TheServer().Url();
    CURL* easy = curl_easy_init();
    std::string body;
    // A header name with nothing after the colon tells libcurl to leave out the one it would add
    // itself, here the form content type and then Expect.
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type:");
    headers = curl_slist_append(headers, "Expect:");
    for (auto _ : state) {
        body.clear();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        // libcurl keeps this pointer without copying the data, so the body must outlive the
        // transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kBody.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(kBody.size()));
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Keep);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("curl failed");
        benchmark::DoNotOptimize(body);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
}

void BM_GameServerLogin(benchmark::State& state) {
    Platform::Engine::Reset();
    auto env = Platform::LuaEnvironment::Create();
    if (!env->RunChunk("answers = 0 owner = {} function onResult(t, text) answers = answers + 1 end", "bench"))
        state.SkipWithError("script");
    auto globals = Platform::ScriptTable::Globals(*env);
    Framework::CTorvaneServerSDK::InitSDK(globals.Table("owner"), globals.Function("onResult"));
    const std::string url = TheServer().Url();
    const Framework::CTorvaneServerSDK::HeaderMap headers;
    long answered = 0;
    for (auto _ : state) {
        Framework::CTorvaneServerSDK::Login(url, headers, kBody);
        ++answered;
        // Keeps one request in flight: in the third iteration answered is 3, and frames run until
        // the script has counted its third result.
        while (globals.Get<lua_Integer>("answers").value_or(0) < answered) {
            Platform::Engine::Current().Step(1.0f / 60);
            Platform::HttpService::Current().WaitForActivity(1);
        }
    }
    env.reset();
    Platform::Engine::Reset();
}

BENCHMARK(BM_RawCurl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameServerLogin)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Global setup comes before the benchmarks start any threads.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    const double raw = reporter.m_Time["BM_RawCurl"], ours = reporter.m_Time["BM_GameServerLogin"];
    // Both times are needed: 50 us raw and 80 us ours would print 30 us overhead and 1.60x.
    if (raw > 0 && ours > 0)
        std::printf("\nlogin on loopback: game-server client %.1f us, raw libcurl %.1f us, overhead %.1f us (%.2fx)\n",
                    ours, raw, ours - raw, ours / raw);
    return 0;
}
