// Packaged content (jar:file://ARCHIVE!/ENTRY): entries of the app's own archive, served on the
// main thread like a finished transfer, with the same file, digest and error handling.
#include "platform/net/HttpService.h"

#include <nettle/md5.h>
#include <nettle/sha2.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/net/HttpTransfer.h"

namespace Platform {

// Does all its work on the calling thread and picks the outcome on the way: Fail() for a malformed
// URL, an archive that does not open or a read or write error, 404 for an entry that cannot be
// found or opened, otherwise 200. The URL must already start with kJarPrefix, because that many
// characters are cut off unchecked. The digests are started and fed here but not finalised.
void HttpService::ServePackaged(HttpRequest::Transfer& t) {
    // jar:file://ARCHIVE!/ENTRY
    std::string rest = t.url.substr(kJarPrefix.size());
    size_t bang = rest.find("!/");
    if (bang == std::string::npos) {
        t.Fail("malformed packaged-content URL: " + t.url);
        return;
    }
    std::string path = rest.substr(0, bang);
    // Skips both separator characters: after the prefix, /data/app.zip!/img/a.png gives the path
    // /data/app.zip and the entry img/a.png.
    std::string entry = rest.substr(bang + 2);
    void*& slot = m_Archives[path];
    if (!slot) {
        int err = 0;
        slot = zip_open(path.c_str(), ZIP_RDONLY, &err);
        if (!slot) {
            // Removes the null slot that operator[] made, so a later request tries to open the
            // archive again.
            m_Archives.erase(path);
            t.Fail("cannot open package " + path);
            return;
        }
    }
    auto* archive = static_cast<zip_t*>(slot);
    zip_stat_t st;
    zip_file_t* file = nullptr;
    if (zip_stat(archive, entry.c_str(), 0, &st) != 0 || !(file = zip_fopen(archive, entry.c_str(), 0))) {
        // networkError stays false here, so a missing entry reads as an answer with a status,
        // unlike the Fail() cases.
        t.responseCode = 404;
        t.error = "HTTP/1.1 404 Not Found";
        return;
    }
    if (!t.downloadPath.empty()) t.file = std::fopen(t.downloadPath.c_str(), "wb");
    if (!t.downloadPath.empty() && !t.file) {
        zip_fclose(file);
        t.Fail("cannot write " + t.downloadPath + ": " + std::strerror(errno));
        return;
    }
    if (t.computeMd5) md5_init(&t.md5);
    if (t.computeSha256) sha256_init(&t.sha256);
    t.expected = st.size;
    uint64_t received = 0;
    // The extra byte keeps the buffer non-empty for a zero-length entry. A 10-byte entry gets 11
    // bytes: one read returns 10, the next returns 0 and ends the loop.
    std::vector<uint8_t> chunk(std::min<uint64_t>(st.size, 1 << 20) + 1);
    while (true) {
        zip_int64_t n = zip_fread(file, chunk.data(), chunk.size());
        if (n < 0) {
            t.Fail("cannot read " + entry + " from " + path);
            break;
        }
        if (n == 0) break;
        if (t.file) {
            if (std::fwrite(chunk.data(), 1, n, t.file) != static_cast<size_t>(n)) {
                t.Fail("cannot write " + t.downloadPath + ": " + std::strerror(errno));
                break;
            }
        } else {
            t.body.insert(t.body.end(), chunk.begin(), chunk.begin() + n);
        }
        if (t.computeMd5) md5_update(&t.md5, n, chunk.data());
        if (t.computeSha256) sha256_update(&t.sha256, n, chunk.data());
        received += n;
    }
    t.received = received;
    zip_fclose(file);
    if (t.error.empty()) t.responseCode = 200;
}

}  // namespace Platform
