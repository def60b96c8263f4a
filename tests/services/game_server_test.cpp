/*
 * Runs the server SDK from end to end: Lua chunks start requests, an HTTP server in the same
 * process answers them on other threads, and engine frames stepped by the test hand the results to
 * Lua functions that append lines to `got`. The tests compare that text with what the handlers
 * recorded in `seen`. A request needs InitSDK to have run first, and its result appears only while
 * frames are stepped. Replaced global new and delete let one test refuse large allocations on its
 * own thread.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/lua/LuaEnvironment.h"
#include "platform/lua/ScriptRef.h"
#include "platform/net/HttpService.h"
#include "platform/scene/Scene.h"
#include "platform/net/LoopbackServer.h"
#include "services/CTorvaneServerSDK.h"

// While set on a thread, allocations of a mebibyte or more made by that thread fail as they would
// under a memory limit; every other allocation goes through as usual.
namespace {
// Per thread, so the server and network threads can still build large answers while the thread
// stepping the frames is refused.
thread_local bool t_RefuseLargeAllocations = false;
}  // namespace

// Not inlined: a caller that saw both halves would take the pair for new and free.
[[gnu::noinline]] void* operator new(std::size_t n) {
    if (t_RefuseLargeAllocations && n >= (1u << 20)) throw std::bad_alloc();
    // malloc(0) may return null, which would look like a failed allocation, so a size of zero asks
    // for one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced new comes from malloc and has to go back through free. The default
// array forms forward to these functions, so they are covered too.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using Framework::CTorvaneServerSDK;
using namespace Platform;
using QuonTest::LoopbackServer;
using QuonTest::StepUntil;

namespace {

// Scripts: `owner` receives the registered results, `got` collects what every callback saw.
constexpr const char* kScript = R"(
got = {}
owner = { name = 'owner' }
function onResult(t, text) got[#got + 1] = t.name .. ':' .. text end
function onOther(t, text) got[#got + 1] = 'other:' .. text end
function onTime(text) got[#got + 1] = 'time:' .. text end
function onTime2(text) got[#got + 1] = 'time2:' .. text end
function joined() return table.concat(got, '\n') end
)";

// A copy of what a handler received, kept because the request itself does not outlive the handler.
struct SeenRequest {
    std::string path, body;
    httplib::Headers headers;
};

// Gives each test a Lua environment with the recording callbacks and a server with fixed routes.
// Handlers run on server threads, so what they share with the test is either locked or atomic.
class GameServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = LuaEnvironment::Create();
        ASSERT_TRUE(env->RunChunk(kScript, "game"));
        // Called on server threads, hence the lock around the append.
        auto record = [this](const httplib::Request& req) {
            std::lock_guard lock(mutex);
            seen.push_back({req.path, req.body, req.headers});
        };
        // The handlers copy `record`, a local that is gone once SetUp returns, and the object it
        // points to is the fixture.
        server.Http().Post("/login", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("token-from-server|id=7", "text/plain");
        });
        // The body sent along with status 500 must not turn up in the script's failure text.
        server.Http().Post("/error", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 500;
            res.set_content("server detail", "text/plain");
        });
        // Success without a body, to tell an empty answer from a failure.
        server.Http().Post("/empty", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 200;
        });
        server.Http().Get("/data", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("level=3|coins=20|", "text/plain");
        });
        server.Http().Post("/time", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content("time for " + req.body, "text/plain");
        });
        // Answers once the test lets it go (or after 10 s).
        server.Http().Post("/held", [=, this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res.set_content("late answer", "text/plain");
        });
    }
    void TearDown() override {
        // Lets a handler still waiting in /held or streaming /endless finish, so that it does not
        // hold up the server's shutdown.
        release = true;
        env.reset();
        Engine::Reset();  // before the server goes: it closes the kept-alive connections
    }

    // A script error is recorded without ending the test, and callers that depend on the chunk can
    // look at the return value.
    bool Run(const std::string& chunk) {
        LuaResult r = env->RunChunk(chunk, "test");
        EXPECT_TRUE(r) << r.Describe();
        return static_cast<bool>(r);
    }
    // Reads the collected lines through the script's own `joined`. If that call fails the result
    // is "?", which matches none of the expected texts.
    std::string Got() {
        auto r = ScriptTable::Globals(*env).Function("joined").CallFor<std::string>();
        return r.value.value_or("?");
    }
    // Lines are joined by newlines, so two results hold one newline and count as 1 + 1 = 2; the
    // empty text is handled apart because it would count as 1. Result texts must not contain
    // newlines themselves.
    size_t GotCount() {
        std::string g = Got();
        return g.empty() ? 0 : static_cast<size_t>(std::count(g.begin(), g.end(), '\n') + 1);
    }
    // Steps frames until at least this many results are in. It says nothing about extra ones, so
    // tests that care step a few more frames and compare the whole text.
    bool WaitFor(size_t results) { return StepUntil([&] { return GotCount() >= results; }); }
    // Returns a copy made under the lock, so the test can go through it while handlers keep
    // appending.
    std::vector<SeenRequest> Seen() {
        std::lock_guard lock(mutex);
        return seen;
    }
    std::string Url(const std::string& path) { return server.Url(path); }

    LuaEnvironmentPtr env;
    // Guards `seen`. Both are declared before the server, so they are destroyed after it.
    std::mutex mutex;
    std::vector<SeenRequest> seen;
    std::atomic<bool> release{false};  // declared before the server: outlives its handlers
    LoopbackServer server;
};

TEST_F(GameServerTest, ResultTextsOfEachOperation) {
    Run("CTorvaneServerSDK.InitSDK(owner, onResult)");
    struct Case {
        std::string call, expected;
    };
    // The expected text is the receiver's name from onResult, then the outcome and the answer,
    // where bars pass through unchanged. Failures end right after the bar whatever the cause: an
    // error status, a missing page, a refused connection or an unsupported scheme.
    const std::vector<Case> cases = {
        {"CTorvaneServerSDK.Login('" + Url("/login") + "', {}, 'user=a')", "owner:LoginSuccess|token-from-server|id=7"},
        {"CTorvaneServerSDK.Login('" + Url("/error") + "', {}, 'user=a')", "owner:LoginFail|"},
        {"CTorvaneServerSDK.UploadGameData('" + Url("/empty") + "', {}, '{}')", "owner:UploadDataSuccess|"},
        {"CTorvaneServerSDK.UploadGameData('" + Url("/error") + "', {}, '{}')", "owner:UploadDataFail|"},
        {"CTorvaneServerSDK.RequestGameData('" + Url("/data") + "', {})", "owner:GameDataSuccess|level=3|coins=20|"},
        {"CTorvaneServerSDK.RequestGameData('" + Url("/missing") + "', {})", "owner:GameDataFail|"},
        // Nothing listens on the port of a stopped server.
        {"CTorvaneServerSDK.Login('http://127.0.0.1:1/login', {}, '')", "owner:LoginFail|"},
        {"CTorvaneServerSDK.RequestGameData('ftp://127.0.0.1/x', {})", "owner:GameDataFail|"},
    };
    for (const Case& c : cases) {
        // The callbacks look `got` up by name when they run, so a new table is enough to start
        // from nothing.
        ASSERT_TRUE(env->RunChunk("got = {}", "reset"));
        Run(c.call);
        EXPECT_EQ(Got(), "") << "results arrive in a later frame: " << c.call;
        ASSERT_TRUE(WaitFor(1)) << c.call;
        // A second call for the same request would arrive in these frames and spoil the
        // comparison.
        Engine::Current().StepFrames(3, 1.0f / 60);
        EXPECT_EQ(Got(), c.expected) << c.call;
    }
}

TEST_F(GameServerTest, RequestsCarryTheScriptsHeadersAndBodyAndNothingOfTheirOwn) {
    LogCapture log;
    Run("CTorvaneServerSDK.InitSDK(owner, onResult)"
        "CTorvaneServerSDK.Login('" + Url("/login") + "?session=q-secret', {['X-Token'] = 'h-secret', ['X-Num'] = 5},"
        "  'password=b-secret&名前=玩家')");
    ASSERT_TRUE(WaitFor(1));
    auto s = Seen();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].body, "password=b-secret&名前=玩家");
    // An absent header gives a marker of its own, so it cannot be mistaken for one sent with an
    // empty value.
    auto header = [&](const char* name) {
        auto it = s[0].headers.find(name);
        return it == s[0].headers.end() ? std::string("<none>") : it->second;
    };
    EXPECT_EQ(header("X-Token"), "h-secret");
    // A number in the header table is sent as its text.
    EXPECT_EQ(header("X-Num"), "5");
    EXPECT_EQ(header("Content-Type"), "<none>");
    EXPECT_EQ(header("Expect"), "<none>");
    EXPECT_EQ(header("Accept-Encoding"), "<none>");
    EXPECT_EQ(Got(), "owner:LoginSuccess|token-from-server|id=7");

    // Neither the URL's query, a header value, the body nor the answer is ever logged.
    Run("CTorvaneServerSDK.UploadGameData('" + Url("/error") + "?session=q-secret', {['X-Token'] = 'h-secret'}, 'b-secret')"
        "CUtility.GetServerTime('" + Url("/time") + "?session=q-secret', 'b-secret', {['X-Token'] = 'h-secret'}, onTime)");
    // `got` was not reset, so the login's line counts too: 1 + 2 = 3.
    ASSERT_TRUE(WaitFor(3));
    // The capture was opened before the first request and is searched at every level. The marked
    // query, header and body values all contain "secret", so one word finds any of them.
    for (const std::string& line : log.Messages())
        for (const char* secret : {"secret", "token-from-server"}) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(GameServerTest, ARedirectToAnotherOriginGetsNeitherTheCredentialsNorTheBody) {
    // The other origin: the same host on another port.
    LoopbackServer other;
    std::vector<SeenRequest> otherSeen;
    // Runs on the other server's threads and shares the fixture's mutex.
    auto recordOther = [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            otherSeen.push_back({req.path, req.body, req.headers});
        }
        res.set_content("other answer", "text/plain");
    };
    // Both methods are accepted because a client may turn a redirected POST into a GET; a redirect
    // followed either way would be recorded.
    other.Http().Get("/landing", recordOther);
    other.Http().Post("/landing", recordOther);
    for (int status : {301, 302, 303, 307, 308}) {
        const std::string code = std::to_string(status);
        // The status is copied, since the loop variable changes and is gone before a request
        // arrives.
        auto away = [&, status](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex);
                seen.push_back({req.path, req.body, req.headers});
            }
            res.set_redirect(other.Url("/landing"), status);
        };
        server.Http().Post("/away" + code, away);
        server.Http().Get("/away" + code, away);
    }
    // Redirects to the same host and port. It does not record the request, which matters for the
    // count at the end of this test.
    server.Http().Get("/here", [this](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(Url("/data"), 302);
    });
    Run("CTorvaneServerSDK.InitSDK(owner, onResult)");
    // Two credential headers and one ordinary header, which shows that only the credentials are
    // held back.
    const std::string creds = "{Authorization = 'Bearer a-secret', Cookie = 'sid=c-secret', ['X-Game'] = 'g'}";
    for (int status : {301, 302, 303, 307, 308}) {
        const std::string code = std::to_string(status);
        SCOPED_TRACE(code);
        ASSERT_TRUE(env->RunChunk("got = {}", "reset"));
        otherSeen.clear();
        // A POST is not followed to another origin: its body and credentials stay where they were sent.
        Run("CTorvaneServerSDK.Login('" + Url("/away" + code) + "', " + creds + ", 'password=b-secret')");
        ASSERT_TRUE(WaitFor(1));
        // The unfollowed redirect counts as a failed login, not as a success with an empty answer.
        EXPECT_EQ(Got(), "owner:LoginFail|");
        EXPECT_TRUE(otherSeen.empty());
        // A GET is followed without the credentials.
        ASSERT_TRUE(env->RunChunk("got = {}", "reset"));
        Run("CTorvaneServerSDK.RequestGameData('" + Url("/away" + code) + "', " + creds + ")");
        ASSERT_TRUE(WaitFor(1));
        EXPECT_EQ(Got(), "owner:GameDataSuccess|other answer");
        ASSERT_EQ(otherSeen.size(), 1u);
        EXPECT_EQ(otherSeen[0].headers.count("Authorization"), 0u);
        EXPECT_EQ(otherSeen[0].headers.count("Cookie"), 0u);
        // Headers that carry no credentials still travel to the new origin.
        EXPECT_EQ(otherSeen[0].headers.find("X-Game")->second, "g");
    }
    // The first server did get them, and keeps getting them on a redirect within its own origin.
    size_t before = Seen().size();
    ASSERT_TRUE(env->RunChunk("got = {}", "reset"));
    Run("CTorvaneServerSDK.RequestGameData('" + Url("/here") + "', " + creds + ")");
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(Got(), "owner:GameDataSuccess|level=3|coins=20|");
    auto s = Seen();
    // /here records nothing, so the single new entry is the redirected request to /data.
    ASSERT_EQ(s.size(), before + 1);
    EXPECT_EQ(s.back().path, "/data");
    EXPECT_EQ(s.back().headers.find("Authorization")->second, "Bearer a-secret");
    EXPECT_EQ(s.back().headers.find("Cookie")->second, "sid=c-secret");
    // The oldest entry is the POST to /away301, so the body did reach the server it was meant for.
    EXPECT_EQ(s.front().body, "password=b-secret");
}

// Compresses the text into one complete gzip stream. The checks are EXPECT because ASSERT can only
// return from a void function.
std::string Gzip(const std::string& plain) {
    z_stream z{};
    // A window of 15 bits plus 16 asks zlib for the gzip wrapper instead of its own format.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // Room for the worst case up front, so a single deflate call can finish the stream; the unused
    // tail is cut off below.
    std::string out(deflateBound(&z, plain.size()) + 64, '\0');
    // zlib's input pointer is not const by default, but deflate only reads through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST_F(GameServerTest, AnAnswerPastTheCapFailsWithTheFailureText) {
    // An answer of exactly ?n= bytes, for every kind of request.
    auto sized = [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string(std::stoul(req.get_param_value("n")), 'a'), "text/plain");
    };
    server.Http().Post("/sized", sized);
    server.Http().Get("/sized", sized);
    Run("CTorvaneServerSDK.InitSDK(owner, onResult)");
    // A small cap makes the edge exact: 1000 bytes still pass and 1001 fail.
    CTorvaneServerSDK::SetMaxAnswerBytes(1000);
    const std::string a1000(1000, 'a');
    struct Case {
        std::string call, expected;
    };
    // A failure never hands over the part received before the cap was hit. For the server time it
    // is the bare empty text, as that result has no outcome word.
    const std::vector<Case> cases = {
        {"CTorvaneServerSDK.Login('" + Url("/sized?n=1000") + "', {}, '')", "owner:LoginSuccess|" + a1000},
        {"CTorvaneServerSDK.Login('" + Url("/sized?n=1001") + "', {}, '')", "owner:LoginFail|"},
        {"CTorvaneServerSDK.UploadGameData('" + Url("/sized?n=1001") + "', {}, '')", "owner:UploadDataFail|"},
        {"CTorvaneServerSDK.RequestGameData('" + Url("/sized?n=1000") + "', {})", "owner:GameDataSuccess|" + a1000},
        {"CTorvaneServerSDK.RequestGameData('" + Url("/sized?n=1001") + "', {})", "owner:GameDataFail|"},
        {"CTorvaneServerSDK.GetServerTime('" + Url("/sized?n=1001") + "', '', {}, onTime)", "time:"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(env->RunChunk("got = {}", "reset"));
        Run(c.call);
        ASSERT_TRUE(WaitFor(1)) << c.call;
        Engine::Current().StepFrames(3, 1.0f / 60);
        EXPECT_EQ(Got(), c.expected) << c.call;
    }

    // The cap counts what a compressed answer inflates to, and is 16 MiB until set: an endless
    // answer and a small gzip stream of 17 MiB both fail early, long before the time-out.
    Engine::Reset();
    // The new environment starts with empty globals, so the recording script has to be loaded
    // again, and InitSDK called again further down.
    env = LuaEnvironment::Create();
    ASSERT_TRUE(env->RunChunk(kScript, "game"));
    server.Http().Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, 'e');
            // Returning false ends the stream, either when the test is over or when the client has
            // closed the connection and the write fails.
            return !release && sink.write(chunk.data(), chunk.size());
        });
    });
    // 17 MiB is 17,825,792 bytes, above the cap of 16,777,216, but repeated characters shrink it
    // far below the cap on the wire. Only counting the inflated bytes can catch it.
    const std::string bomb = Gzip(std::string(17u << 20, '0'));
    const std::string small = Gzip("small answer");
    server.Http().Get("/gzip", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(req.has_param("bomb") ? bomb : small, "text/plain");
    });
    Run("CTorvaneServerSDK.InitSDK(owner, onResult)");
    EXPECT_EQ(CTorvaneServerSDK::MaxAnswerBytes(), 16u << 20);
    const auto start = std::chrono::steady_clock::now();
    Run("CTorvaneServerSDK.RequestGameData('" + Url("/endless") + "', {})"
        "CTorvaneServerSDK.RequestGameData('" + Url("/gzip?bomb=1") + "', {['Accept-Encoding'] = 'gzip'})");
    ASSERT_TRUE(WaitFor(2));
    // Shows that the cap ended both transfers, since /endless never finishes by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    EXPECT_EQ(Got(), "owner:GameDataFail|\nowner:GameDataFail|");
    // An Accept-Encoding of the script's own is sent as it is, and what it offers is decoded.
    ASSERT_TRUE(env->RunChunk("got = {}", "reset"));
    // Forgets earlier requests so that the one below is entry 0.
    seen.clear();
    server.Http().Get("/gzip-seen", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            seen.push_back({req.path, req.body, req.headers});
        }
        res.set_header("Content-Encoding", "gzip");
        res.set_content(small, "text/plain");
    });
    Run("CTorvaneServerSDK.RequestGameData('" + Url("/gzip-seen") + "', {['Accept-Encoding'] = 'gzip'})");
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(Got(), "owner:GameDataSuccess|small answer");
    ASSERT_EQ(Seen().size(), 1u);
    // The script's header goes out once, without a second one added beside it.
    EXPECT_EQ(Seen()[0].headers.count("Accept-Encoding"), 1u);
    EXPECT_EQ(Seen()[0].headers.find("Accept-Encoding")->second, "gzip");
}

TEST_F(GameServerTest, EveryRequestCallsItsScriptOnceAlsoWithoutMemoryForTheAnswer) {
    // 2 MiB lies between the 1 MiB from which allocations are refused and the 16 MiB cap, so the
    // transfer itself succeeds and only handing the text over fails.
    const std::string big(2u << 20, 'b');
    auto answer = [&](const httplib::Request&, httplib::Response& res) { res.set_content(big, "text/plain"); };
    server.Http().Post("/big", answer);
    server.Http().Get("/big", answer);
    Run("CTorvaneServerSDK.InitSDK(owner, onResult)"
        "CTorvaneServerSDK.Login('" + Url("/big") + "', {}, '')"
        "CTorvaneServerSDK.UploadGameData('" + Url("/big") + "', {}, '')"
        "CTorvaneServerSDK.RequestGameData('" + Url("/big") + "', {})"
        "CTorvaneServerSDK.GetServerTime('" + Url("/big") + "', '', {}, onTime)");
    // The answers arrive on the network threads; the frames that hand them over have no memory
    // for a text of that size.
    t_RefuseLargeAllocations = true;
    // Kept in a variable because a failed ASSERT returns at once and would leave the refusal
    // switched on for whatever runs next.
    const bool all = WaitFor(4);
    Engine::Current().StepFrames(3, 1.0f / 60);
    t_RefuseLargeAllocations = false;
    ASSERT_TRUE(all) << Got();
    std::vector<std::string> lines;
    std::istringstream in(Got());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The four requests finish in no fixed order, so the lines are sorted before comparing.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"owner:GameDataFail|", "owner:LoginFail|", "owner:UploadDataFail|", "time:"}));
}

TEST_F(GameServerTest, AHeaderThatCouldAddHeadersFailsTheRequestBeforeAnythingIsSent) {
    Run("CTorvaneServerSDK.InitSDK(owner, onResult)");
    // The doubled backslashes reach Lua as escapes, so the strings there hold real line breaks and
    // a real zero byte. The rest are an empty name and names with a colon, which would move the
    // boundary between name and value.
    const std::vector<std::string> headers = {
        "{['X-A'] = 'v\\r\\nX-Evil: 1'}", "{['X-A'] = 'v\\nX-Evil: 1'}", "{['X-A\\r\\nX-Evil'] = '1'}",
        "{['X-A'] = 'v\\0w'}",           "{[''] = 'v'}",                "{['X-A: 1\\r\\nX-B'] = 'v'}",
        "{['X:A'] = 'v'}",
    };
    for (const std::string& h : headers) {
        ASSERT_TRUE(env->RunChunk("got = {}", "reset"));
        Run("CTorvaneServerSDK.Login('" + Url("/login") + "', " + h + ", 'x')"
            "CTorvaneServerSDK.RequestGameData('" + Url("/data") + "', " + h + ")"
            "CTorvaneServerSDK.GetServerTime('" + Url("/time") + "', 'x', " + h + ", onTime)");
        // Even a request refused on the spot does not call back from inside the script's own call.
        EXPECT_EQ(Got(), "") << h;
        Engine::Current().Step(1.0f / 60);
        // One frame delivers the three failures, in the order the calls were made.
        EXPECT_EQ(Got(), "owner:LoginFail|\nowner:GameDataFail|\ntime:") << h;
    }
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(HttpService::Current().InFlight(), 0u);
}

TEST_F(GameServerTest, BadArgumentsAndARequestBeforeInitSDKRaiseToTheScriptAndSendNothing) {
    struct Case {
        std::string call, error;
    };
    // No InitSDK has run in this test yet, so valid arguments fail for that reason alone.
    const std::vector<Case> cases = {
        {"CTorvaneServerSDK.Login('" + Url("/login") + "', {}, 'x')", "InitSDK must be called before any request"},
        {"CTorvaneServerSDK.RequestGameData('" + Url("/data") + "', {})", "InitSDK must be called before any request"},
        {"CUtility.GetServerTime('" + Url("/time") + "', '', {}, onTime)", "InitSDK must be called before any request"},
    };
    for (const Case& c : cases) {
        // Uses RunChunk directly, because Run would record the expected error as a failure.
        LuaResult r = env->RunChunk(c.call, "call");
        ASSERT_FALSE(r) << c.call;
        EXPECT_NE(r.message.find(c.error), std::string::npos) << r.message;
    }
    Run("CTorvaneServerSDK.InitSDK(owner, onResult)");
    // InitSDK has run by now, so these errors can only come from the arguments. Some texts stop
    // before the closing bracket because they are searched for as a part of the message.
    const std::vector<Case> bad = {
        {"CTorvaneServerSDK.Login('" + Url("/login") + "', nil, 'x')", "bad argument #2 to 'Login' (table expected, got nil)"},
        {"CTorvaneServerSDK.UploadGameData('" + Url("/login") + "', {}, nil)", "bad argument #3 to 'UploadGameData' (string expected"},
        {"CTorvaneServerSDK.Login('" + Url("/login") + "', {[1] = 'x'}, 'x')", "bad argument #2 to 'Login' (table of strings expected"},
    };
    for (const Case& c : bad) {
        LuaResult r = env->RunChunk(c.call, "call");
        ASSERT_FALSE(r) << c.call;
        EXPECT_NE(r.message.find(c.error), std::string::npos) << r.message;
    }
    // Gives a request or a result that slipped through time to show up before the checks.
    Engine::Current().StepFrames(5, 1.0f / 60);
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(Got(), "");
}

TEST_F(GameServerTest, ASecondInitSDKKeepsOneCarrierAndRedirectsARunningRequest) {
    Run("CTorvaneServerSDK.InitSDK(owner, onResult)"
        "CTorvaneServerSDK.Login('" + Url("/held") + "', {}, 'x')");
    // Waits until the server has the request, so the second InitSDK is certain to meet it in
    // flight.
    ASSERT_TRUE(StepUntil([&] { return !Seen().empty(); }));
    Run("other = { name = 'second' } CTorvaneServerSDK.InitSDK(other, onOther)");
    release = true;
    ASSERT_TRUE(WaitFor(1));
    // The receiver is looked up when the answer arrives, not when the request was made. The
    // "other:" prefix comes from onOther, so the function has changed as well.
    EXPECT_EQ(Got(), "other:LoginSuccess|late answer");
    int carriers = 0;
    // Adds 1 for each root object of that name; a second InitSDK that made its own carrier would
    // give 2.
    for (const auto& root : Scene::Current().Roots()) carriers += root->Name() == "CTorvaneServerSDK";
    EXPECT_EQ(carriers, 1);
    ASSERT_TRUE(CTorvaneServerSDK::m_Go);
    EXPECT_TRUE(CTorvaneServerSDK::m_Go->IsKeptAcrossSceneLoads());
    // The static component and the static object must be the same pair after the second call.
    EXPECT_EQ(CTorvaneServerSDK::m_This->ObjectHandle(), CTorvaneServerSDK::m_Go);
}

TEST_F(GameServerTest, ServerTimeGoesToItsOwnFunctionForEachCall) {
    // Three ways in: the SDK's static function, CUtility and the method of the component on the
    // carrier object. The last one asks for /error.
    Run("CTorvaneServerSDK.InitSDK(owner, onResult)"
        "CTorvaneServerSDK.GetServerTime('" + Url("/time") + "', 'a', {}, onTime)"
        "CUtility.GetServerTime('" + Url("/time") + "', 'b', {}, onTime2)"
        "SceneObject.Find('CTorvaneServerSDK'):FindComponent('CTorvaneServerSDK'):WWWGetServerTime('" + Url("/error") + "', 'c', {}, onTime)");
    ASSERT_TRUE(WaitFor(3));
    // Results come in completion order.
    std::vector<std::string> lines;
    std::istringstream in(Got());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The order is by character code: "time2:" comes first because '2' sorts before ':', and
    // "time:" comes before the longer "time:time for a".
    std::sort(lines.begin(), lines.end());
    // An error status gives the empty text; the registered receiver gets no server time.
    EXPECT_EQ(lines, (std::vector<std::string>{"time2:time for b", "time:", "time:time for a"}));
}

TEST_F(GameServerTest, AServerTimeFlatForMoreThanTwoGameSecondsReportsEmptyOnceAndIsAborted) {
    // Game time is what counts, from the call: whole quarter seconds, so 2.0 is exactly "not
    // more than 2".
    const double start = Time::GameTime();
    // The held route sends nothing until released, so the transfer makes no progress at all.
    Run("CTorvaneServerSDK.InitSDK(owner, onResult)"
        "CUtility.GetServerTime('" + Url("/held") + "', 'x', {}, onTime)");
    while (Time::GameTime() - start < 2.0 - 1e-9) Engine::Current().Step(0.25f);
    // Eight steps of 0.25 s make exactly 2.0 s. The 1e-9 in the loop's condition keeps a rounding
    // error from adding a ninth step, which would already be over the limit.
    EXPECT_EQ(Got(), "") << "flat for 2 s is not yet a stall";
    EXPECT_EQ(HttpService::Current().InFlight(), 1u);
    // The ninth step brings 2.25 s, the first value above 2.
    Engine::Current().Step(0.25f);
    EXPECT_EQ(Got(), "time:");
    EXPECT_EQ(HttpService::Current().InFlight(), 0u) << "the given-up request is aborted";
    release = true;
    // The server answers now, and 20 steps give it 5 more game seconds; a late answer must not
    // call the function again.
    Engine::Current().StepFrames(20, 0.25f);
    EXPECT_EQ(Got(), "time:");
}

TEST_F(GameServerTest, ASlowButSteadilyProgressingServerTimeIsNeverCutOff) {
    // Five bytes, one every 0.6 s of wall time, of a known length: 3 s in all.
    server.Http().Post("/trickle", [](const httplib::Request&, httplib::Response& res) {
        // The provider is called again from each new offset until five bytes are out. At offset 2,
        // "12345" + 2 points at "345" and one byte of it, the '3', is written.
        res.set_content_provider(5, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
            // The pause before each byte is 0.6 s, below the 2 s limit for a flat transfer, while
            // the 3 s in total are above it.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            sink.write("12345" + offset, 1);
            return true;
        });
    });
    Run("CTorvaneServerSDK.InitSDK(owner, onResult)"
        "CUtility.GetServerTime('" + Url("/trickle") + "', '', {}, onTime)");
    // Frames paced to the wall clock, as the app runs while a transfer is in flight.
    auto last = std::chrono::steady_clock::now();
    // Ends the loop if no result comes, so the test fails instead of hanging.
    const auto deadline = last + std::chrono::seconds(10);
    while (GotCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto now = std::chrono::steady_clock::now();
        // Each step is as long as the wall time since the last one, so game time keeps pace with
        // the server's real pauses. Fixed steps run at full speed would use up the 2 s limit
        // before the first byte.
        Engine::Current().Step(std::chrono::duration<float>(now - last).count());
        last = now;
    }
    // Shows that the transfer really ran past the 2 s limit; a quicker answer would prove nothing.
    EXPECT_GT(Time::GameTime(), 2.5);
    EXPECT_EQ(Got(), "time:12345");
}

}  // namespace
