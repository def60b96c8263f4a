// The update server of `quon serve` and `quon demo` (and of tests): a static file host on
// 127.0.0.1 in the layout `quon pack --server-tree` writes:
//   /quon/quon_yomira_gn2/update_control.txt   six lines: version twice, resource base twice,
//                                              app package address twice
//   /quon/quon_yomira_gn2/reviewV.txt          "1" for each app version under review
//   /quon/quon_yomira_gn2/res/VERSION/...      the resource set of DIR
// (with "patches.txt" and patches/ when the set has them). Range requests are answered (206 with
// Content-Range, 416 past the end), as a CDN does. Query strings are ignored. It serves a
// snapshot: DIR's version and files as they were when it started, held in memory, so a set
// repacked meanwhile never mixes into a running update.
// Bodies go out as they are stored (nothing is compressed per request); an access log line per
// request goes to a callback when asked.
#pragma once

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace QuonApp {

class UpdateServer {
public:
    struct Options {
        std::string dir;  // a resource set (files.txt, version.txt, ...)
        int port = 0;     // 0: any free port
        std::string appUrl{};
        std::vector<std::string> reviews{};
        // Receives one line per request, "METHOD PATH STATUS BYTES", on the server's thread,
        // once the answer has been sent; empty: no access log.
        std::function<void(const std::string&)> accessLog{};
    };

    explicit UpdateServer(Options options) : m_Options(std::move(options)) {
        // Headers and body go out in separate writes: without this, Nagle and delayed ACKs add
        // tens of milliseconds to every small file.
        m_Server.set_tcp_nodelay(true);
        // A file host keeps a connection for many requests (the library's default is five).
        m_Server.set_keep_alive_max_count(100000);
        // Address reuse only (a restart right after a stop), never port sharing: a second server
        // on a busy port must fail, not take half of the requests.
        m_Server.set_socket_options([](socket_t sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        if (!std::filesystem::is_regular_file(m_Options.dir + "/version.txt"))
            throw std::runtime_error("no version.txt in " + m_Options.dir);
        TakeSnapshot();
        // A line break after the version (an edited version.txt) must not break the control file.
        m_Version = Trimmed(m_Files.at("version.txt"));
        if (m_Options.port > 0) {
            if (m_Options.port > 65535) throw std::runtime_error("port " + std::to_string(m_Options.port) + " is out of range");
            if (!m_Server.bind_to_port("127.0.0.1", m_Options.port)) {
                if (errno == EADDRINUSE) throw std::runtime_error("port " + std::to_string(m_Options.port) + " is in use");
                throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(m_Options.port));
            }
            m_Port = m_Options.port;
        } else {
            m_Port = m_Server.bind_to_any_port("127.0.0.1");
            if (m_Port <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        const std::string root = "/quon/quon_yomira_gn2";
        m_Server.Get(root + "/update_control.txt", [this](const httplib::Request&, httplib::Response& res) {
            const std::string base = ResourceBase();
            res.set_content(m_Version + "\n" + m_Version + "\n" + base + "\n" + base + "\n" + m_Options.appUrl + "\n" +
                                m_Options.appUrl + "\n",
                            "text/plain");
        });
        for (const std::string& review : m_Options.reviews)
            m_Server.Get(root + "/review" + review + ".txt",
                         [](const httplib::Request&, httplib::Response& res) { res.set_content("1", "text/plain"); });
        const std::string prefix = ResourcePath() + "/";
        m_Server.Get(".*", [this, prefix](const httplib::Request& req, httplib::Response& res) {
            auto file = req.path.starts_with(prefix) ? m_Files.find(req.path.substr(prefix.size())) : m_Files.end();
            if (file == m_Files.end()) {
                res.status = 404;
                return;
            }
            ++m_FilesServed;
            res.set_content(file->second, "application/octet-stream");  // a type never compressed
        });
        if (m_Options.accessLog)
            m_Server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
                m_Options.accessLog(req.method + " " + req.path + " " + std::to_string(res.status) + " " +
                                    std::to_string(res.body.size()));
            });
    }
    ~UpdateServer() { Stop(); }
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // The update server base address (what `quon run --server` takes).
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_Port); }
    std::string ResourcePath() const { return "/quon/quon_yomira_gn2/res/" + m_Version; }
    std::string ResourceBase() const { return BaseUrl() + ResourcePath(); }
    const std::string& Version() const { return m_Version; }
    int Port() const { return m_Port; }
    long FilesServed() const { return m_FilesServed; }
    httplib::Server& Http() { return m_Server; }

    void Start() {
        m_Thread = std::thread([this] { m_Server.listen_after_bind(); });
        while (!m_Server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool Run() { return m_Server.listen_after_bind(); }
    void Stop() {
        m_Server.stop();
        if (m_Thread.joinable()) m_Thread.join();
    }

private:
    // Every file under DIR, by its path relative to DIR with "/" separators.
    void TakeSnapshot() {
        namespace fs = std::filesystem;
        for (const auto& entry : fs::recursive_directory_iterator(m_Options.dir)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            m_Files[fs::relative(entry.path(), m_Options.dir).generic_string()] = bytes.str();
        }
    }

    static std::string Trimmed(std::string s) {
        while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }

    Options m_Options;
    httplib::Server m_Server;
    std::thread m_Thread;
    std::map<std::string, std::string> m_Files;  // the snapshot
    std::string m_Version;
    int m_Port = 0;
    std::atomic<long> m_FilesServed{0};
};

}  // namespace QuonApp
