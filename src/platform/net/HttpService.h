// The engine service behind HttpRequest: one libcurl multi handle (and so one connection cache)
// per engine, advanced in the Background phase of every frame. Requests in flight are kept
// alive here until they finish; Engine::Reset() aborts them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/net/HttpRequest.h"

namespace Platform {

class HttpService : public EngineService {
public:
    explicit HttpService(Engine& engine);
    ~HttpService() override;
    static HttpService& Current();

    size_t InFlight() const { return m_Active.size() + m_Packaged.size(); }
    // For loops that run frames as fast as possible: sleeps until a socket has data or
    // maxWaitMs passed, so waiting on the network does not spin a core. No-op when idle.
    void WaitForActivity(int maxWaitMs);
    // Advances every transfer; the Background phase calls it.
    void Poll();

private:
    friend class HttpRequest;
    void Start(const HttpRequestPtr& request);
    void Abort(HttpRequest& request);
    void Finish(HttpRequest& request);
    void ServePackaged(HttpRequest& request);
    bool Attach(HttpRequest& request, std::string& error);

    Engine& m_Engine;
    void* m_Multi = nullptr;  // CURLM*
    HookId m_Hook = 0;
    std::vector<HttpRequestPtr> m_Active;
    std::vector<HttpRequestPtr> m_Packaged;
    std::map<std::string, void*> m_Archives;  // path -> zip_t*, opened on first use
    std::vector<void*> m_FreeHandles;          // CURL* of finished requests, for reuse
    static constexpr size_t kFreeHandleLimit = 8;
    bool m_TearingDown = false;
};

}  // namespace Platform
