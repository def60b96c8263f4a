// quon: run the app, pack a resource set, serve an update server, or run the demo.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <map>

#include "Commands.h"

namespace QuonApp {

CommandRegistration::CommandRegistration(CommandInfo info) { All().push_back(std::move(info)); }

// The list is built on the first call, so a CommandRegistration constructed during static
// initialisation finds it ready whatever order the source files initialise in.
std::vector<CommandInfo>& CommandRegistration::All() {
    static std::vector<CommandInfo> commands;
    return commands;
}

}  // namespace QuonApp

int main(int argc, char** argv) {
    using namespace QuonApp;
    // Each line as it happens, on a pipe or a file too: `quon run ... | tee` follows the run, and
    // a run that hangs or is killed has written everything up to then.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    CLI::App app{"quon: the game client framework's program (run, pack, serve, demo)"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("quon ") + QUON_VERSION);
    auto commands = CommandRegistration::All();
    std::sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.order < b.order; });
    // A word where a command belongs that names none: say so, with the commands there are.
    if (argc > 1 && argv[1][0] != '-' &&
        std::none_of(commands.begin(), commands.end(), [&](auto& c) { return c.name == argv[1]; })) {
        std::string names;
        for (auto& command : commands) names += (names.empty() ? "" : ", ") + command.name;
        std::fprintf(stderr, "quon: unknown command \"%s\" (commands: %s; quon --help lists them)\n", argv[1],
                     names.c_str());
        return kExitBadOptions;
    }
    std::map<std::string, std::function<int()>> runners;
    std::map<std::string, CLI::App*> subcommands;
    for (auto& command : commands) {
        CLI::App* sub = app.add_subcommand(command.name);
        subcommands[command.name] = sub;
        runners[command.name] = command.setup(*sub);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitBadOptions;
    }
    for (auto& [name, sub] : subcommands)
        if (sub->parsed()) return runners[name]();
    return kExitBadOptions;
}
