// Durable file writes for downloaded resource sets: what a crash or power loss must not tear.
// Framework code reaches fsync and its kin only through here.
#pragma once

#include <string>
#include <string_view>

namespace Platform::DurableFile {

// Writes bytes to path + ".tmp", flushes and syncs it, then renames it over path, so a reader
// sees either the old file or the whole new one. False with the reason in error on failure
// (the temporary file is removed).
bool WriteAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);
// WriteAtomic without its own sync, for files made durable together by a later SyncFileSystem.
bool WriteReplacing(const std::string& path, std::string_view bytes, std::string* error = nullptr);
// Forces everything written so far on the file system holding path to disk (one call for many
// files: syncing each small file costs many times its write).
bool SyncFileSystem(const std::string& path, std::string* error = nullptr);
// Syncs one file or folder (a folder's sync makes the renames inside it durable).
bool Sync(const std::string& path, std::string* error = nullptr);

}  // namespace Platform::DurableFile
