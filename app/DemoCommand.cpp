// `quon demo`: the whole product in one go. Packs the demo twice (the app package's content,
// 1.0.0.1, and the update server's build, 1.0.0.2, which lays examples/demo/server over the same
// tree: a changed script and a changed bundle), serves the newer one on loopback, runs the
// client from its first start (extraction, version check, update, the game) and sums it up;
// then a bad build (1.0.0.3) is rolled back and a fixed one (1.0.0.4) installs.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Commands.h"
#include "DemoGameServer.h"
#include "RunCommand.h"
#include "ServerProcess.h"
#include "UpdateServer.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSystem.h"
#include "platform/loop/Log.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/render/Gpu.h"

namespace QuonApp {
namespace {

namespace fs = std::filesystem;

// Frames count from the run's start, so 6 falls inside the update screen's roughly 20 frames and
// 90 falls after it, on the game's own page.
constexpr int kUpdateScreenFrame = 6;
constexpr int kMainPageFrame = 90;
// The lists page after its drags (game_input.txt; the update screen takes about 20 frames):
// both lists at rest after their flings once the painting page has gone, then the endless list
// snapped after its drag, before the buttons page opens over it.
constexpr int kListsFrame = 430;
// The painting page showing its stroke, in the pause between the stroke and its fade.
constexpr int kPaintingPageFrame = 350;
// The last of the shot frames: a run cut shorter with --frames may end before it, and the summary
// then says that picture was not taken.
constexpr int kEndlessListFrame = 550;

// Bound field by field to the command line options below. An empty path is not an error: Demo()
// replaces it with a default that depends on whether --work was given.
struct DemoOptions {
    std::string source = std::string(QUON_SOURCE_DIR) + "/examples/demo";
    // Empty selects a folder in the temp directory that is removed after a good run. A named
    // folder is kept afterwards, but whatever it holds is deleted when Demo() starts.
    std::string work;
    // 15 s of game time: room for the page's open-and-close cycle.
    int frames = 900;
    std::string audioOut;
    std::string paintingOut;
    std::string traceOut;
    bool realtime = false;
    // Empty: the update server runs in this process; else `PROGRAM serve` in a process of its own.
    std::string serverProgram;
};

// Reads in binary so that the bytes hash as they were packed. A file that cannot be opened gives
// an empty string, not an error, and callers rely on a later comparison to notice.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// name -> digest of a resource list
std::map<std::string, std::string> ListDigests(const fs::path& list) {
    std::map<std::string, std::string> out;
    std::istringstream in(ReadText(list));
    std::string line;
    // Takes the text between the first two bars: for "a.lua|d41d|12" the bars are at 5 and 10, so
    // the digest is substr(6, 4), "d41d". Without a second bar the length wraps to a huge value,
    // which substr cuts at the line's end. Lines without a bar are skipped, and a repeated name
    // keeps its last digest.
    while (std::getline(in, line)) {
        auto bar = line.find('|');
        if (bar == std::string::npos) continue;
        auto bar2 = line.find('|', bar + 1);
        out[line.substr(0, bar)] = line.substr(bar + 1, bar2 - bar - 1);
    }
    return out;
}

bool Pack(const std::string& source, const fs::path& out, const std::string& version,
          std::vector<std::string> previous = {}) {
    Platform::PackOptions pack;
    pack.source = source;
    pack.output = out.string();
    pack.version = version;
    pack.previous = std::move(previous);
    auto result = Platform::PackResourceSet(pack);
    if (!result.ok) std::fprintf(stderr, "quon demo: cannot pack %s: %s\n", source.c_str(), result.error.c_str());
    return result.ok;
}

// The server's source: the demo tree with the overlay's files laid over it.
bool MakeServerSource(const fs::path& source, const fs::path& out) {
    std::error_code ec;
    // Starts from an empty folder, so a file left by an earlier run cannot slip into the server's
    // set.
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);
    // Only these parts are copied. The overlay folder and game_input.txt stay out of the server's
    // set, and a part the source lacks is skipped without an error.
    for (const char* part : {"lua", "bundles", "version.txt"})
        if (fs::exists(source / part)) {
            fs::copy(source / part, out / part, fs::copy_options::recursive, ec);
            if (ec) {
                std::fprintf(stderr, "quon demo: cannot copy %s: %s\n", (source / part).c_str(), ec.message().c_str());
                return false;
            }
        }
    const fs::path overlay = source / "server";
    // If the source has no overlay folder, the iterator reports that through ec and starts at its
    // end. The loop then does nothing and the server's build has the demo's own content.
    for (auto& entry : fs::recursive_directory_iterator(overlay, ec)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
        // The path under the overlay is kept, so server/lua/a.lua replaces lua/a.lua in the copy,
        // or adds it when the demo tree has no such file.
        fs::path target = out / fs::relative(entry.path(), overlay);
        // The error code set here is overwritten by copy_file. A folder that could not be made
        // still shows up, as the failure of the copy into it.
        fs::create_directories(target.parent_path(), ec);
        fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "quon demo: cannot lay %s over the server build: %s\n", entry.path().c_str(), ec.message().c_str());
            return false;
        }
    }
    return true;
}


// What the demo's game must have done for the flow to count as whole: the main page's life as
// its script logs it, and a play of every music_ and sound_ bundle of the packaged set (a clip
// is named after its bundle without the prefix).
std::vector<std::string> MissedMilestones(const Platform::LogCapture& log, const std::map<std::string, int>& played,
                                          const std::map<std::string, std::string>& packaged) {
    std::vector<std::string> missed;
    // Matches only the start of an Info message, so whatever follows "at " may differ from run to
    // run.
    auto logged = [&](const std::string& start) {
        for (const std::string& m : log.Messages(Platform::LogLevel::Info))
            if (m.starts_with(start)) return true;
        return false;
    };
    const std::pair<const char*, const char*> page[] = {{"opened at ", "the main page never opened"},
                                                        {"enterCall at ", "its enter animation never ended"},
                                                        {"exitCall at ", "its exit animation never ended"},
                                                        {"ui_main unloaded at ", "its bundle was never unloaded"}};
    for (const auto& [line, what] : page)
        if (!logged(line)) missed.push_back(what);
    // Only the names matter here, the digests are ignored. A bundle "music_theme" asks for a
    // played clip "theme"; one play is enough, and bundles with neither prefix are not checked.
    for (const auto& [name, md5] : packaged) {
        for (const char* prefix : {"music_", "sound_"}) {
            if (!name.starts_with(prefix)) continue;
            const std::string clip = name.substr(std::string(prefix).size());
            if (!played.count(clip)) missed.push_back("the sound " + clip + " never played");
        }
    }
    return missed;
}

// The painting page saves its surface in the data folder; the copy outlives the work folder.
std::string KeepPainting(const fs::path& storage, const fs::path& out) {
    // The returned text goes straight into the summary, whether it names the copy or says why
    // there is none. A missing painting therefore does not change the result of the demo.
    std::error_code ec;
    const fs::path painted = storage / "data" / "painting.png";
    if (!fs::is_regular_file(painted, ec)) return "nothing was painted (no " + painted.string() + ")";
    // A bare file name such as "p.png" has no parent, and there is then no folder to make.
    if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
    fs::copy_file(painted, out, fs::copy_options::overwrite_existing, ec);
    if (ec) return "cannot copy " + painted.string() + ": " + ec.message();
    return fs::absolute(out, ec).string() + " (the painting page's surface, PNG)";
}

// The demo's last step: an update that cannot start is rolled back. A third build (1.0.0.3)
// whose luaMain.init raises is served: its first start fails, the next runs 1.0.0.2 again and
// does not fetch 1.0.0.3 again; a fixed build (1.0.0.4) then installs. Prints its summary lines.
bool RollbackStep(const DemoOptions& options, const fs::path& work, const fs::path& serverSource, RunOptions run) {
    std::printf("\n== quon demo: a bad update (1.0.0.3, its init raises), its rollback, then a fixed one (1.0.0.4)\n");
    std::fflush(stdout);
    run.frames = 30;
    run.audioOut.clear();
    run.screenshots.clear();
    run.traceFile.clear();
    run.gameInputFile.clear();
    run.atEnd = nullptr;
    run.logLevel = "warning";  // the update's warnings and errors, the rollback's line among them
    const fs::path luaMain = serverSource / "lua" / "luaMain.lua";
    const std::string good = ReadText(luaMain);
    // Serves one build; what it was asked for goes to `asked`.
    std::vector<std::string> asked;
    std::mutex askedMutex;
    auto build = [&](const std::string& version, const std::string& main, const std::string& said,
                     std::unique_ptr<UpdateServer>& server, std::unique_ptr<ServerProcess>& process) -> bool {
        std::ofstream(luaMain, std::ios::binary) << main;
        std::ofstream(serverSource / "lua" / "demo_version.lua", std::ios::binary)
            << "return { version = \"" << version << "\", from = \"" << said << "\" }\n";
        const fs::path set = work / ("server-" + version);
        if (!Pack(serverSource.string(), set, version)) return false;
        try {
            if (options.serverProgram.empty()) {
                server = std::make_unique<UpdateServer>(UpdateServer::Options{set.string()});
                server->Http().set_logger([&](const httplib::Request& req, const httplib::Response&) {
                    std::lock_guard lock(askedMutex);
                    asked.push_back(req.path);
                });
                server->Start();
                run.server = server->BaseUrl();
            } else {
                process = std::make_unique<ServerProcess>(options.serverProgram, set);
                run.server = process->BaseUrl();
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quon demo: %s\n", e.what());
            return false;
        }
        return true;
    };
    const fs::path root = fs::path(run.storage) / "quon";
    std::unique_ptr<UpdateServer> server;
    std::unique_ptr<ServerProcess> process;
    // The bad build: its init raises at once.
    std::string bad = good;
    const std::string init = "function luaMain:init()\n";
    if (const size_t at = bad.find(init); at != std::string::npos)
        bad.insert(at + init.size(), "  error('the 1.0.0.3 build fails in init')\n");
    if (!build("1.0.0.3", bad, "a bad update", server, process)) return false;
    const int failed = RunApp(run);
    const std::string failedOn = ReadText(root / "version.txt");
    {
        std::lock_guard lock(askedMutex);
        asked.clear();
    }
    // The server process's access lines of the first run are all in its pipe once that run has
    // ended; they are read on a thread of their own, so wait until no more arrive.
    size_t servedBefore = 0;
    for (size_t seen = SIZE_MAX; process && seen != servedBefore;) {
        seen = servedBefore;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        servedBefore = process->Served().size();
    }
    const int rolledBack = RunApp(run);
    const std::string backOn = ReadText(root / "version.txt");
    std::vector<std::string> askedAgain;
    if (process) {
        askedAgain = process->Served();
        askedAgain.erase(askedAgain.begin(), askedAgain.begin() + static_cast<std::ptrdiff_t>(servedBefore));
    } else {
        std::lock_guard lock(askedMutex);
        askedAgain = asked;
    }
    bool fetchedAgain = false;
    for (const std::string& line : askedAgain) fetchedAgain = fetchedAgain || line.find("/res/1.0.0.3/") != std::string::npos;
    server.reset();
    process.reset();
    if (!build("1.0.0.4", good, "the fixed update", server, process)) return false;
    const int fixed = RunApp(run);
    const std::string fixedOn = ReadText(root / "version.txt");
    server.reset();
    process.reset();

    std::printf("\n== quon demo: summary of the rollback\n");
    std::printf("bad update       : 1.0.0.3 installed, its start failed (quon run exit code %d) on %s\n", failed,
                failedOn.c_str());
    std::printf("rollback         : the next start put %s back (exit code %d)%s\n", backOn.c_str(), rolledBack,
                fetchedAgain ? ", but fetched 1.0.0.3 again!" : " and did not fetch 1.0.0.3 again");
    std::printf("fixed update     : %s installed and started (exit code %d)\n", fixedOn.c_str(), fixed);
    return failed == kExitFailure && failedOn == "1.0.0.3" && rolledBack == kExitOk && backOn == "1.0.0.2" &&
           !fetchedAgain && fixed == kExitOk && fixedOn == "1.0.0.4";
}

int Demo(const DemoOptions& options) {
    fs::path work = options.work.empty() ? fs::temp_directory_path() / ("quon-demo-" + std::to_string(::getpid()))
                                         : fs::path(options.work);
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    const fs::path packaged = work / "packaged", serverSource = work / "server-source", serverSet = work / "server",
                   storage = work / "storage";

    std::printf("== quon demo: packing %s\n", options.source.c_str());
    if (!Pack(options.source, packaged, "1.0.0.1")) return kExitFailure;
    // The server's build carries patches from the packaged one (quon pack --previous).
    if (!MakeServerSource(options.source, serverSource) ||
        !Pack(serverSource.string(), serverSet, "1.0.0.2", {packaged.string()}))
        return kExitFailure;
    auto packagedList = ListDigests(packaged / "files.txt");
    auto serverList = ListDigests(serverSet / "files.txt");
    std::vector<std::string> changed;
    for (auto& [name, md5] : serverList)
        if (name != "version.txt" && packagedList[name] != md5) changed.push_back(name);

    std::unique_ptr<UpdateServer> server;
    std::unique_ptr<ServerProcess> serverProcess;
    std::vector<std::string> served;
    std::mutex servedMutex;
    std::string serverUrl;
    try {
        if (options.serverProgram.empty()) {
            server = std::make_unique<UpdateServer>(UpdateServer::Options{serverSet.string(), 0, "", {}});
            server->Http().set_logger([&](const httplib::Request& req, const httplib::Response& res) {
                std::lock_guard lock(servedMutex);
                served.push_back(std::to_string(res.status) + " " + req.path);
            });
            server->Start();
            serverUrl = server->BaseUrl();
        } else {
            serverProcess = std::make_unique<ServerProcess>(options.serverProgram, serverSet);
            serverUrl = serverProcess->BaseUrl();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quon demo: %s\n", e.what());
        return kExitFailure;
    }
    std::printf("== quon demo: update server %s serving 1.0.0.2%s\n", serverUrl.c_str(),
                serverProcess ? (" (" + options.serverProgram + " serve)").c_str() : "");
    std::printf("== quon demo: first start of the app (packaged 1.0.0.1), %d game frames\n", options.frames);
    std::fflush(stdout);

    std::unique_ptr<DemoGameServer> gameServer;
    try {
        gameServer = std::make_unique<DemoGameServer>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quon demo: %s\n", e.what());
        return kExitFailure;
    }
    std::printf("== quon demo: game server %s (login, upload, download, server time)\n", gameServer->BaseUrl().c_str());

    RunOptions run;
    run.preferences["demo.gameServer"] = gameServer->BaseUrl();
    run.content = packaged.string();
    run.storage = storage.string();
    run.server = serverUrl;
    run.frames = options.frames;
    // The game's audio always goes to a WAV file that outlives the demo's temporary folder.
    run.audioOut = !options.audioOut.empty()  ? options.audioOut
                   : options.work.empty() ? (fs::temp_directory_path() / "quon-demo.wav").string()
                                          : (work / "demo.wav").string();
    run.realtime = options.realtime;
    // The player's part (drags on the lists page, presses on the buttons page), in game frames.
    if (fs::exists(fs::path(options.source) / "game_input.txt"))
        run.gameInputFile = (fs::path(options.source) / "game_input.txt").string();
    // The game's milestones, from its log and from what the engine played.
    Platform::LogCapture gameLog;
    std::map<std::string, int> played;
    run.atEnd = [&played] { played = Platform::AudioSystem::Current().PlayedClips(); };
    // Screenshots beside the audio: the update screen while it downloads, the game's main page
    // over its lists, and the lists after their drags (frames from the run's start).
    const fs::path shotFolder = fs::path(run.audioOut).parent_path();
    struct Shot {
        int frame;
        fs::path path;
        const char* what;
    };
    const std::vector<Shot> shots = {
        {kUpdateScreenFrame, shotFolder / "demo-update-screen.png", "the update screen downloading"},
        {kMainPageFrame, shotFolder / "demo-main-page.png", "the game's main page"},
        {kPaintingPageFrame, shotFolder / "demo-painting-page.png", "the painting page with its stroke"},
        {kListsFrame, shotFolder / "demo-lists.png", "the lists at rest after their flings"},
        {kEndlessListFrame, shotFolder / "demo-endless-list.png", "the endless list snapped"}};
    const bool drawing = Platform::Gpu::Ready();
    for (const auto& [frame, path, what] : shots) {
        fs::remove(path, ec);
        if (drawing) run.screenshots.push_back(std::to_string(frame) + ":" + path.string());
    }
    // A frame trace beside the audio as well.
    run.traceFile = !options.traceOut.empty() ? options.traceOut : (shotFolder / "demo-trace.json").string();
    const int code = RunApp(run);
    if (server) server->Stop();
    if (serverProcess) {
        serverProcess->Stop();
        served = serverProcess->Served();
    }
    const std::vector<std::string> missed = MissedMilestones(gameLog, played, packagedList);

    const fs::path root = storage / "quon";
    auto storedList = ListDigests(root / "files.txt");
    int matching = 0;
    for (auto& [name, md5] : serverList)
        if (name == "version.txt" || Platform::Md5Hex([&] {
                std::string t = ReadText(root / name);
                return std::vector<uint8_t>(t.begin(), t.end());
            }()) == md5)
            ++matching;
    // The patches the server offers ("patches/OLD-NEW" -> name and size) and the files' sizes.
    std::map<std::string, std::pair<std::string, uint64_t>> offered;
    std::map<std::string, uint64_t> sizes;
    for (const auto& [file, fields] : std::vector<std::pair<fs::path, size_t>>{{serverSet / "patches.txt", 5}, {serverSet / "files.txt", 3}}) {
        std::istringstream in(ReadText(file));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            for (size_t at = 0, bar; f.size() < fields; at = bar + 1) {
                bar = line.find('|', at);
                f.push_back(line.substr(at, bar == std::string::npos ? bar : bar - at));
                if (bar == std::string::npos) break;
            }
            if (f.size() != fields) continue;
            if (fields == 5) offered["patches/" + f[1] + "-" + f[2]] = {f[0], std::stoull(f[3])};
            else sizes[f[0]] = std::stoull(f[2]);
        }
    }
    int fetched = 0, patched = 0;
    uint64_t patchBytes = 0, wholeBytes = 0;
    std::set<std::string> patchedNames;  // by name: the access log's order is the transfers'
    for (auto& line : served) {
        if (!line.starts_with("200 ") || line.find("/res/") == std::string::npos || line.ends_with("/files.txt") ||
            line.ends_with("/patches.txt"))
            continue;
        ++fetched;
        const size_t at = line.find("/patches/");
        if (at == std::string::npos) continue;
        auto patch = offered.find(line.substr(at + 1));
        if (patch == offered.end()) continue;
        ++patched;
        patchBytes += patch->second.second;
        wholeBytes += sizes[patch->second.first];
        patchedNames.insert(patch->second.first);
    }

    std::printf("\n== quon demo: summary\n");
    std::printf("packaged content : 1.0.0.1, %zu files (%s)\n", packagedList.size(), packaged.c_str());
    std::printf("update server    : 1.0.0.2 at %s; changed files:", serverUrl.c_str());
    for (auto& name : changed) std::printf(" %s", name.c_str());
    std::printf("\n");
    std::printf("first start      : extracted the packaged set into %s\n", root.c_str());
    std::printf("hot update       : fetched %d changed file(s) and the list; storage now at %s\n", fetched,
                ReadText(root / "version.txt").c_str());
    std::string patchedList;
    for (const std::string& name : patchedNames) patchedList += (patchedList.empty() ? "" : " ") + name;
    if (offered.empty())
        std::printf("patches          : the server offers none\n");
    else
        std::printf("patches          : %d file(s) updated through a patch (%s): %llu bytes fetched instead of %llu, "
                    "%llu bytes saved\n",
                    patched, patchedList.empty() ? "none" : patchedList.c_str(),
                    static_cast<unsigned long long>(patchBytes), static_cast<unsigned long long>(wholeBytes),
                    static_cast<unsigned long long>(wholeBytes - patchBytes));
    std::printf("resource set     : %d of %zu files match the server's digests%s\n", matching, serverList.size(),
                fs::exists(root / ".update") ? " (update area left behind!)" : ", nothing else left behind");
    std::string script = ReadText(root / "lua" / "demo_version.lua");
    if (auto at = script.find("return"); at != std::string::npos) script = script.substr(at);
    while (!script.empty() && script.back() == '\n') script.pop_back();
    std::printf("installed script : lua/demo_version.lua says: %s\n", script.c_str());
    std::printf("game             : %s (quon run exit code %d)\n",
                code == kExitOk ? "started and ran its frames" : "did not run as asked", code);
    const auto audioBytes = fs::file_size(run.audioOut, ec);
    if (ec || audioBytes <= 44)
        std::printf("audio            : nothing was written to %s\n", run.audioOut.c_str());
    else
        std::printf("audio            : %s (%.1f s of WAV)\n", fs::absolute(run.audioOut, ec).c_str(),
                    static_cast<double>(audioBytes - 44) / (2.0 * Platform::kMixChannels * Platform::kMixSampleRate));
    if (!drawing) std::printf("screenshots      : none (%s)\n", Platform::Gpu::FailureReason().c_str());
    for (const auto& [frame, path, what] : shots)
        if (drawing)
            std::printf("screenshot       : %s (frame %d, %s)%s\n", fs::absolute(path, ec).c_str(), frame, what,
                        fs::exists(path) ? "" : ": not taken, the run ended first");
    std::string missedText;
    for (const std::string& m : missed) missedText += (missedText.empty() ? "" : "; ") + m;
    std::printf("milestones       : %s\n", missed.empty() ? "the main page opened, entered, exited and was unloaded; "
                                                          "every music_ and sound_ bundle played"
                                                        : ("missed: " + missedText).c_str());
    const fs::path paintingOut = !options.paintingOut.empty() ? fs::path(options.paintingOut)
                                 : options.work.empty()       ? fs::temp_directory_path() / "quon-demo-painting.png"
                                                              : work / "demo-painting.png";
    std::printf("painting         : %s\n", KeepPainting(storage, paintingOut).c_str());
    if (fs::file_size(run.traceFile, ec) > 0 && !ec)
        std::printf("trace            : %s (frame phases, script calls, loads, transfers and counters; open it in a "
                    "trace viewer)\n",
                    fs::absolute(run.traceFile, ec).c_str());
    else
        std::printf("trace            : nothing was written to %s\n", run.traceFile.c_str());
    bool ok = code == kExitOk && matching == static_cast<int>(serverList.size()) && missed.empty() &&
              ReadText(root / "version.txt") == "1.0.0.2" && fetched == static_cast<int>(changed.size()) &&
              (offered.empty() || patched > 0);
    if (ok) ok = RollbackStep(options, work, serverSource, run);
    std::printf("result           : %s\n", ok ? "the whole flow ran" : "something went wrong (see above)");
    if (options.work.empty() && ok) {
        fs::remove_all(work, ec);
        std::printf("work folder      : %s removed (--work DIR keeps the packed sets and the storage)\n", work.c_str());
    } else {
        std::printf("work folder      : %s kept\n", work.c_str());
    }
    return ok ? kExitOk : (code != kExitOk ? code : kExitFailure);
}

const CommandRegistration kDemo{CommandInfo{
    "demo", 40, [](CLI::App& app) -> std::function<int()> {
        // The option fields are written during parsing, after this setup function has returned.
        // Shared ownership keeps them alive until the returned function runs.
        auto options = std::make_shared<DemoOptions>();
        app.description("Pack the demo twice, serve the newer build on loopback, run the client through extraction, "
                        "update and the game, and sum it up.");
        app.add_option("--source", options->source, "Demo source tree")->capture_default_str();
        app.add_option("--work", options->work, "Folder for the packed sets and the storage (kept)");
        app.add_option("--frames", options->frames, "Game frames after the update")->capture_default_str();
        app.add_option("--audio-out", options->audioOut,
                       "Write the run's audio to FILE (WAV; default: quon-demo.wav in the temp folder, or demo.wav in --work)");
        app.add_option("--painting-out", options->paintingOut,
                       "Copy the painting page's PNG to FILE (default: quon-demo-painting.png in the temp folder, "
                       "or demo-painting.png in --work)");
        app.add_option("--trace-out", options->traceOut,
                       "Write the run's frame trace to FILE (Trace Event Format JSON; default: demo-trace.json beside "
                       "the audio)");
        app.add_flag("--realtime", options->realtime, "Pace frames to the wall clock");
        app.add_option("--server-program", options->serverProgram,
                       "Serve the update with PROGRAM serve in a process of its own (say, another build's quon)");
        return [options] { return Demo(*options); };
    }}};

}  // namespace
}  // namespace QuonApp
