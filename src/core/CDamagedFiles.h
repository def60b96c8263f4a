// Stored files found damaged, remembered in the storage folder's ".damaged" (one name a line,
// rewritten atomically) so that the next update fetches them again even when their listed digest
// is unchanged. Names are relative to the storage folder, as in "files.txt".
#pragma once

#include <set>
#include <string>

namespace Framework::CDamagedFiles {

std::set<std::string> Load();
// Remembers a file by its path; files outside the storage folder are not ours and are ignored.
void MarkPath(const std::string& path);
void Mark(const std::string& name);
void ClearAll();
// Checks every stored file against the storage folder's "files.txt" and marks each that is
// missing or whose digest differs; logs each one. Returns how many differ.
int VerifyStoredFiles();

}  // namespace Framework::CDamagedFiles
