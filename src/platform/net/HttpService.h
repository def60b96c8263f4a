// The engine service behind HttpRequest: a few network threads per engine, each owning a libcurl
// multi handle (and so a connection cache), run the transfers; the main thread hands requests
// over through a locked queue and picks up finished ones in the Background phase. Requests in
// flight are kept alive here until they finish; Engine::Reset() aborts them and joins the thread.
// In an unpaced run no frame runs ahead of the wall clock while a transfer is in flight.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/net/HttpRequest.h"

struct CURLMsg;

namespace Platform {

class HttpService : public EngineService {
public:
    explicit HttpService(Engine& engine);
    ~HttpService() override;
    static HttpService& Current();

    // Network threads of one engine.
    static constexpr size_t kLanes = 3;

    size_t InFlight() const { return m_Active.size() + m_Packaged.size(); }
    // Transfers on the wire now (not those waiting for a place in their queue): what a trace
    // counts as in flight.
    size_t TransfersRunning() const;
    // Transfers waiting on a network thread for a place in their queue.
    size_t TransfersWaiting() const;
    // For loops that run frames as fast as possible: sleeps until a transfer finishes or
    // maxWaitMs passed, so waiting on the network does not spin a core. No-op when idle.
    void WaitForActivity(int maxWaitMs);
    // Hands finished transfers to their requests; the Background phase calls it.
    void Poll();

private:
    // Unpaced runs: while a transfer is in flight, a frame waits until the wall clock has caught
    // up with the game clock (both counted from when the first of them started), or until none
    // is in flight any more.
    void HoldToWallClock();
    bool NothingInFlight() const;
    friend class HttpRequest;
    using TransferPtr = std::shared_ptr<HttpRequest::Transfer>;
    void Start(const HttpRequestPtr& request);
    void Abort(HttpRequest& request);
    void Deliver(HttpRequest& request);
    void ServePackaged(HttpRequest::Transfer& t);

    // One network thread with its own transfer engine and connection cache. Single requests all
    // go to the first lane (one connection cache); the transfers of a queue are dealt out to the
    // lanes in turn, so a bulk download's bodies (written and hashed as they arrive) are worked
    // on by several cores.
    struct Lane {
        void* multi = nullptr;  // CURLM*; curl_multi_wakeup is the one call from other threads
        std::vector<TransferPtr> running;
        std::atomic<size_t> inFlight{0};   // running.size(), for the main thread
        std::atomic<size_t> queued{0};     // waiting.size(), for the main thread
        std::vector<TransferPtr> waiting;  // queued behind a full queue, in the order sent
        std::unordered_map<const HttpRequestQueue*, int> queueRunning;
        std::vector<void*> freeHandles;    // CURL* of finished requests, for reuse
        // under the service's mutex
        std::vector<TransferPtr> toStart;
        std::vector<TransferPtr> toCancel;
        std::thread thread;
    };

    // A lane's network thread only (or the main thread once it is joined).
    void RunWorker(Lane& lane);
    bool Attach(Lane& lane, HttpRequest::Transfer& t, std::string& error);
    static bool ResumeFile(HttpRequest::Transfer& t);
    static bool ContinueOrRestart(HttpRequest::Transfer& t, long code);
    void Complete(HttpRequest::Transfer& t);
    void Publish(Lane& lane, HttpRequest::Transfer& t);
    // Starts a transfer now, or leaves it waiting for a free place in its queue.
    void StartOrWait(Lane& lane, TransferPtr t);
    void StartNow(Lane& lane, TransferPtr t);
    static size_t QueueLanes(const HttpRequestQueue& queue);
    static size_t DealLane(HttpRequestQueue& queue, const HttpRequest::Transfer& t);
    void HandleDone(Lane& lane, CURLMsg* msg);

    Engine& m_Engine;
    HookId m_Hook = 0;
    HookId m_PaceHook = 0;
    std::chrono::steady_clock::time_point m_InFlightSinceWall;
    double m_InFlightSinceGame = 0.0;
    // main thread
    std::vector<HttpRequestPtr> m_Active;
    std::vector<HttpRequestPtr> m_Packaged;
    std::map<std::string, void*> m_Archives;  // path -> zip_t*, opened on first use
    Lane m_Lanes[kLanes];
    static constexpr size_t kFreeHandleLimit = 8;
    // shared, under m_Mutex
    std::mutex m_Mutex;
    std::condition_variable m_Changed;  // a transfer finished or a cancel was carried out
    uint64_t m_Finished = 0;
    bool m_Stop = false;
};

}  // namespace Platform
