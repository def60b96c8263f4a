/*
 * Replaces files by way of a temporary neighbour and a rename, and forces files, folders or a
 * whole file system to disk. Both writers share WriteThenRename and differ only in whether the
 * data is synced before the rename. Until that rename the target is untouched, so each earlier
 * failure leaves the old content in place.
 */
#include "platform/net/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Platform::DurableFile {
namespace {

// Reads errno, so WriteThenRename calls it before the close and unlink that could overwrite the
// value. The result is false in every case, which lets callers return it directly.
bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

bool WriteThenRename(const std::string& path, std::string_view bytes, bool sync, std::string* error) {
    std::string temp = path + ".tmp";
    // A fresh file, never written through a link left at the temporary name.
    ::unlink(temp.c_str());
    // O_EXCL makes the open fail if something has taken the name again since the unlink.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(error, "cannot create " + temp);
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than offered, so the loop goes on from done; an interrupted
        // call is simply repeated.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail(error, "cannot write " + temp);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (sync && ::fsync(fd) != 0) {
        Fail(error, "cannot sync " + temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    // Some file systems report a failed write only at close, so this is checked while the old file
    // still stands.
    if (::close(fd) != 0) {
        Fail(error, "cannot close " + temp);
        ::unlink(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        Fail(error, "cannot rename " + temp + " to " + path);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool WriteAtomic(const std::string& path, std::string_view bytes, std::string* error) {
    return WriteThenRename(path, bytes, true, error);
}

bool WriteReplacing(const std::string& path, std::string_view bytes, std::string* error) {
    return WriteThenRename(path, bytes, false, error);
}

bool SyncFileSystem(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(error, "cannot open " + path);
    int rc = ::syncfs(fd);
    ::close(fd);
    return rc == 0 || Fail(error, "cannot sync " + path);
}

bool Sync(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(error, "cannot open " + path);
    int rc = ::fsync(fd);
    ::close(fd);
    return rc == 0 || Fail(error, "cannot sync " + path);
}

}  // namespace Platform::DurableFile
