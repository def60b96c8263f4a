/*
 * Decides whether this client takes a version offered to only a share of clients. Url gives the
 * address to request; Choose takes the answer, has CRollout::Parse validate it, gets the client's
 * stored number and returns the rollout only if it passes every test. The one state kept between
 * runs is that number, in the preferences.
 */
#include "hotupdate/CUpdateRollout.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <random>

#include "core/CAppConst.h"
#include "hotupdate/CHotUpdateEnv.h"
#include "hotupdate/CResourceList.h"
#include "hotupdate/CUpdateRollback.h"
#include "platform/loop/Log.h"

namespace Framework {
namespace {

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t start = s.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : s.substr(start);
}

// The whole text must be the number: "42%", "" and a value too large for int give nothing. "-3"
// parses, so callers check the range themselves.
std::optional<int> WholeNumber(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// Trailing blank lines are dropped before the count, so a final line feed does no harm. On success
// error is left untouched, and Choose relies on that by testing whether its reason is still empty.
std::optional<CRollout> CRollout::Parse(const std::string& text, std::string& error) {
    auto lines = CResourceList::SplitLines(text);
    while (!lines.empty() && Trim(lines.back()).empty()) lines.pop_back();
    if (lines.size() != 3) {
        error = "expected 3 lines (version, base address, percentage), found " + std::to_string(lines.size());
        return std::nullopt;
    }
    CRollout r;
    r.version = Trim(lines[0]);
    r.baseUrl = Trim(lines[1]);
    while (!r.baseUrl.empty() && r.baseUrl.back() == '/') r.baseUrl.pop_back();
    const auto percent = WholeNumber(Trim(lines[2]));
    if (!CVersion::Parse(r.version)) {
        error = "version \"" + r.version + "\" is not four whole numbers";
        return std::nullopt;
    }
    if (!r.baseUrl.starts_with("http://") && !r.baseUrl.starts_with("https://")) {
        error = "base address \"" + r.baseUrl + "\" is not an http or https address";
        return std::nullopt;
    }
    if (!percent || *percent < 1 || *percent > 100) {
        error = "percentage \"" + Trim(lines[2]) + "\" is not a whole number from 1 to 100";
        return std::nullopt;
    }
    r.percent = *percent;
    return r;
}

std::string CRollout::Text() const { return version + "\n" + baseUrl + "\n" + std::to_string(percent) + "\n"; }

// A control address ending in "a/control.txt" becomes "a/rollout.txt?" plus the time in
// milliseconds, so a cache keyed on the full address does not answer with an old copy.
std::string CUpdateRollout::Url() {
    const std::string control = CAppConst::UPDATE_URL;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    return control.substr(0, control.rfind('/') + 1) + kFileName + "?" +
           std::to_string(static_cast<long long>(std::nearbyint(ms)));
}

// A stored value outside 0 to 99 or not a number is replaced by a new draw. A draw of 2147483648
// gives 2147483648 * 100 >> 32 = 50, and the largest draw gives 99; the 64-bit cast keeps the
// product from wrapping.
int CUpdateRollout::ClientNumber(const std::function<uint32_t()>& entropy) {
    const auto stored = WholeNumber(HotUpdateEnv::GetPreference(kNumberKey, ""));
    if (stored && *stored >= 0 && *stored <= 99) return *stored;
    const uint32_t draw = entropy ? entropy() : std::random_device{}();
    // Scaled rather than taken modulo 100: every number gets 1/100 of the draws, to 1 in 4e7.
    const int number = static_cast<int>(static_cast<uint64_t>(draw) * 100 >> 32);
    HotUpdateEnv::SetPreference(kNumberKey, std::to_string(number));
    return number;
}

std::optional<CRollout> CUpdateRollout::Choose(const std::string& requestError, const std::string& text,
                                               const std::string& announced) {
    if (!requestError.empty()) {
        // The usual case: no rollout under way (the file is optional).
        Platform::Log::Info(std::string("no rollout (") + kFileName + " : " + requestError + ")");
        return std::nullopt;
    }
    std::string reason;
    auto rollout = CRollout::Parse(text, reason);
    const auto current = CVersion::Parse(announced);
    const auto next = rollout ? CVersion::Parse(rollout->version) : std::nullopt;
    // next is set whenever rollout is, because Parse has already checked the version. An announced
    // version that does not parse skips this test and the build test below.
    if (rollout && current && next->major != current->major) reason = "a rollout cannot change the major version";
    if (!reason.empty()) {
        Platform::Log::Warning(std::string(kFileName) + " outside the format, no rollout: " + reason);
        return std::nullopt;
    }
    const int number = ClientNumber();
    const std::string about = "rollout of resource version " + rollout->version + " to " +
                              std::to_string(rollout->percent) + "% (this client's number " + std::to_string(number) + ")";
    if (current && next->build <= current->build) {
        Platform::Log::Info(about + ": not newer than the announced " + Trim(announced));
        return std::nullopt;
    }
    // At 20 percent, number 19 takes the rollout and number 20 does not.
    if (!Takes(*rollout, number)) {
        Platform::Log::Info(about + ": not taken");
        return std::nullopt;
    }
    // Without this test a client that rolled back would take the same version again. Plain
    // comparison works because both texts were trimmed before they were stored.
    if (rollout->version == CUpdateRollback::FailedVersion()) {
        Platform::Log::Info(about + ": it failed to start here before");
        return std::nullopt;
    }
    Platform::Log::Info(about + ": taken");
    return rollout;
}

}  // namespace Framework
