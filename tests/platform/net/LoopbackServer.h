// An in-process HTTP server on 127.0.0.1 and a free port, for tests of the HTTP layer and the
// update flow. Routes are plain cpp-httplib handlers, so a test can inject any fault.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/loop/Engine.h"
#include "platform/net/HttpService.h"

namespace QuonTest {

class LoopbackServer {
public:
    LoopbackServer() {
        m_Server.set_tcp_nodelay(true);
        m_Port = m_Server.bind_to_any_port("127.0.0.1");
        m_Thread = std::thread([this] { m_Server.listen_after_bind(); });
        while (!m_Server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() { Stop(); }
    void Stop() {
        m_Server.stop();
        if (m_Thread.joinable()) m_Thread.join();
    }
    httplib::Server& Http() { return m_Server; }
    int Port() const { return m_Port; }
    std::string Url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }

private:
    httplib::Server m_Server;
    std::thread m_Thread;
    int m_Port = 0;
};

// Steps frames until done() or the wall-clock limit; the frame time is fixed.
inline bool StepUntil(const std::function<bool()>& done, double limitSeconds = 10.0) {
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(limitSeconds)) return false;
        Platform::Engine::Current().Step(1.0f / 60.0f);
        if (auto* http = Platform::Engine::Current().FindService<Platform::HttpService>()) http->WaitForActivity(2);
    }
    return true;
}

}  // namespace QuonTest
