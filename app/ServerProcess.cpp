/*
 * Starts a serving program as a child process and learns everything about it from its standard
 * output, read through a pipe. The constructor reads lines itself until one carries the base
 * address, then hands the pipe to a thread that collects the access log under a mutex. Stopping
 * ends the child first, which ends the pipe and so the thread.
 */
#include "ServerProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace QuonApp {

namespace {

// "quon serve: update server at URL (resources ...)" -> URL, or "" for any other line.
std::string BaseUrlOf(const std::string& line) {
    const std::string marker = "update server at ";
    const size_t at = line.find(marker);
    if (at == std::string::npos) return "";
    const size_t start = at + marker.size();
    // Cuts at the space before "(resources"; with no space the count is huge and substr stops at
    // the end of the line.
    return line.substr(start, line.find(' ', start) - start);
}

// An access-log line "METHOD PATH STATUS BYTES" -> "STATUS PATH", or "" for any other line.
std::string ServedOf(const std::string& line) {
    std::istringstream in(line);
    std::string method, path, status;
    // The slash test drops other output: "quon serve: update ..." gives the path "serve:", while
    // "GET /a 200 5" becomes "200 /a".
    if (!(in >> method >> path >> status) || path.empty() || path[0] != '/') return "";
    return status + " " + path;
}

// Reads byte by byte so that nothing beyond the newline is taken from the next reader of the pipe.
// A last line without a newline still counts; false means the output ended with nothing left.
bool ReadLine(int fd, std::string& line) {
    line.clear();
    char c = 0;
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n') return true;
        line += c;
    }
    return !line.empty();
}

}  // namespace

ServerProcess::ServerProcess(const std::string& program, const std::filesystem::path& set) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("cannot make a pipe for the update server");
    std::vector<std::string> args = {program, "serve", set.string(), "--port", "0"};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const int spawned = posix_spawnp(&m_Pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    m_Out = pipeFds[0];
    // The spawn call returns its error number directly. A throwing constructor runs no destructor,
    // so the pipe is closed here.
    if (spawned != 0) {
        ::close(m_Out);
        throw std::runtime_error("cannot start " + program);
    }
    for (std::string line; m_BaseUrl.empty();) {
        if (!ReadLine(m_Out, line)) {
            Stop();
            throw std::runtime_error(program + " serve ended before it served");
        }
        m_BaseUrl = BaseUrlOf(line);
    }
    // Started last, so the pipe has one reader at a time and m_BaseUrl no longer changes.
    m_Reader = std::thread([this] { ReadLines(); });
}

ServerProcess::~ServerProcess() { Stop(); }

void ServerProcess::ReadLines() {
    for (std::string line; ReadLine(m_Out, line);) {
        std::string served = ServedOf(line);
        // Taken after the blocking read, so Served never waits for the child's next line.
        std::lock_guard lock(m_Mutex);
        if (!served.empty()) m_Served.push_back(served);
    }
}

std::vector<std::string> ServerProcess::Served() {
    std::lock_guard lock(m_Mutex);
    return m_Served;
}

void ServerProcess::Stop() {
    // The -1 left behind makes a second call harmless; kill with -1 would signal every process it
    // may.
    if (m_Pid > 0) {
        ::kill(m_Pid, SIGTERM);
        ::waitpid(m_Pid, nullptr, 0);
        m_Pid = -1;
    }
    // With the child gone the reader drains the remaining lines and meets the end of the pipe;
    // closing m_Out before this join could lose them.
    if (m_Reader.joinable()) m_Reader.join();
    if (m_Out >= 0) {
        ::close(m_Out);
        m_Out = -1;
    }
}

}  // namespace QuonApp
