#include "LiveReload.h"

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
#include "resources/CResourceMgr.h"
#include "script/CLuaMgr.h"

namespace fs = std::filesystem;

namespace QuonApp {
namespace {

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "lua/ui/page.lua" -> "ui/page", the name the loader is asked for; empty for other files.
std::string ModuleOf(const std::string& name) {
    if (!name.starts_with("lua/") || !name.ends_with(".lua")) return "";
    return name.substr(4, name.size() - 8);
}

}  // namespace

LiveReload::LiveReload(std::string source, int pollFrames)
    : m_Source(std::move(source)),
      m_PackFolder(Platform::Application::Current().PersistentDataPath() + "/watch-pack"),
      m_PollFrames(pollFrames < 1 ? 1 : pollFrames),
      m_Seen(Look()) {
    Platform::Log::Info("watching " + m_Source + " for changes");
}

void LiveReload::BetweenFrames() {
    if (++m_Calls % m_PollFrames == 0 || std::exchange(m_LookNow, false)) {
        Snapshot now = Look();
        if (now != m_Seen) {
            m_Seen = std::move(now);
            Repack();
        }
    }
    UnloadWaitingBundles();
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

void LiveReload::Repack() {
    Platform::PackOptions options;
    options.source = m_Source;
    options.output = m_PackFolder;
    options.checkFile = CheckPackedFile;
    const Platform::PackResult packed = Platform::PackResourceSet(options);
    if (!packed.ok) {
        Platform::Log::Error("live reload refused: " + packed.error + " (the running set is kept)");
        return;
    }
    const std::vector<std::string> changed = ChangedFiles(ReadText(fs::path(m_PackFolder) / "files.txt"));
    if (changed.empty()) return;
    std::string error;
    if (!CommitIntoStorage(changed, error)) {
        Platform::Log::Error("live reload not stored: " + error + " (the running set is kept)");
        return;
    }
    Apply(changed);
}

std::vector<std::string> LiveReload::ChangedFiles(const std::string& newList) const {
    using Framework::CResourceList;
    const auto stored = CResourceList::LocalDigests(
        CResourceList::SplitLines(ReadText(Framework::CAppConst::AssetBundleRootPath() + "files.txt")));
    std::vector<std::string> changed;
    for (const auto& [name, md5] : CResourceList::LocalDigests(CResourceList::SplitLines(newList))) {
        auto it = stored.find(name);
        if (it == stored.end() || it->second != md5) changed.push_back(name);
    }
    return changed;
}

// Staged and committed as an update is: the game's folder only ever holds the old set or the new.
bool LiveReload::CommitIntoStorage(const std::vector<std::string>& names, std::string& error) const {
    Framework::CUpdateStaging staging(Framework::CAppConst::AssetBundleRootPath());
    std::set<std::string> prepared;
    for (const std::string& name : names) {
        if (!staging.PrepareDownload(name, error, prepared)) return false;
        std::error_code ec;
        fs::copy_file(fs::path(m_PackFolder) / name, staging.StagedPath(name), ec);
        if (ec) {
            error = "cannot stage " + name + ": " + ec.message();
            return false;
        }
    }
    const fs::path pack(m_PackFolder);
    return staging.Commit(names, ReadText(pack / "files.txt"), ReadText(pack / "version.txt"), error);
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
        m_Told.erase(*it);
        it = m_Waiting.erase(it);
    }
}

}  // namespace QuonApp
