// The demo's game server on 127.0.0.1: what the game's scripts talk to through the game-server
// client. A player logs in with a name, uploads a save (any text) and fetches it back, and asks
// the server time. The save lives in memory for the run.
//   POST /login   body "player=NAME&..."   -> "player=NAME;level=1", 400 without a name
//   POST /upload  header X-Player, body    -> "saved N bytes", 401 without a known player
//   GET  /data    header X-Player          -> the save, 404 before an upload
//   POST /time                             -> seconds since 1970, as decimal digits, of a clock
//                                             that starts at 2026-01-01 00:00 UTC with the
//                                             server (so demo logs compare from run to run)
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace QuonApp {

class DemoGameServer {
public:
    DemoGameServer() {
        m_Server.set_tcp_nodelay(true);
        m_Port = m_Server.bind_to_any_port("127.0.0.1");
        if (m_Port <= 0) throw std::runtime_error("cannot listen on 127.0.0.1 for the game server");
        m_Server.Post("/login", [this](const httplib::Request& req, httplib::Response& res) {
            httplib::Params form;
            httplib::detail::parse_query_text(req.body, form);
            auto name = form.find("player");
            if (name == form.end() || name->second.empty()) {
                res.status = 400;
                return;
            }
            std::lock_guard lock(m_Mutex);
            m_Players.insert(name->second);
            res.set_content("player=" + name->second + ";level=1", "text/plain");
        });
        m_Server.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_Mutex);
            const std::string player = req.get_header_value("X-Player");
            if (!m_Players.count(player)) {
                res.status = 401;
                return;
            }
            m_Saves[player] = req.body;
            res.set_content("saved " + std::to_string(req.body.size()) + " bytes", "text/plain");
        });
        m_Server.Get("/data", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_Mutex);
            auto save = m_Saves.find(req.get_header_value("X-Player"));
            if (save == m_Saves.end()) {
                res.status = 404;
                return;
            }
            res.set_content(save->second, "text/plain");
        });
        m_Server.Post("/time", [this](const httplib::Request&, httplib::Response& res) {
            const auto running = std::chrono::steady_clock::now() - m_Started;
            res.set_content(std::to_string(kClockStart + std::chrono::duration_cast<std::chrono::seconds>(running).count()),
                            "text/plain");
        });
        m_Thread = std::thread([this] { m_Server.listen_after_bind(); });
        while (!m_Server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~DemoGameServer() {
        m_Server.stop();
        if (m_Thread.joinable()) m_Thread.join();
    }
    DemoGameServer(const DemoGameServer&) = delete;
    DemoGameServer& operator=(const DemoGameServer&) = delete;

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_Port); }

private:
    static constexpr long long kClockStart = 1767225600;  // 2026-01-01 00:00:00 UTC
    const std::chrono::steady_clock::time_point m_Started = std::chrono::steady_clock::now();
    httplib::Server m_Server;
    std::thread m_Thread;
    int m_Port = 0;
    std::mutex m_Mutex;
    std::set<std::string> m_Players;
    std::map<std::string, std::string> m_Saves;
};

}  // namespace QuonApp
