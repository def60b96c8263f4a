// nginx as a static file host on 127.0.0.1 and a free port, for the tests and benches that want
// a real web server in front of an update tree. Its configuration, logs and temp files live in a
// folder of its own; Start returns once it answers.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace QuonTest {

// A port nothing listens on right now (the kernel's pick for a socket bound to port 0).
inline int FreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

struct NginxOptions {
    int workers = 1;
    // An access log of "$request_uri $status $bytes_sent" lines (AccessLog()); off otherwise.
    bool accessLog = false;
    std::string extraHttp;  // more lines for the http block (rate limits)
};

class LoopbackNginx {
public:
    static constexpr const char* kProgram = "/usr/sbin/nginx";
    static bool Installed() { return std::filesystem::exists(kProgram); }

    // The port is chosen here, so that what is served can name the server's address first.
    LoopbackNginx() : m_Port(FreeLoopbackPort()) {}
    ~LoopbackNginx() { Stop(); }
    LoopbackNginx(const LoopbackNginx&) = delete;
    LoopbackNginx& operator=(const LoopbackNginx&) = delete;

    // Serves root; prefix receives the configuration, the logs and the temp files. False when
    // nginx cannot be started or does not answer within three seconds (ErrorLog() says why).
    bool Start(const std::filesystem::path& root, const std::filesystem::path& prefix, const NginxOptions& options = {}) {
        Stop();
        m_Prefix = prefix;
        std::filesystem::create_directories(prefix / "tmp");
        std::filesystem::create_directories(prefix / "logs");  // nginx opens its default log before the configuration
        const std::string tmp = (prefix / "tmp").string();
        const std::string access = options.accessLog ? "  log_format sent '$request_uri $status $bytes_sent';\n  access_log " +
                                                           AccessLog().string() + " sent;\n"
                                                     : "  access_log off;\n";
        std::ofstream(prefix / "nginx.conf")
            << "daemon off;\nworker_processes " << options.workers << ";\nerror_log " << (prefix / "error.log").string()
            << ";\npid " << (prefix / "nginx.pid").string() << ";\nevents { worker_connections 64; }\nhttp {\n"
            << access << "  client_body_temp_path " << tmp << ";\n  proxy_temp_path " << tmp
            << ";\n  fastcgi_temp_path " << tmp << ";\n  uwsgi_temp_path " << tmp << ";\n  scgi_temp_path " << tmp
            << ";\n  sendfile on;\n"
            << options.extraHttp << "  server {\n    listen 127.0.0.1:" << m_Port << ";\n    root " << root.string()
            << ";\n  }\n}\n";
        std::vector<std::string> args = {kProgram, "-p", prefix.string(), "-c", (prefix / "nginx.conf").string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_Pid, kProgram, nullptr, nullptr, argv.data(), environ) != 0) {
            m_Pid = 0;
            return false;
        }
        for (int i = 0; i < 300; ++i) {
            httplib::Client client("127.0.0.1", m_Port);
            if (client.Get("/")) return true;  // any answer: it listens
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void Stop() {
        if (m_Pid <= 0) return;
        ::kill(m_Pid, SIGTERM);
        int status = 0;
        ::waitpid(m_Pid, &status, 0);
        m_Pid = 0;
    }

    bool Running() const { return m_Pid > 0; }
    int Port() const { return m_Port; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_Port); }
    std::filesystem::path AccessLog() const { return m_Prefix / "access.log"; }
    std::string ErrorLog() const {
        std::ifstream in(m_Prefix / "error.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    pid_t m_Pid = 0;
    int m_Port;
    std::filesystem::path m_Prefix;
};

}  // namespace QuonTest
