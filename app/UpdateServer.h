// The update server of `quon serve` and `quon demo` (and of tests): a static file host on
// 127.0.0.1 in the layout `quon pack --server-tree` writes:
//   /quon/quon_yomira_gn2/update_control.txt   six lines: version twice, resource base twice,
//                                              app package address twice
//   /quon/quon_yomira_gn2/reviewV.txt          "1" for each app version under review
//   /quon/quon_yomira_gn2/res/VERSION/...      the resource set of DIR
// Query strings are ignored. Files are read from DIR on every request.
#pragma once

#include <httplib.h>

#include <atomic>
#include <fstream>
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
        std::string appUrl;
        std::vector<std::string> reviews;
    };

    explicit UpdateServer(Options options) : m_Options(std::move(options)) {
        // Headers and body go out in separate writes: without this, Nagle and delayed ACKs add
        // tens of milliseconds to every small file.
        m_Server.set_tcp_nodelay(true);
        // A file host keeps a connection for many requests (the library's default is five).
        m_Server.set_keep_alive_max_count(100000);
        std::ifstream in(m_Options.dir + "/version.txt", std::ios::binary);
        if (!in) throw std::runtime_error("no version.txt in " + m_Options.dir);
        std::ostringstream ss;
        ss << in.rdbuf();
        // A line break after the version (an edited version.txt) must not break the control file.
        m_Version = Trimmed(ss.str());
        if (m_Options.port > 0) {
            if (!m_Server.bind_to_port("127.0.0.1", m_Options.port))
                throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(m_Options.port));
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
        if (!m_Server.set_mount_point(ResourcePath(), m_Options.dir))
            throw std::runtime_error("cannot serve the folder " + m_Options.dir);
        m_Server.set_file_request_handler([this](const httplib::Request&, httplib::Response&) { ++m_FilesServed; });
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
    static std::string Trimmed(std::string s) {
        while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }

    Options m_Options;
    httplib::Server m_Server;
    std::thread m_Thread;
    std::string m_Version;
    int m_Port = 0;
    std::atomic<long> m_FilesServed{0};
};

}  // namespace QuonApp
