/*
 * Drives the engine's HTTP client against a server in the same process and checks response bodies,
 * errors, digests, files on disk and the shutdown of the network threads. A typical test installs
 * its routes, sends a request and steps engine frames until the request reports that it is done,
 * while the handlers run on the server's own threads. Handlers that hold an answer back poll one
 * atomic flag, which the test sets to let them go. The last tests need no server: they read a zip
 * archive through jar URLs and check the writers that replace whole files.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>

#include "LoopbackServer.h"
#include "platform/loop/Task.h"
#include "platform/net/DurableFile.h"
#include "platform/net/HttpRequest.h"

using namespace Platform;
using QuonTest::LoopbackServer;
using QuonTest::StepUntil;

namespace {

// Binary mode keeps the bytes as they are, which the comparison of the 1 MB body relies on. A file
// that cannot be opened reads as an empty string rather than an error, so a thread's entry in
// /proc that vanishes before it is read simply matches no name.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// googletest builds a new fixture for each test, so routes and the port are never carried over.
// The server outlives the locals of a test body, so a handler that captures such a local by
// reference must have finished with it before the body returns.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("quon_http_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // Handlers still waiting must be let go here, because the server is destroyed only after
        // TearDown and its destructor joins the listening thread.
        release = true;
        Engine::Reset();  // before the folder goes: it ends the transfers that write into it
        std::filesystem::remove_all(dir);
    }
    // Sends a GET and steps frames until it ends, for tests that need nothing from the request
    // while it is under way. If the limit of StepUntil passes first, the check records a failure
    // but the unfinished request is still returned: a fatal ASSERT cannot be used in a function
    // that returns a value.
    HttpRequestPtr Fetch(const std::string& url, HttpTimeouts timeouts = {}) {
        auto request = HttpRequest::Get(url);
        request->SetTimeouts(timeouts);
        request->Send();
        EXPECT_TRUE(StepUntil([&] { return request->IsDone(); }));
        return request;
    }
    std::filesystem::path dir;
    std::atomic<bool> release{false};  // lets held server handlers go; outlives them (declared before the server)
    // Declared last, so it is destroyed first: its thread is joined while the flag its handlers
    // read still exists.
    LoopbackServer server;
};

TEST_F(HttpTest, GetKeepsTheBodyAndReusesTheConnection) {
    std::set<int> clientPorts;
    std::mutex mutex;
    server.Http().Get("/hello", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        // The port the client connects from tells connections apart: a second connection open
        // beside the first would have to come from another port. The lock is needed because
        // handlers run on server threads.
        clientPorts.insert(req.remote_port);
        res.set_content("héllo", "text/plain");
    });
    for (int i = 0; i < 3; ++i) {
        auto r = Fetch(server.Url("/hello"));
        EXPECT_EQ(r->Error(), "");
        EXPECT_FALSE(r->IsNetworkError());
        EXPECT_FALSE(r->IsHttpError());
        EXPECT_EQ(r->ResponseCode(), 200);
        EXPECT_EQ(r->Text(), "héllo");
        EXPECT_EQ(r->Progress(), 1.0f);
    }
    EXPECT_EQ(clientPorts.size(), 1u) << "three requests to one host share one connection";
}

TEST_F(HttpTest, ATaskAwaitsARequestWithoutBlockingFrames) {
    server.Http().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        res.set_content("late", "text/plain");
    });
    std::string seen;
    auto owner = std::make_unique<int>(0);
    // The lambda has a name because its coroutine reaches the captures through the lambda object
    // itself. Were it a temporary, it would be gone after the Start statement, and the code after
    // co_await would read dead captures.
    auto flow = [&]() -> Task {
        auto request = HttpRequest::Get(server.Url("/slow"));
        request->Send();
        co_await request;
        seen = request->Text();
    };
    TaskScheduler::Current().Start(flow(), owner.get());
    int frames = 0;
    // The condition is evaluated once before each frame, so counting in it counts the frames. If
    // the await blocked the thread for the 200 ms of the handler, the count would stay at one or
    // two.
    ASSERT_TRUE(StepUntil([&] { ++frames; return !seen.empty(); }));
    EXPECT_EQ(seen, "late");
    EXPECT_GT(frames, 3) << "frames kept running while the request was under way";
}

TEST_F(HttpTest, UnpacedFramesNeverRunAheadOfTheWallClockWhileATransferIsInFlight) {
    // While the server holds its answer, 0.6 s of game time in frames of 0.05 s takes at least
    // 0.6 s of wall time (a busy machine can only make it longer).
    server.Http().Get("/held", [&](const httplib::Request&, httplib::Response& res) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.set_content("late", "text/plain");
    });
    Engine::Current().SetPacing(Pacing::Unpaced);
    auto request = HttpRequest::Get(server.Url("/held"));
    const auto wallStart = std::chrono::steady_clock::now();  // the bound counts from the send
    // Unscaled time is compared, so a time scale could not bend the bound.
    const double gameStart = Engine::Current().Time().unscaledTime;
    request->Send();
    while (Engine::Current().Time().unscaledTime - gameStart < 0.6) Engine::Current().Step(0.05f);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // Twelve frames of 0.05 s make up the 0.6 s. The millisecond added to the wall time absorbs
    // rounding between the two clocks.
    EXPECT_GE(wall + 1e-3, Engine::Current().Time().unscaledTime - gameStart);
    release = true;
    ASSERT_TRUE(StepUntil([&] { return request->IsDone(); }));
    // Nothing in flight: frames run as fast as they are stepped again.
    const auto idleStart = std::chrono::steady_clock::now();
    // This is 100 s of game time. Held to the wall clock it would take at least 100 s, so a
    // shorter run shows that the hold has been lifted.
    Engine::Current().StepFrames(100, 1.0f);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - idleStart).count(), 100.0);
}

TEST_F(HttpTest, AnUnpacedFrameHeldForATransferEndsOnceNothingIsInFlight) {
    // Frames of 1000 s: a hold to the wall clock would never end; it ends when the transfer has
    // finished, and the frame after it hands the answer over.
    server.Http().Get("/quick", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    Engine::Current().SetPacing(Pacing::Unpaced);
    auto request = HttpRequest::Get(server.Url("/quick"));
    request->Send();
    // Steps directly instead of through StepUntil, so that the number of frames is bounded: one to
    // be held, one to hand the answer over and one to spare.
    for (int i = 0; i < 3 && !request->IsDone(); ++i) Engine::Current().Step(1000.0f);
    ASSERT_TRUE(request->IsDone());
    EXPECT_EQ(request->Text(), "ok");
}

// Holds the handlers so that the number of requests that reached the server shows how many the
// queue let through. With a limit of 2, requests 0 and 1 arrive and the other five wait until the
// flag is set.
TEST_F(HttpTest, AQueueRunsNoMoreThanItsLimitAndStartsTheNextAtOnce) {
    std::atomic<int> arrived{0};
    server.Http().Get(R"(/queued/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        ++arrived;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        res.set_content(req.matches[1].str(), "text/plain");
    });
    for (int limit : {1, 2, 5}) {
        // The flag must drop before anything is sent, or the handlers of this round would answer
        // at once and the arrivals would run past the limit. The round before has ended by then,
        // since its requests were all waited for.
        release = false;
        arrived = 0;
        auto queue = HttpRequestQueue::Create(limit);
        std::vector<HttpRequestPtr> requests;
        for (int i = 0; i < 7; ++i) {
            requests.push_back(HttpRequest::Get(server.Url("/queued/" + std::to_string(i))));
            queue->Send(requests.back());
        }
        ASSERT_TRUE(StepUntil([&] { return arrived == limit; })) << limit;
        // Reaching the limit does not prove that the queue stops there. These extra frames give a
        // request beyond it the chance to arrive.
        Engine::Current().StepFrames(10, 1.0f / 60);
        EXPECT_EQ(arrived, limit) << "no more than the limit under way";
        release = true;
        ASSERT_TRUE(StepUntil([&] {
            return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->IsDone(); });
        })) << limit;
        // The handler echoes the number in the path, so this also shows that no answer went to the
        // wrong request.
        for (int i = 0; i < 7; ++i) EXPECT_EQ(requests[i]->Text(), std::to_string(i)) << limit;
    }
    // Aborting one that waits for a place ends it at once.
    release = false;
    auto queue = HttpRequestQueue::Create(1);
    auto first = HttpRequest::Get(server.Url("/queued/1")), second = HttpRequest::Get(server.Url("/queued/2"));
    queue->Send(first);
    queue->Send(second);
    // The held first request fills the only place, so the second has not been started. No frame is
    // stepped between the abort and the checks.
    second->Abort();
    EXPECT_TRUE(second->IsDone());
    EXPECT_EQ(second->Error(), "aborted");
    release = true;
    ASSERT_TRUE(StepUntil([&] { return first->IsDone(); }));
    EXPECT_EQ(first->Text(), "1");
}

TEST_F(HttpTest, StatusErrorsAndNetworkErrorsAreTold) {
    server.Http().Get("/boom", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    // No route matches this path, so the server itself answers 404. An HTTP error means that an
    // answer did arrive: the code is set, and the error text is the status line.
    auto missing = Fetch(server.Url("/nothing"));
    EXPECT_TRUE(missing->IsHttpError());
    EXPECT_FALSE(missing->IsNetworkError());
    EXPECT_EQ(missing->ResponseCode(), 404);
    EXPECT_EQ(missing->Error(), "HTTP/1.1 404 Not Found");
    auto boom = Fetch(server.Url("/boom"));
    EXPECT_TRUE(boom->IsHttpError());
    EXPECT_EQ(boom->Error(), "HTTP/1.1 500 Internal Server Error");

    int freePort = server.Port();
    Engine::Reset();  // closes the kept-alive connection, so the server stops at once
    server.Stop();
    // Nobody listens on the old port any more, so the connection fails and there is no status to
    // report. The connect timeout of 2 s stays well below the 10 s limit of StepUntil.
    auto refused = Fetch("http://127.0.0.1:" + std::to_string(freePort) + "/x", {.connectSeconds = 2});
    EXPECT_TRUE(refused->IsNetworkError());
    EXPECT_FALSE(refused->Error().empty());
}

TEST_F(HttpTest, PlainHttpOnlyForLoopbackAndRedirectsChecked) {
    // Names under .invalid never resolve, so a failed lookup would be a network error as well.
    // Only the exact text shows that the request was refused by the rule for plain http.
    auto remote = Fetch("http://example.invalid/x");
    EXPECT_TRUE(remote->IsNetworkError());
    EXPECT_EQ(remote->Error(), "plain http is refused for a non-loopback host: http://example.invalid/x");
    // The host is loopback here, so it is the scheme that gets the request refused.
    EXPECT_TRUE(Fetch("ftp://127.0.0.1/x")->IsNetworkError());

    server.Http().Get("/moved", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(server.Url("/target"));
    });
    server.Http().Get("/target", [](const httplib::Request&, httplib::Response& res) { res.set_content("here", "text/plain"); });
    server.Http().Get("/away", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://example.invalid/evil");
    });
    auto moved = Fetch(server.Url("/moved"));
    EXPECT_EQ(moved->Error(), "");
    EXPECT_EQ(moved->Text(), "here");
    // The first URL is allowed and only the target of the redirect is not, so the rule has to be
    // applied again at the hop and not just when the request is sent.
    auto away = Fetch(server.Url("/away"));
    EXPECT_TRUE(away->IsNetworkError());
    EXPECT_EQ(away->Error(), "redirect refused: plain http is refused for a non-loopback host: http://example.invalid/evil");

    EXPECT_TRUE(IsLoopbackHost("127.0.0.1"));
    EXPECT_TRUE(IsLoopbackHost("127.9.8.7"));
    EXPECT_TRUE(IsLoopbackHost("[::1]"));
    EXPECT_TRUE(IsLoopbackHost("LocalHost"));
    EXPECT_FALSE(IsLoopbackHost("128.0.0.1"));
    EXPECT_FALSE(IsLoopbackHost("127.0.0.1.example.com"));
}

TEST_F(HttpTest, PostSendsHeadersAndBody) {
    server.Http().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        // Echoes the custom header, the content type and the body in one string, so a single
        // comparison covers the three.
        res.set_content(req.get_header_value("X-Token") + ":" + req.get_header_value("Content-Type") + ":" + req.body,
                        "text/plain");
    });
    auto request = HttpRequest::Post(server.Url("/echo"), "{\"a\":1}", "application/json");
    request->SetHeader("X-Token", "t1");
    request->Send();
    ASSERT_TRUE(StepUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(request->Text(), "t1:application/json:{\"a\":1}");
}

TEST_F(HttpTest, StreamsToAFileWithItsDigest) {
    std::string body(1 << 20, '\0');
    // i * 7 alone would repeat every 256 bytes, and a block written at the wrong place could go
    // unnoticed. The second term shifts the pattern: byte 0 is 0, while byte 256 is 1792 + 1,
    // which is 1 modulo 256.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 251);
    server.Http().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    server.Http().Get("/abc", [](const httplib::Request&, httplib::Response& res) { res.set_content("abc", "text/plain"); });
    auto small = HttpRequest::Get(server.Url("/abc"));
    small->SetDownloadFile((dir / "abc").string());
    small->SetComputeMd5(true);
    small->SetComputeSha256(true);
    small->Send();
    auto big = HttpRequest::Get(server.Url("/big"));
    big->SetDownloadFile((dir / "big").string());
    big->SetComputeMd5(true);
    big->Send();
    // Both transfers run at the same time, so digests or files mixed up between them would show
    // below.
    ASSERT_TRUE(StepUntil([&] { return small->IsDone() && big->IsDone(); }));
    EXPECT_EQ(small->Md5Hex(), "900150983cd24fb0d6963f7d28e17f72");  // RFC 1321 test vector
    EXPECT_EQ(small->Sha256Hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");  // FIPS 180-2
    EXPECT_TRUE(big->Sha256Hex().empty()) << "only when asked";
    EXPECT_TRUE(big->Bytes().empty()) << "a streamed body is not also kept in memory";
    EXPECT_EQ(big->BytesReceived(), body.size());
    EXPECT_EQ(ReadFile(dir / "big"), body);
    // Checks the form only: an MD5 digest has 16 bytes, hence 32 hex digits.
    EXPECT_EQ(big->Md5Hex().size(), 32u);
}

TEST_F(HttpTest, DroppedStalledAndUnwritableTransfersFailWithoutAPartialFile) {
    server.Http().Get("/drop", [](const httplib::Request&, httplib::Response& res) {
        // The length announced is 100000 bytes, but after five chunks the offset is 50000 and the
        // provider gives up. The client has to notice that the body is short.
        res.set_content_provider(100000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset >= 50000) return false;  // the connection goes away mid-body
            std::string chunk(10000, 'x');
            sink.write(chunk.data(), chunk.size());
            return true;
        });
    });
    server.Http().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000, "application/octet-stream", [&](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0) {
                sink.write("abc", 3);
                return true;
            }
            // Waits up to 100 times 30 ms, about 3 s, which is longer than the 1 s of silence the
            // client allows. The flag ends the wait early.
            for (int i = 0; i < 100 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
            return false;
        });
    });
    server.Http().Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });

    auto drop = HttpRequest::Get(server.Url("/drop"));
    drop->SetDownloadFile((dir / "drop").string());
    drop->Send();
    auto stall = HttpRequest::Get(server.Url("/stall"));
    stall->SetTimeouts({.stallSeconds = 1});
    stall->SetDownloadFile((dir / "stall").string());
    stall->Send();
    auto unwritable = HttpRequest::Get(server.Url("/ok"));
    // The parent folder is never created, so the file cannot be opened although the server would
    // answer normally.
    unwritable->SetDownloadFile((dir / "no-such-folder" / "ok").string());
    unwritable->Send();
    ASSERT_TRUE(StepUntil([&] { return drop->IsDone() && stall->IsDone() && unwritable->IsDone(); }));
    release = true;
    EXPECT_TRUE(drop->IsNetworkError());
    EXPECT_TRUE(stall->IsNetworkError());
    EXPECT_TRUE(unwritable->IsNetworkError());
    EXPECT_TRUE(unwritable->Error().starts_with("cannot write ")) << unwritable->Error();
    EXPECT_FALSE(std::filesystem::exists(dir / "drop"));
    EXPECT_FALSE(std::filesystem::exists(dir / "stall"));
}

// Threads of this process named like the service's network thread.
size_t NetworkThreads() {
    // Linux lists each thread of the process as a folder here, and its comm file holds the
    // thread's name followed by a newline, which is why the comparison includes one.
    size_t n = 0;
    for (auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        if (ReadFile(task.path() / "comm") == "quon-net\n") ++n;
    return n;
}

// After a join returns, the joined thread leaves /proc/self/task a moment later (the kernel wakes
// the joiner before it reaps the thread; under an emulator the moment is long enough to see), so
// a count that must have fallen is read until it has, for at most a second.
size_t NetworkThreadsAfterJoin() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    size_t n = NetworkThreads();
    // Returns at the first zero, or with the last count once the second is over, so a thread that
    // really stays alive still fails the caller's check.
    for (; n > 0 && std::chrono::steady_clock::now() < until; n = NetworkThreads())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return n;
}

// A body of 1 MB of which 10 KB arrive, then nothing until the test lets go.
void ServeTrickle(httplib::Server& http, std::atomic<bool>& release) {
    // The handler keeps a reference to the flag after this function has returned, so the caller's
    // flag must outlive the server.
    http.Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1 << 20, "application/octet-stream", [&](size_t offset, size_t, httplib::DataSink& sink) {
            // At offset 0 there is no wait, so the first chunk leaves at once. Later calls wait up
            // to 400 times 5 ms, about 2 s, and then send another chunk unless the flag was set,
            // in which case the transfer is cut off.
            for (int i = 0; offset > 0 && i < 400 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (release) return false;
            std::string chunk(10000, 'x');
            sink.write(chunk.data(), chunk.size());
            return true;
        });
    });
}

TEST_F(HttpTest, AbortInFlightEndsAtOnceAndLeavesNoFile) {
    ServeTrickle(server.Http(), release);
    server.Http().Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    auto request = HttpRequest::Get(server.Url("/trickle"));
    request->SetDownloadFile((dir / "trickle").string());
    request->SetComputeMd5(true);
    request->Send();
    // Makes sure that the transfer is really in the middle of its body: one chunk is 10000 of
    // 1048576 bytes, about 1 percent. An abort before any byte came would not test the removal of
    // a partly written file.
    ASSERT_TRUE(StepUntil([&] { return request->BytesReceived() > 0 && request->Progress() > 0.0f; }));
    EXPECT_LT(request->Progress(), 1.0f);
    EXPECT_FALSE(request->IsDone());
    request->Abort();
    EXPECT_TRUE(request->IsDone()) << "an abort ends the request in the same call";
    EXPECT_EQ(request->Error(), "aborted");
    EXPECT_TRUE(request->IsNetworkError());
    EXPECT_TRUE(request->Md5Hex().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "trickle")) << "the network thread let go of the file before Abort returned";
    request.reset();
    release = true;
    EXPECT_EQ(Fetch(server.Url("/ok"))->Text(), "ok") << "the service goes on after an abort";
}

TEST_F(HttpTest, ResetAbortsTransfersAndJoinsTheNetworkThread) {
    ServeTrickle(server.Http(), release);
    // Starts from an engine without network threads, so the count taken after the sends belongs to
    // this test alone.
    Engine::Reset();
    EXPECT_EQ(NetworkThreadsAfterJoin(), 0u);
    auto kept = HttpRequest::Get(server.Url("/trickle"));
    kept->SetDownloadFile((dir / "kept").string());
    kept->Send();
    {
        // The handle goes at the closing brace while the transfer is still running, so Reset also
        // has to end a request that no caller can abort.
        auto dropped = HttpRequest::Get(server.Url("/trickle"));  // only the service holds it
        dropped->SetDownloadFile((dir / "dropped").string());
        dropped->Send();
    }
    EXPECT_EQ(NetworkThreads(), HttpService::kLanes) << "the engine's network threads, no more";
    ASSERT_TRUE(StepUntil([&] { return kept->BytesReceived() > 0; }));
    Engine::Reset();
    EXPECT_EQ(NetworkThreadsAfterJoin(), 0u) << "Reset joined the network threads";
    // The request outlives the engine that ran it, and must read as finished without another
    // frame.
    EXPECT_TRUE(kept->IsDone());
    EXPECT_EQ(kept->Error(), "aborted");
    EXPECT_FALSE(std::filesystem::exists(dir / "kept"));
    EXPECT_FALSE(std::filesystem::exists(dir / "dropped"));
}

TEST_F(HttpTest, PackagedContentUrlsReadTheArchive) {
    std::string apk = (dir / "app.apk").string();
    int err = 0;
    zip_t* z = zip_open(apk.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    static const char kData[] = "packaged lua";
    // Passes 12 bytes, without the terminating zero. With 0 as the last argument libzip does not
    // free the buffer, which has to stay valid until the archive is closed.
    zip_source_t* src = zip_source_buffer(z, kData, sizeof kData - 1, 0);
    zip_file_add(z, "assets/lua/main.lua", src, ZIP_FL_OVERWRITE);
    // libzip writes the archive to disk only on close, so the fetches must come after this.
    ASSERT_EQ(zip_close(z), 0);

    auto hit = Fetch("jar:file://" + apk + "!/assets/lua/main.lua");
    EXPECT_EQ(hit->Error(), "");
    EXPECT_EQ(hit->Text(), "packaged lua");
    auto toFile = HttpRequest::Get("jar:file://" + apk + "!/assets/lua/main.lua");
    toFile->SetDownloadFile((dir / "main.lua").string());
    toFile->Send();
    ASSERT_TRUE(StepUntil([&] { return toFile->IsDone(); }));
    EXPECT_EQ(ReadFile(dir / "main.lua"), "packaged lua");
    // A missing entry in a readable archive counts as an HTTP error, like a 404, while an archive
    // that cannot be opened counts as a network error.
    auto miss = Fetch("jar:file://" + apk + "!/assets/none.txt");
    EXPECT_TRUE(miss->IsHttpError());
    EXPECT_FALSE(miss->Error().empty());
    EXPECT_TRUE(Fetch("jar:file://" + (dir / "missing.apk").string() + "!/assets/x")->IsNetworkError());
}

TEST_F(HttpTest, AtomicWritesReplaceWholeFiles) {
    std::string path = (dir / "version.txt").string();
    ASSERT_TRUE(DurableFile::WriteAtomic(path, "1.0.0.1"));
    // The second write goes over an existing file, which is the case that matters: the new text
    // must replace the old, and the temporary file beside it must be gone.
    ASSERT_TRUE(DurableFile::WriteAtomic(path, "1.0.0.2"));
    EXPECT_EQ(ReadFile(path), "1.0.0.2");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::string error;
    EXPECT_FALSE(DurableFile::WriteAtomic((dir / "none" / "x").string(), "x", &error));
    EXPECT_FALSE(error.empty());
    // the unsynced form, made durable by one sync of the whole file system
    std::string list = (dir / "files.txt").string();
    ASSERT_TRUE(DurableFile::WriteReplacing(list, "a|1|1\n"));
    ASSERT_TRUE(DurableFile::WriteReplacing(list, "b|2|2\n"));
    EXPECT_EQ(ReadFile(list), "b|2|2\n");
    EXPECT_FALSE(std::filesystem::exists(list + ".tmp"));
    // The text of the earlier failure is still in the string and would satisfy the check below by
    // itself.
    error.clear();
    EXPECT_FALSE(DurableFile::WriteReplacing((dir / "none" / "x").string(), "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(DurableFile::SyncFileSystem(dir.string()));
}

}  // namespace
