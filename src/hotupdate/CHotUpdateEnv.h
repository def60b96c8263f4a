// What the update flow asks of the running app, in one place: app version, platform, device
// model, the string preference store, the system URL handler, reading a text file by lines, and
// the extraction's file copies and sync (seen in order by a test hook).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace Framework::HotUpdateEnv {

enum class Platform { Android, IOS, WindowsEditor, Other };

std::string AppVersion();
Platform CurrentPlatform();
std::string DeviceModel();
std::string GetPreference(const std::string& key, const std::string& fallback);
// False when the store could not be written (the value is then not kept).
bool SetPreference(const std::string& key, const std::string& value);
void OpenURL(const std::string& url);
// Copies with overwrite ("copy"); false with ec set on failure.
bool CopyFile(const std::string& from, const std::string& to, std::error_code& ec);
// Forces everything written so far on the storage folder's file system to disk ("sync").
bool SyncFileSystem(const std::string& path, std::string& error);
// Test hook: sees each copy, sync and preference change ("preference", "KEY=VALUE") in order.
using FileSystemObserver = std::function<void(std::string_view call, const std::string& what)>;
void SetFileSystemObserver(FileSystemObserver observer);
// Lines split at "\r\n", "\n" or "\r", with no empty last line for a final line break; an
// unreadable file gives no lines.
std::vector<std::string> ReadAllLines(const std::string& path);

}  // namespace Framework::HotUpdateEnv
