#include "hotupdate/CHotUpdateEnv.h"

#include <fstream>
#include <sstream>

#include "platform/app/Application.h"
#include "platform/app/Preferences.h"

namespace Framework::HotUpdateEnv {

std::string AppVersion() { return ::Platform::Application::Current().Version(); }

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

void SetPreference(const std::string& key, const std::string& value) {
    ::Platform::Preferences::Current().SetString(key, value);
}

void OpenURL(const std::string& url) { ::Platform::Application::Current().OpenURL(url); }

std::vector<std::string> ReadAllLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    if (!in) return lines;
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace Framework::HotUpdateEnv
