// A static host call with a string argument and a string result through the JNI host, against
// the same call written by hand in raw JNI (class and method looked up once, modified UTF-8 in
// and out), in the same VM and run. Texts: a short ASCII one and an event string with Chinese.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "../common/SummaryReporter.h"
#include "platform/host/EmbeddedJvm.h"
#include "platform/host/JniHost.h"

namespace {

const std::string kShort = "level-12";
const std::string kEvent = "yomira_game_init;initname,s,启动游戏,initid,n,1";
const std::string kClass = "quon.bench.BenchHost";

JavaVM* Vm() { return Platform::EmbeddedJvm::Start({QUON_BENCH_HOST_CLASSES, {"-Xmx64m"}, nullptr}); }

Platform::JniHost& Host() {
    static auto host = std::make_unique<Platform::JniHost>(Vm(), std::make_shared<Platform::HostInbox>(), "quon.bench.HostMessages");
    return *host;
}

void RawJni(benchmark::State& state, const std::string& text) {
    JNIEnv* env = Host().Env();
    jclass cls = env->FindClass("quon/bench/BenchHost");
    jmethodID echo = env->GetStaticMethodID(cls, "Echo", "(Ljava/lang/String;)Ljava/lang/String;");
    for (auto _ : state) {
        jstring arg = env->NewStringUTF(text.c_str());
        auto result = static_cast<jstring>(env->CallStaticObjectMethod(cls, echo, arg));
        const char* chars = env->GetStringUTFChars(result, nullptr);
        std::string out(chars, static_cast<size_t>(env->GetStringUTFLength(result)));
        env->ReleaseStringUTFChars(result, chars);
        env->DeleteLocalRef(result);
        env->DeleteLocalRef(arg);
        benchmark::DoNotOptimize(out);
    }
    env->DeleteLocalRef(cls);
}

void ThroughHost(benchmark::State& state, const std::string& text) {
    Platform::JniHost& host = Host();
    const Platform::HostArg arg = text;
    for (auto _ : state) {
        std::string out = host.CallStaticString(kClass, "Echo", arg);
        benchmark::DoNotOptimize(out);
    }
}

void BM_RawJniShort(benchmark::State& s) { RawJni(s, kShort); }
void BM_HostShort(benchmark::State& s) { ThroughHost(s, kShort); }
void BM_RawJniEvent(benchmark::State& s) { RawJni(s, kEvent); }
void BM_HostEvent(benchmark::State& s) { ThroughHost(s, kEvent); }
BENCHMARK(BM_RawJniShort);
BENCHMARK(BM_HostShort);
BENCHMARK(BM_RawJniEvent);
BENCHMARK(BM_HostEvent);

}  // namespace

int main(int argc, char** argv) {
    QuonBench::SummaryReporter reporter;
    if (!QuonBench::RunBenchmarks(argc, argv, reporter)) return 1;
    auto line = [&](const char* what, const char* floor, const char* host) {
        const double f = reporter.m_Time[floor], h = reporter.m_Time[host];
        if (f > 0 && h > 0) std::printf("%s: host call %.0f ns, raw JNI floor %.0f ns, ratio %.2fx (goal <= 1.3x)\n", what, h, f, h / f);
    };
    std::printf("\n");
    line("short ASCII text", "BM_RawJniShort", "BM_HostShort");
    line("Chinese event text", "BM_RawJniEvent", "BM_HostEvent");
    return 0;
}
