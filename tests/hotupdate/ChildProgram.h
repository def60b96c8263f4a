// The `quon` program run as a child process by the tests that cut it short: its stdout goes to a
// file, its stderr nowhere; it can be killed after a delay, sent a signal once a condition holds
// (its log names a step, a file has grown), stripped of the leak check at exit, or denied the
// root capability that overrides file permissions.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace QuonTest {

struct Child {
    int code = -1;  // exit code, or -1 when killed
    int signal = 0;
};

struct ChildRun {
    ChildRun(std::vector<std::string> programAndArgs, std::filesystem::path stdoutTo)
        : args(std::move(programAndArgs)), stdoutFile(std::move(stdoutTo)) {}

    std::vector<std::string> args;  // the program first
    std::filesystem::path stdoutFile;
    long killAfterMicroseconds = 0;  // > 0: SIGKILL after that long
    // Set: polled every 5 ms; once it holds (or after a minute, or when the child ended by
    // itself) the child is sent sendSignal.
    std::function<bool()> until;
    int sendSignal = SIGKILL;
    bool leakCheck = true;  // false: the sanitizer's leak check at exit is skipped
    // The child cannot write what the storage's permissions forbid, even when the test runs as
    // root; it exits 125 when the capability cannot be dropped.
    bool withoutPermissionOverride = false;
};

namespace detail {

inline std::vector<std::string> ChildEnvironment(bool leakCheck) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    if (!leakCheck) {
        auto asan = std::find_if(env.begin(), env.end(), [](auto& v) { return v.starts_with("ASAN_OPTIONS="); });
        if (asan == env.end()) env.push_back("ASAN_OPTIONS=detect_leaks=0");
        else *asan += ":detect_leaks=0";
    }
    return env;
}

template <class Strings>
std::vector<char*> Pointers(Strings& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// fork + execve, for what posix_spawn cannot do: drop capabilities in the child.
inline pid_t SpawnWithoutPermissionOverride(const ChildRun& run, char** argv, char** envp) {
    const int out = ::open(run.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, 1);
        ::dup2(null, 2);
        if (::geteuid() == 0 && (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
                                 ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0))
            ::_exit(125);
        ::execve(argv[0], argv, envp);
        ::_exit(127);
    }
    ::close(out);
    ::close(null);
    return pid;
}

inline pid_t Spawn(const ChildRun& run, char** argv, char** envp) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, run.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace detail

inline Child RunChild(ChildRun run) {
    std::vector<char*> argv = detail::Pointers(run.args);
    std::vector<std::string> env = detail::ChildEnvironment(run.leakCheck);
    std::vector<char*> envp = detail::Pointers(env);
    const pid_t pid = run.withoutPermissionOverride ? detail::SpawnWithoutPermissionOverride(run, argv.data(), envp.data())
                                                    : detail::Spawn(run, argv.data(), envp.data());
    int status = 0;
    if (run.until) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!run.until() && std::chrono::steady_clock::now() < deadline && ::waitpid(pid, &status, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(pid, run.sendSignal);
    } else if (run.killAfterMicroseconds > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(run.killAfterMicroseconds));
        ::kill(pid, SIGKILL);
    }
    ::waitpid(pid, &status, 0);
    Child c;
    if (WIFEXITED(status)) c.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) c.signal = WTERMSIG(status);
    return c;
}

}  // namespace QuonTest
