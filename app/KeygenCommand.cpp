// quon keygen KEY: a new Ed25519 key pair for signing resource lists. KEY receives the private key
// (64 hexadecimal digits, readable by its owner only; never printed), KEY.pub the public key,
// which is also printed: build the app with -DQUON_UPDATE_PUBLIC_KEY=<it> and pack with
// `quon pack --sign-key KEY`.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "Commands.h"
#include "platform/codec/Codec.h"

namespace QuonApp {
namespace {

// Created new (an existing key is never overwritten) with owner-only access.
bool WriteNewFile(const std::string& path, const std::string& text, mode_t mode, std::string& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) error = "cannot write " + path + ": " + std::strerror(errno);
    return ok;
}

const CommandRegistration kKeygen({"keygen", 25, [](CLI::App& app) -> std::function<int()> {
    auto path = std::make_shared<std::string>();
    app.description("Make an Ed25519 key pair for signed resource lists: KEY (private) and KEY.pub");
    app.add_option("KEY", *path, "file that receives the private key (must not exist)")->required();
    return [path] {
        namespace Codec = Platform::Codec;
        try {
            const Codec::Bytes key = Codec::Ed25519NewPrivateKey();
            const std::string publicHex = Codec::HexEncode(Codec::Ed25519PublicKey(key));
            std::string error;
            if (!WriteNewFile(*path, Codec::HexEncode(key) + "\n", 0600, error) ||
                !WriteNewFile(*path + ".pub", publicHex + "\n", 0644, error)) {
                std::fprintf(stderr, "quon keygen: %s\n", error.c_str());
                return static_cast<int>(kExitFailure);
            }
            std::printf("public key: %s\n", publicHex.c_str());
            std::printf("build the app with -DQUON_UPDATE_PUBLIC_KEY=%s\n", publicHex.c_str());
            return static_cast<int>(kExitOk);
        } catch (const Codec::CodecError& e) {
            std::fprintf(stderr, "quon keygen: %s\n", e.what());
            return static_cast<int>(kExitFailure);
        }
    };
}});

}  // namespace
}  // namespace QuonApp
