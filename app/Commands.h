// The `quon` program's subcommands. Each command lives in its own file and registers itself
// with a CommandRegistration at static-initialisation time; main() builds the CLI from them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace QuonApp {

// Exit codes of the program (see README): 0 done, 1 failure, 2 bad options, 3 ended on a popup.
enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitBadOptions = 2, kExitPopup = 3 };

struct CommandInfo {
    std::string name;
    int order = 0;  // position in --help
    // Adds the subcommand and its options to the app; returns a function that runs it
    // (called after parsing, only when this subcommand was chosen) and returns the exit code.
    std::function<std::function<int()>(CLI::App& app)> setup;
};

class CommandRegistration {
public:
    explicit CommandRegistration(CommandInfo info);
    static std::vector<CommandInfo>& All();
};

}  // namespace QuonApp
