// `quon play SRC`: from a source tree to the running game in one command. SRC is packed into a
// development set of its own (a folder under the user's data folder keyed by SRC's path), which
// the run starts from afresh, so the stored set equals the tree at start; the run watches SRC
// (live reload) and opens a window when there is a display (headless otherwise, with a line
// saying so). There is no update server unless --server names one: the set is served to the
// update screen on loopback, which finds it up to date. Every option of `quon run` applies.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Commands.h"
#include "PackChecks.h"
#include "RunCommand.h"
#include "UpdateServer.h"
#include "platform/app/Application.h"
#include "platform/bundle/BundleBuilder.h"

namespace QuonApp {
namespace {

namespace fs = std::filesystem;

struct PlayArgs {
    RunOptions run;
    std::string source;
    bool headless = false;
};

// The development set's folder of a source tree: one per tree path, stable across runs.
fs::path DevelopmentFolder(const fs::path& source) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : source.string()) hash = (hash ^ c) * 1099511628211ull;
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(hash));
    std::string name = source.filename().string();
    if (name.empty()) name = "game";
    return fs::path(Platform::Application::Current().PersistentDataPath()) / "play" / (name + "-" + suffix);
}

int Play(PlayArgs& args) {
    std::error_code ec;
    const fs::path source = fs::absolute(args.source, ec).lexically_normal();
    if (!fs::is_directory(source, ec)) {
        std::fprintf(stderr, "quon play: %s is not a folder (a quon pack source tree)\n", args.source.c_str());
        return kExitBadOptions;
    }
    if (!args.run.content.empty()) {
        std::fprintf(stderr, "quon play: plays SRC, a source tree; --content is for quon run\n");
        return kExitBadOptions;
    }
    RunOptions options = args.run;
    const fs::path folder = DevelopmentFolder(source);
    const fs::path set = folder / "set";
    fs::remove_all(set, ec);
    Platform::PackOptions pack;
    pack.source = source.string();
    pack.output = set.string();
    pack.checkFile = CheckPackedFile;
    const auto packed = Platform::PackResourceSet(pack);
    if (!packed.ok) {
        std::fprintf(stderr, "quon play: cannot pack %s: %s\n", args.source.c_str(), packed.error.c_str());
        return kExitFailure;
    }
    options.content = set.string();
    if (options.storage.empty()) options.storage = (folder / "storage").string();
    options.fresh = true;  // the stored set is the tree as it is now
    if (options.watchSource.empty()) options.watchSource = source.string();
    if (options.windowTitle.empty()) options.windowTitle = source.filename().string();
    std::unique_ptr<UpdateServer> server;
    if (options.server.empty()) {
        server = std::make_unique<UpdateServer>(UpdateServer::Options{set.string(), 0, "", {}});
        server->Start();
        options.server = server->BaseUrl();
    }
    if (!args.headless && !options.window) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        options.window = (display && *display) || (wayland && *wayland);
        if (!options.window) std::printf("quon play: no display, so the game runs headless (its log below)\n");
    }
    std::fflush(stdout);
    return RunApp(options);
}

const CommandRegistration kPlay{{"play", 5, [](CLI::App& app) -> std::function<int()> {
                                     auto args = std::make_shared<PlayArgs>();
                                     // A person watches the game: a hung script call fails after 10 s.
                                     args->run.scriptTimeout = 10.0;
                                     AddRunOptionsTo(app, args->run);
                                     app.get_option("--script-timeout")
                                         ->description("Fail a single call into Lua that runs longer than S seconds, "
                                                       "with a script error naming its file and line; the game goes "
                                                       "on (default 10; 0: no limit)");
                                     app.description(
                                         "Play a source tree: pack SRC into a development set of its own, run it in "
                                         "a window (headless without a display) and take in SRC's changes as they "
                                         "are saved. Takes every option of quon run.");
                                     app.add_option("SRC", args->source, "the game's source tree (lua/, bundles/)")
                                         ->required();
                                     app.add_flag("--headless", args->headless, "Run without a window even on a display");
                                     return [args] { return Play(*args); };
                                 }}};

}  // namespace
}  // namespace QuonApp
