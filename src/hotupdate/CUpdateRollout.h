// Staged rollouts with static files only. Beside the control file an optional "rollout.txt"
// names a newer version, its base address and a percentage (three lines); the control file
// keeps announcing the current version, so a client that knows nothing of rollouts sees no
// change. Each client draws a number from 0 to 99 once (kept in the preferences) and takes the
// rollout's version while its number is below the percentage, so raising the percentage widens
// the same group. A missing or damaged "rollout.txt" is no rollout, logged once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Framework {

struct CRollout {
    std::string version;  // as written, one line
    std::string baseUrl;  // the rollout set's base address (its list is baseUrl + "/files.txt")
    int percent = 0;      // 1 to 100

    // One line of each; false with the reason when the text breaks the format.
    static std::optional<CRollout> Parse(const std::string& text, std::string& error);
    std::string Text() const;
};

class CUpdateRollout {
public:
    static constexpr const char* kFileName = "rollout.txt";
    static constexpr const char* kNumberKey = "rolloutNumber";

    // The address of "rollout.txt" (beside the control file, with the same kind of stamp).
    static std::string Url();
    // This client's number: read from the preferences, or drawn once (from entropy when given,
    // else the system's random source) and stored.
    static int ClientNumber(const std::function<uint32_t()>& entropy = {});
    static bool Takes(const CRollout& rollout, int number) { return number < rollout.percent; }

    // The version check, with the answer to the request of "rollout.txt" (its error text, empty
    // on success, and its body) and the version the control file announces: the rollout this
    // client takes, if any. One log line in every case.
    static std::optional<CRollout> Choose(const std::string& requestError, const std::string& text,
                                          const std::string& announced);
};

}  // namespace Framework
