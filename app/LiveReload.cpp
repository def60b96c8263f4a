/*
 * Drives a reload as a small state machine stepped by BetweenFrames. Idle, it compares a fresh
 * Look with m_Seen and starts a worker on a difference; busy, it answers the worker's questions;
 * once the worker reports done, FinishPack joins it, commits the staged files and applies them.
 * Whether m_Worker is joinable is the state itself. m_Question, m_WorkerDone, m_Cancel and
 * m_Result pass between the threads under m_Mutex, with m_Changed signalling both ways. SyncNow
 * does the same work on the calling thread, without Apply.
 */
#include "LiveReload.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <utility>

#include "PackChecks.h"
#include "core/CAppConst.h"
#include "hotupdate/CResourceList.h"
#include "hotupdate/CUpdateStaging.h"
#include "platform/app/Application.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/loop/Log.h"
#include "platform/loop/Trace.h"
#include "platform/net/DurableFile.h"
#include "resources/CResourceMgr.h"
#include "script/CLuaMgr.h"

namespace fs = std::filesystem;

namespace QuonApp {
namespace {

// How long a frame's BetweenFrames may spend answering the worker's checks.
constexpr auto kCheckBudget = std::chrono::milliseconds(4);

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "lua/ui/page.lua" -> "ui/page", the name the loader is asked for; empty for other files.
std::string ModuleOf(const std::string& name) {
    // The prefix and the suffix cannot overlap, so a match has at least 8 characters and the
    // subtraction cannot wrap: "lua/ui/page.lua" has 15, and substr(4, 7) leaves "ui/page".
    if (!name.starts_with("lua/") || !name.ends_with(".lua")) return "";
    return name.substr(4, name.size() - 8);
}

std::string SizeText(uintmax_t bytes) {
    constexpr uintmax_t kMiB = uintmax_t(1) << 20;
    return bytes < kMiB ? std::to_string(bytes) + " bytes" : std::to_string(bytes / kMiB) + " MiB";
}

}  // namespace

// m_PollFrames is a divisor in BetweenFrames, so it is kept at 1 or more. Look reads m_Source,
// which must therefore stay declared before m_Seen. This first look is the baseline for later
// changes.
LiveReload::LiveReload(std::string source, int pollFrames, uintmax_t maxFileBytes)
    : m_Source(std::move(source)),
      m_PackFolder(Platform::Application::Current().PersistentDataPath() + "/watch-pack"),
      m_PollFrames(pollFrames < 1 ? 1 : pollFrames),
      m_MaxFileBytes(maxFileBytes),
      m_Seen(Look()) {
    Platform::Log::Info("watching " + m_Source + " for changes");
}

LiveReload::~LiveReload() {
    {
        // Set under the mutex so that a worker about to wait in CheckOnMainThread cannot miss it.
        // Its question then returns a refusal; otherwise the join below could wait forever.
        std::lock_guard lock(m_Mutex);
        m_Cancel = true;
    }
    m_Changed.notify_all();
    if (m_Worker.joinable()) m_Worker.join();
}

void LiveReload::BetweenFrames() {
    if (Busy()) {
        AnswerChecks();
        bool done = false;
        {
            std::lock_guard lock(m_Mutex);
            done = m_WorkerDone;
        }
        if (done) FinishPack();
    } else if (++m_Calls % m_PollFrames == 0 || std::exchange(m_LookNow, false)) {
        // Calls made while a pack runs are not counted, and a LookNow made meanwhile stays set
        // until the worker is joined. When the count itself is due, the flag is not read and
        // causes one more look on the next idle call.
        Snapshot now = Look();
        if (now != m_Seen) {
            // Recorded before the pack starts: a refused tree is not packed again until it changes
            // once more, and an edit made during the pack differs from this snapshot and starts
            // another.
            m_Seen = std::move(now);
            StartPack();
        }
    }
    UnloadWaitingBundles();
}

bool LiveReload::SyncNow() {
    if (const std::string big = Oversized(m_Seen); !big.empty()) {
        Platform::Log::Error("live reload refused: " + big + " (the stored set is kept)");
        return false;
    }
    // CheckPackedFile is passed directly: through CheckOnMainThread this thread would wait for an
    // answer only it can give. The pack writes to the worker's m_PackFolder, so this must not run
    // while Busy().
    const Packed packed = PackAndStage(CheckPackedFile);
    if (!Commit(packed)) return false;
    if (!packed.changed.empty())
        Platform::Log::Info("live reload: the stored set now holds " + m_Source + " as it is (" +
                            std::to_string(packed.changed.size()) + " file(s) changed)");
    return true;
}

LiveReload::Snapshot LiveReload::Look() const {
    Snapshot snapshot;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(m_Source, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        snapshot[it->path().string()] = {it->last_write_time(ec), it->file_size(ec)};
    }
    return snapshot;
}

std::string LiveReload::Oversized(const Snapshot& snapshot) const {
    for (const auto& [path, stamp] : snapshot)
        if (stamp.size > m_MaxFileBytes)
            return fs::path(path).lexically_relative(m_Source).generic_string() + " is " + SizeText(stamp.size) +
                   ", above the " + SizeText(m_MaxFileBytes) + " a live reload takes (--watch-max-mib)";
    return "";
}

void LiveReload::StartPack() {
    if (const std::string big = Oversized(m_Seen); !big.empty()) {
        Platform::Log::Error("live reload refused: " + big + " (the running set is kept)");
        return;
    }
    m_WorkerDone = false;
    m_Cancel = false;
    m_Worker = std::thread([this] {
        Packed packed = PackAndStage([this](const std::string& path, const std::vector<uint8_t>& bytes,
                                            const Platform::BundleLookup& bundles) {
            return CheckUsesEngine(path) ? CheckOnMainThread(path, bytes, bundles) : CheckPackedFile(path, bytes, bundles);
        });
        std::lock_guard lock(m_Mutex);
        m_Result = std::move(packed);
        m_WorkerDone = true;
        m_Changed.notify_all();
    });
}

void LiveReload::FinishPack() {
    // The join makes Busy() false again and ends the worker's access to m_Result, which can then
    // be moved out without the lock.
    m_Worker.join();
    const Packed packed = std::move(m_Result);
    Platform::Trace::Scope slice("live reload");
    if (Commit(packed) && !packed.changed.empty()) Apply(packed.changed);
}

std::string LiveReload::CheckOnMainThread(const std::string& path, const std::vector<uint8_t>& bytes,
                                          const Platform::BundleLookup& bundles) {
    // The question lives on the worker's stack and points to the caller's data. m_Question is
    // therefore cleared under the lock before returning, so the main thread never finds a pointer
    // to a finished call.
    Question question;
    question.path = &path;
    question.bytes = &bytes;
    question.bundles = &bundles;
    std::unique_lock lock(m_Mutex);
    if (m_Cancel) return "the run is ending";
    m_Question = &question;
    m_Changed.notify_all();
    m_Changed.wait(lock, [&] { return question.answered || m_Cancel; });
    m_Question = nullptr;
    return question.answered ? question.answer : "the run is ending";
}

void LiveReload::AnswerChecks() {
    // One deadline covers the whole call: after a check of 1 ms, 3 of the 4 ms are left for
    // further questions. Without a question the frame waits here for the rest, and a check once
    // begun runs to its end even past the deadline.
    const auto until = std::chrono::steady_clock::now() + kCheckBudget;
    std::unique_lock lock(m_Mutex);
    while (!m_WorkerDone) {
        // An answered question stays in m_Question until the worker wakes and clears it; without
        // the answered test it would be checked twice.
        if (!m_Changed.wait_until(lock, until, [&] { return m_WorkerDone || (m_Question && !m_Question->answered); }))
            return;  // the frame's budget is spent; the worker waits for the next one
        if (m_WorkerDone) return;
        Question* question = m_Question;
        lock.unlock();  // the worker waits for the answer, so what the question points to stays
        std::string answer = CheckPackedFile(*question->path, *question->bytes, *question->bundles);
        lock.lock();
        question->answer = std::move(answer);
        question->answered = true;
        m_Changed.notify_all();
    }
}

LiveReload::Packed LiveReload::PackAndStage(const Check& check) const {
    Packed packed;
    Platform::PackOptions options;
    options.source = m_Source;
    options.output = m_PackFolder;
    options.checkFile = check;
    const Platform::PackResult result = Platform::PackResourceSet(options);
    if (!result.ok) {
        packed.error = result.error;
        return packed;
    }
    // From here on the tree counts as accepted. A staging failure goes to storeError with ok left
    // true, which lets Commit tell a refused tree from a storage failure.
    packed.ok = true;
    const fs::path pack(m_PackFolder);
    packed.list = ReadText(pack / "files.txt");
    packed.version = ReadText(pack / "version.txt");
    packed.changed = ChangedFiles(packed.list);
    // Staged as an update stages its downloads: the game's folder only ever holds the old set or the new.
    Framework::CUpdateStaging staging(Framework::CAppConst::AssetBundleRootPath());
    std::set<std::string> prepared;
    for (const std::string& name : packed.changed) {
        if (!staging.PrepareDownload(name, packed.storeError, prepared)) return packed;
        std::error_code ec;
        fs::copy_file(pack / name, staging.StagedPath(name), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            packed.storeError = "cannot stage " + name + ": " + ec.message();
            return packed;
        }
    }
    // The commit syncs the staged files before its journal; written out here, off the main
    // thread, that sync finds little left to do (a large asset took seconds between two frames).
    if (!packed.changed.empty()) Platform::DurableFile::SyncFileSystem(staging.AreaPath());
    return packed;
}

bool LiveReload::Commit(const Packed& packed) {
    if (!packed.ok) {
        Platform::Log::Error("live reload refused: " + packed.error + " (the running set is kept)");
        return false;
    }
    std::string error = packed.storeError;
    if (error.empty() && !packed.changed.empty())
        Framework::CUpdateStaging(Framework::CAppConst::AssetBundleRootPath())
            .Commit(packed.changed, packed.list, packed.version, error);
    if (!error.empty()) {
        Platform::Log::Error("live reload not stored: " + error + " (the running set is kept)");
        return false;
    }
    return true;
}

std::vector<std::string> LiveReload::ChangedFiles(const std::string& newList) const {
    using Framework::CResourceList;
    const auto stored = CResourceList::LocalDigests(
        CResourceList::SplitLines(ReadText(Framework::CAppConst::AssetBundleRootPath() + "files.txt")));
    std::vector<std::string> changed;
    // Stored {a: 1, b: 2} against new {a: 1, b: 3, c: 4} gives b and c. A name that only the
    // stored list has is not reported.
    for (const auto& [name, md5] : CResourceList::LocalDigests(CResourceList::SplitLines(newList))) {
        auto it = stored.find(name);
        if (it == stored.end() || it->second != md5) changed.push_back(name);
    }
    return changed;
}

void LiveReload::Apply(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (const std::string module = ModuleOf(name); !module.empty()) {
            if (Framework::CLuaMgr::s_Instance.Get()) Framework::CLuaMgr::Instance().ReloadModule(module);
        } else if (name == Platform::BundleFormat::kManifestFile) {
            // Reference counts were taken along the old dependency lists; they are walked back
            // along the same lists, so the new ones wait for the next start.
            Platform::Log::Warning("live reload: the bundle dependency lists changed; they apply from the next start");
        } else if (name.find('/') == std::string::npos && !Framework::CResourceList::IsListOrVersionName(name)) {
            // What is left is a name without a folder that is no list, version or manifest: a
            // bundle. Unloading is tried at once below, then on each BetweenFrames until it
            // succeeds.
            m_Waiting.insert(name);
        }
    }
    UnloadWaitingBundles();
}

void LiveReload::UnloadWaitingBundles() {
    for (auto it = m_Waiting.begin(); it != m_Waiting.end();) {
        const std::optional<std::string> holders = Framework::CResourceMgr::Instance().UnloadReplacedBundle(*it);
        if (holders) {
            if (m_Told.insert(*it).second)
                Platform::Log::Info("live reload: bundle " + *it + " waits until its holders let go: " + *holders);
            ++it;
            continue;
        }
        Platform::Log::Info("live reload: bundle " + *it + " replaced; its next request loads the new file");
        // Copied because the erase destroys the string that *it refers to. Forgetting the name in
        // m_Told lets a later replacement of the same bundle log its holders again.
        const std::string name = *it;
        m_Told.erase(name);
        it = m_Waiting.erase(it);
        if (Framework::CLuaMgr::s_Instance.Get()) Framework::CLuaMgr::Instance().NotifyReload(name);
    }
}

}  // namespace QuonApp
