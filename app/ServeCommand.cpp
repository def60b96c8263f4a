// `quon serve DIR`: an update server on 127.0.0.1 for the resource set in DIR (a snapshot taken
// at start), until stopped, with an access log line per request unless --quiet.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "Commands.h"
#include "UpdateServer.h"

namespace QuonApp {
namespace {

// Lets the signal handler find the server, since a handler gets nothing but the signal number.
// Null except while Serve is running one.
UpdateServer* g_Serving = nullptr;

struct ServeOptions {
    UpdateServer::Options server;
};

int Serve(const ServeOptions& options) {
    // A source tree has no list: every client would be told of a version and then get 404s.
    if (std::error_code ec; !std::filesystem::is_regular_file(std::filesystem::path(options.server.dir) / "files.txt", ec)) {
        std::fprintf(stderr, "quon serve: %s is not a resource set; run quon pack first\n", options.server.dir.c_str());
        return kExitBadOptions;
    }
    std::unique_ptr<UpdateServer> server;
    try {
        server = std::make_unique<UpdateServer>(options.server);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quon serve: %s\n", e.what());
        return kExitFailure;
    }
    g_Serving = server.get();
    // Captures nothing, because only such a lambda converts to the plain function pointer
    // std::signal takes.
    auto stop = [](int) {
        if (g_Serving) g_Serving->Http().stop();
    };
    std::signal(SIGINT, stop);
    std::signal(SIGTERM, stop);
    std::printf("quon serve: update server at %s (resources %s, version %s)\n", server->BaseUrl().c_str(),
                server->ResourceBase().c_str(), server->Version().c_str());
    // Into a pipe stdout is usually block-buffered, and a parent such as ServerProcess waits for
    // this line to learn the address.
    std::fflush(stdout);
    server->Run();
    // Cleared before the unique_ptr destroys the server on return, so a late signal finds null and
    // does nothing.
    g_Serving = nullptr;
    return kExitOk;
}

const CommandRegistration kServe{CommandInfo{
    "serve", 30, [](CLI::App& app) -> std::function<int()> {
        // Shared because the parser writes into it after this function has returned; the
        // callbacks' copies of the pointer keep it alive until Serve has run.
        auto options = std::make_shared<ServeOptions>();
        app.description("Serve the resource set in DIR as an update server on 127.0.0.1.");
        app.add_option("DIR", options->server.dir, "Resource set (the output of quon pack)")->required()->check(CLI::ExistingDirectory);
        // Set before --port is added, since capture_default_str copies the current value into the
        // help.
        options->server.port = 8080;
        options->server.accessLog = [](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        };
        app.add_option("--port", options->server.port, "Port, 1 to 65535 (0: any free port)")
            ->capture_default_str()
            ->check(CLI::Range(0, 65535));
        // Drops the logger set above, so the order matters: the default is in place first and the
        // flag removes it during parsing.
        app.add_flag("--quiet", [options](int64_t) { options->server.accessLog = nullptr; },
                     "No access log (by default one line per request: method, path, status, bytes)");
        app.add_option("--app-url", options->server.appUrl, "Address of the new app package (control file lines 5 and 6)");
        app.add_option("--review", options->server.reviews, "App version under store review (repeatable)");
        return [options] { return Serve(*options); };
    }}};

}  // namespace
}  // namespace QuonApp
