// What the update flow asks of the running app, in one place: app version, platform, device
// model, the string preference store, the system URL handler, and reading a text file by lines.
#pragma once

#include <string>
#include <vector>

namespace Framework::HotUpdateEnv {

enum class Platform { Android, IOS, WindowsEditor, Other };

std::string AppVersion();
Platform CurrentPlatform();
std::string DeviceModel();
std::string GetPreference(const std::string& key, const std::string& fallback);
void SetPreference(const std::string& key, const std::string& value);
void OpenURL(const std::string& url);
// Lines split at "\r\n", "\n" or "\r", with no empty last line for a final line break; an
// unreadable file gives no lines.
std::vector<std::string> ReadAllLines(const std::string& path);

}  // namespace Framework::HotUpdateEnv
