/*
 * Starts a trace, steps the engine, stops the trace and parses the JSON it wrote, to check which
 * events a run leaves behind. Recording is switched on and off through static calls, so the
 * fixture stops it after each test before deleting the file. The second test makes similar calls
 * with no trace started and expects neither a recording nor a file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "platform/loop/Engine.h"
#include "platform/loop/Trace.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

class TraceTest : public ::testing::Test {
protected:
    void TearDown() override {
        Trace::Stop();
        fs::remove(path);
    }
    nlohmann::json Read() {
        std::ifstream in(path);
        return nlohmann::json::parse(in)["traceEvents"];
    }
    // The process id keeps test processes running at the same time off each other's file.
    fs::path path = fs::temp_directory_path() / ("quon_trace_test_" + std::to_string(::getpid()) + ".json");
};

TEST_F(TraceTest, FramesPhasesThreadsAndCountersGoToTheFile) {
    ASSERT_TRUE(Trace::Start(path.string()));
    int sampled = 0;
    // The sampler refers to a local of this test, so it must not be called once the test body has
    // returned.
    Trace::AddCounter("samples", [&] { return double(++sampled); });
    Engine::Current().StepFrames(3, 1.0f / 60);
    std::thread([] {
        Trace::NameThread("worker");
        Trace::Scope slice("bundle read", "ui_main");
    }).join();
    { Trace::Scope slice("broadcast", 1001); }
    ASSERT_TRUE(Trace::Stop());

    const nlohmann::json events = Read();
    // A multiset, because the same slice name comes back every frame and the repeats are what is
    // counted.
    std::multiset<std::string> slices;
    std::set<int> rows;
    int counters = 0;
    std::string workerName;
    for (const auto& e : events) {
        if (e["ph"] == "X") {
            slices.insert(e["name"].get<std::string>());
            rows.insert(e["tid"].get<int>());
            EXPECT_GE(e["dur"].get<int64_t>(), 0);
        }
        if (e["ph"] == "C" && e["name"] == "samples") ++counters;
        // M events carry metadata such as thread names. Row 1 is skipped so that its name cannot
        // overwrite the worker's.
        if (e["ph"] == "M" && e["tid"] != 1) workerName = e["args"]["name"];
    }
    EXPECT_EQ(slices.count("frame"), 3u);
    for (const char* phase : {"Input", "Update", "Background", "Tweens", "LateUpdate", "Destroy"})
        EXPECT_EQ(slices.count(phase), 3u) << phase;
    EXPECT_EQ(slices.count("bundle read"), 1u);
    EXPECT_EQ(slices.count("broadcast"), 1u);
    EXPECT_EQ(counters, 3) << "one sample a frame";
    EXPECT_EQ(rows.size(), 2u) << "the worker's slice is on a row of its own";
    EXPECT_EQ(workerName, "worker");
}

TEST_F(TraceTest, NothingIsRecordedWhenOff) {
    EXPECT_FALSE(Trace::On());
    Engine::Current().StepFrames(2, 1.0f / 60);
    { Trace::Scope slice("broadcast", 7); }
    EXPECT_FALSE(Trace::Stop()) << "no trace was started";
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(Trace::Start((fs::path("/nonexistent-folder") / "t.json").string())) << "an unwritable file";
    EXPECT_FALSE(Trace::On());
}

}  // namespace
