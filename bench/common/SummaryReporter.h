// Runs the program's benchmarks and keeps each one's real time per iteration and its counters,
// so main() can print ratios against the floor measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace QuonBench {

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            m_Time[run.benchmark_name()] = run.GetAdjustedRealTime();
            for (auto& [name, counter] : run.counters) m_Counters[run.benchmark_name() + "/" + name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_Time;
    std::map<std::string, double> m_Counters;
};

// Initialises the library, runs what the command line selects; false on unknown arguments.
inline bool RunBenchmarks(int& argc, char** argv, SummaryReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

}  // namespace QuonBench
