// A start of the app while an installed update waits for its confirmation (the replaced set
// kept in .previous, the crash marker armed, the start watched every frame) against the same
// start without a kept set, measured in the same run, alternating. A start: the update screen
// (interrupted-commit and rollback checks, review and version check against a loopback server
// of the same version), the framework's start-up sequence with the scripts' init, then 60 game
// frames. Goal: at most 1.05x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/UpdateServer.h"
#include "core/CAppConst.h"
#include "core/CMain.h"
#include "hotupdate/CHotUpdate.h"
#include "platform/app/Application.h"
#include "platform/app/Preferences.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/host/DesktopHost.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "platform/net/FileRemover.h"
#include "platform/scene/SceneData.h"

#include "../common/UpdateScreenScene.h"

namespace fs = std::filesystem;

namespace {

struct World {
    fs::path dir;
    std::unique_ptr<QuonApp::UpdateServer> server;
    std::vector<double> plain, pending;
};

World& TheWorld() {
    static World w;
    return w;
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A set of 200 files of 16 KiB and its scripts, listed.
void WriteSet(const fs::path& dir, char fill, const std::string& version) {
    std::string list;
    auto add = [&](const std::string& name, const std::string& bytes) {
        WriteFile(dir / name, bytes);
        list += name + "|" + Platform::Md5Hex(std::vector<uint8_t>(bytes.begin(), bytes.end())) + "|" +
                std::to_string(bytes.size()) + "\n";
    };
    for (int i = 0; i < 200; ++i) add("bundle_" + std::to_string(i), std::string(16 * 1024, fill) + std::to_string(i));
    add("lua/luaMain.lua",
        "luaMain = {}\nfunction luaMain:init() self.frames = 0 end\nfunction luaMain:onUpdate() self.frames = self.frames + 1 end\n"
        "function luaMain:onCoUpdate() end\nfunction luaMain:onFixedUpdate() end\nfunction luaMain:onLateUpdate() end\n");
    WriteFile(dir / "files.txt", list);
    WriteFile(dir / "version.txt", version);
}

void Configure(const fs::path& storage) {
    Platform::Engine::Reset();
    auto& app = Platform::Application::Current();
    app.SetPersistentDataPath(storage.string());
    app.SetContentFolder((TheWorld().dir / "content").string());
    Framework::CAppConst::SetUpdateServer(TheWorld().server->BaseUrl());
    auto& host = Platform::NativeHost::Current();
    host.Desktop().AddMethod(host.ClassName("CYomiraEventSDK"), "CustomEvent", [](const std::string&) {});
}

// One start; false when the game did not start.
bool Start(const fs::path& storage, int gameFrames) {
    Configure(storage);
    auto objects = Platform::LoadScene(Platform::SceneData::Parse(UpdateScreenScene(true)));
    auto main = objects.back();
    for (int i = 0; i < 100000 && !main->SwitchedOn(); ++i) Platform::Engine::Current().Step(1.0f / 60.0f);
    const Framework::CMain* framework = Framework::CMain::Instance.Get();
    if (!framework || !framework->IsInitFramework()) return false;
    for (int i = 0; i < gameFrames; ++i) Platform::Engine::Current().Step(1.0f / 60.0f);
    Platform::Engine::Reset();
    return true;
}

// Two storage folders at the server's version: one just updated (its replaced set kept), one
// whose update was confirmed.
void SetUpWorld() {
    World& w = TheWorld();
    if (w.server) return;
    w.dir = fs::temp_directory_path() / ("quon_bench_rollback_" + std::to_string(::getpid()));
    fs::remove_all(w.dir);
    WriteSet(w.dir / "content", 'a', "1.0.0.1");
    WriteSet(w.dir / "server", 'b', "1.0.0.2");
    w.server = std::make_unique<QuonApp::UpdateServer>(QuonApp::UpdateServer::Options{(w.dir / "server").string()});
    w.server->Start();
    Platform::Log::AddSink([](const Platform::LogEntry&) {});
    for (const char* name : {"plain", "pending"}) {
        if (!Start(w.dir / name, 0)) std::fprintf(stderr, "the first start of %s failed\n", name);  // extract, update
    }
    fs::remove_all(w.dir / "plain" / "quon" / ".previous");  // as after its confirmation
    Platform::Engine::Reset();
}


// Alternating, so that both see the same machine.
void BM_Starts(benchmark::State& state) {
    SetUpWorld();
    World& w = TheWorld();
    for (auto _ : state) {
        for (auto [name, seconds] : {std::pair{"plain", &w.plain}, std::pair{"pending", &w.pending}}) {
            const auto t0 = std::chrono::steady_clock::now();
            if (!Start(w.dir / name, 60)) state.SkipWithError("the game did not start");
            seconds->push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        state.SetIterationTime(w.plain.back() + w.pending.back());
    }
}

BENCHMARK(BM_Starts)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    World& w = TheWorld();
    if (!w.plain.empty() && fs::exists(w.dir / "pending" / "quon" / ".previous" / "previous.txt")) {
        const double plain = Median(w.plain), pending = Median(w.pending);
        const double minPlain = *std::min_element(w.plain.begin(), w.plain.end());
        const double minPending = *std::min_element(w.pending.begin(), w.pending.end());
        std::printf("start of the app and 60 game frames, %zu runs each (min / median): without a kept set %.2f / %.2f ms, "
                    "with an update waiting for its confirmation %.2f / %.2f ms\n",
                    w.plain.size(), minPlain * 1000, plain * 1000, minPending * 1000, pending * 1000);
        std::printf("start with a previous set pending against one without: min %.3fx, median %.3fx (goal <= 1.05x)\n",
                    minPending / minPlain, pending / plain);
    } else {
        std::printf("the kept set was gone before the figures: nothing compared\n");
    }
    w.server.reset();
    fs::remove_all(w.dir);
    return 0;
}
