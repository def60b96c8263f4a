/*
 * Gives the update code its access to the device: file copies, syncs, preferences, app details and
 * line-by-line reading, mostly by forwarding to the platform layer. The copy, the sync and the
 * preference write report to one shared observer, and only after they succeed. Reads and failed
 * calls are not reported.
 */
#include "hotupdate/CHotUpdateEnv.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/app/Application.h"
#include "platform/app/Preferences.h"
#include "platform/net/DurableFile.h"

namespace Framework::HotUpdateEnv {
namespace {

FileSystemObserver& Observer() {
    static FileSystemObserver observer;
    return observer;
}

// With no observer set the std::function is empty, and calling it would throw, hence the test.
void Tell(std::string_view call, const std::string& what) {
    if (Observer()) Observer()(call, what);
}

}  // namespace

void SetFileSystemObserver(FileSystemObserver observer) { Observer() = std::move(observer); }

bool CopyFile(const std::string& from, const std::string& to, std::error_code& ec) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) Tell("copy", to);
    return !ec;
}

bool SyncFileSystem(const std::string& path, std::string& error) {
    if (!::Platform::DurableFile::SyncFileSystem(path, &error)) return false;
    Tell("sync", path);
    return true;
}

std::string AppVersion() { return ::Platform::Application::Current().Version(); }

// The leading :: is needed: inside this namespace plain Platform is the enum returned here.
Platform CurrentPlatform() {
    switch (::Platform::Application::Current().Platform()) {
        case ::Platform::AppPlatform::Android: return Platform::Android;
        case ::Platform::AppPlatform::IOS: return Platform::IOS;
        case ::Platform::AppPlatform::WindowsEditor: return Platform::WindowsEditor;
        default: return Platform::Other;
    }
}

std::string DeviceModel() { return ::Platform::Application::Current().DeviceModel(); }

std::string GetPreference(const std::string& key, const std::string& fallback) {
    return ::Platform::Preferences::Current().GetString(key, fallback);
}

bool SetPreference(const std::string& key, const std::string& value) {
    if (!::Platform::Preferences::Current().SetString(key, value)) return false;
    Tell("preference", key + "=" + value);
    return true;
}

void OpenURL(const std::string& url) { ::Platform::Application::Current().OpenURL(url); }

std::vector<std::string> ReadAllLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    // A file that cannot be opened gives no lines, just like an empty one.
    if (!in) return lines;
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::string line;
    // CR, LF and CRLF each end one line: "a\r\n\nb" gives "a", "" and "b".
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            // A moved-from string has unspecified content, so it is emptied before reuse.
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // Keeps a last line without a line end; a final line end adds no empty line.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace Framework::HotUpdateEnv
