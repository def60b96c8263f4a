// An update server in a program of its own: `PROGRAM serve SET --port 0`, started as a child
// process (the host's build of quon, say, while the demo's client runs as aarch64 code under an
// emulator). Its base address comes from its first line, what it served from its access log.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QuonApp {

class ServerProcess {
public:
    // Throws std::runtime_error with the reason when the program does not start serving.
    ServerProcess(const std::string& program, const std::filesystem::path& set);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::string& BaseUrl() const { return m_BaseUrl; }
    // One "STATUS PATH" entry per request served so far.
    std::vector<std::string> Served();
    // Ends the server (SIGTERM) and waits for it; the access log is complete afterwards.
    void Stop();

private:
    void ReadLines();

    int m_Pid = -1;
    int m_Out = -1;
    std::string m_BaseUrl;
    std::thread m_Reader;
    std::mutex m_Mutex;
    std::vector<std::string> m_Served;
};

}  // namespace QuonApp
