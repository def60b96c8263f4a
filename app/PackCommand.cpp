// quon pack SRC OUT [--version V] [--server-tree TREE --base-url URL [--app-url URL] [--review V]...
//           [--rollout PERCENT]] [--sign-key KEY] [--no-main] [--previous SET...]
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "Commands.h"
#include "PackChecks.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/codec/Codec.h"

namespace QuonApp {
namespace {

// The private key written by `quon keygen`.
Platform::Codec::Bytes ReadPrivateKey(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A CodecError here, as for bad hex or a wrong length below, lets the command report all key
    // problems through one catch.
    if (!in) throw Platform::Codec::CodecError("cannot read the key file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    auto key = Platform::Codec::HexDecode(text.str());
    // Ed25519 keys have a fixed length, so a cut-off or padded file is refused here rather than
    // when the first signature is made.
    if (key.size() != Platform::Codec::kEd25519KeySize)
        throw Platform::Codec::CodecError("the key file " + path + " holds no Ed25519 private key");
    return key;
}

// CLI11 keeps references to these fields and fills them while parsing, so the object must stay at
// one address until the command has run.
struct PackArgs {
    std::string source, output, version, tree, baseUrl, appUrl, signKey;
    std::vector<std::string> reviews, previous;
    bool noMain = false;
    // 0 means no staged rollout was asked for: the option's range check admits 1 to 100, so a
    // parsed value is never 0.
    int rollout = 0;
};

// This callback only declares the options and returns the action. The fields still hold their
// defaults while it runs, so anything that depends on them belongs in the returned lambda.
const CommandRegistration kPack({"pack", 20, [](CLI::App& app) -> std::function<int()> {
    auto args = std::make_shared<PackArgs>();
    app.description("Build a resource set (bundles, manifest, lua/, files.txt, version.txt) from a source tree");
    app.add_option("SRC", args->source, "source tree: lua/, bundles/NAME/ with deps.txt, version.txt")->required();
    app.add_option("OUT", args->output, "folder that receives the resource set")->required();
    app.add_option("--version", args->version, "resource version (overrides SRC/version.txt)");
    auto* tree = app.add_option("--server-tree", args->tree, "also write an update server's static files here");
    auto* base = app.add_option("--base-url", args->baseUrl, "update server base address")->needs(tree);
    // Completes the pair: base needs tree above, and tree can need base only once both exist.
    // Giving either option alone is a parse error.
    tree->needs(base);
    app.add_option("--app-url", args->appUrl, "address of the new app package")->needs(tree);
    app.add_option("--review", args->reviews, "app version under store review (repeatable)")->needs(tree);
    app.add_option("--rollout", args->rollout,
                   "a staged rollout to PERCENT of the players (1 to 100): the set goes beside the current one and "
                   "rollout.txt names it; the control file keeps announcing the current version")
        ->needs(tree)
        ->check(CLI::Range(1, 100));
    app.add_option("--sign-key", args->signKey,
                   "also sign the set with this private key (quon keygen): files.sha256 (SHA-256 of files.txt and of "
                   "every file), files.sha256.sig and files.txt.sig, Ed25519 signatures of them");
    app.add_flag("--no-main", args->noMain,
                 "Pack a set without lua/luaMain.lua (content only; a game cannot start on it alone)");
    app.add_option("--previous", args->previous,
                   "earlier resource sets (quon pack outputs): also write patches.txt and patches/ with a patch "
                   "from each of their files this set changes (kept when below 60% of the new file)")
        ->check(CLI::ExistingDirectory);
    // Copying the shared_ptr keeps the parsed values alive after the registration callback has
    // returned.
    return [args] {
        if (const std::string missing = MissingMain(args->source, args->noMain); !missing.empty()) {
            std::fprintf(stderr, "quon pack: %s\n", missing.c_str());
            // The lambda declares no return type, so its returns must all agree; the casts make
            // each one an int.
            return static_cast<int>(kExitFailure);
        }
        Platform::PackOptions options;
        options.source = args->source;
        options.output = args->output;
        options.checkFile = CheckPackedFile;
        options.previous = args->previous;
        // Left unset when the option is absent, so the tree's own version.txt decides.
        if (!args->version.empty()) options.version = args->version;
        if (!args->tree.empty())
            options.serverTree =
                Platform::ServerTreeOptions{args->tree, args->baseUrl, args->appUrl, args->reviews, args->rollout};
        if (!args->signKey.empty()) {
            Platform::Codec::Bytes key;
            try {
                // The key is read before packing starts, so an unusable key file ends the command
                // with no output written.
                key = ReadPrivateKey(args->signKey);
            } catch (const Platform::Codec::CodecError& e) {
                std::fprintf(stderr, "quon pack: %s\n", e.what());
                return static_cast<int>(kExitFailure);
            }
            // The key is captured by value because it is local to this block, while
            // PackResourceSet calls the function after the block has ended.
            options.signList = [key](const std::string& bytes) {
                namespace Codec = Platform::Codec;
                // Gives one line of hex text: a 64-byte signature becomes 128 digits plus the
                // newline, 129 bytes.
                return Codec::HexEncode(Codec::Ed25519Sign(key, Codec::AsBytes(bytes))) + "\n";
            };
        }
        const auto result = Platform::PackResourceSet(options);
        if (!result.ok) {
            std::fprintf(stderr, "quon pack: %s\n", result.error.c_str());
            return static_cast<int>(kExitFailure);
        }
        std::printf("packed %zu files into %s\n", result.files.size() + 1, args->output.c_str());
        // Depends on the option, not on the outcome, so a run where no patch was kept still
        // reports 0 patches.
        if (!args->previous.empty())
            std::printf("wrote %d patches of %llu bytes for %llu bytes of changed files\n", result.patches,
                        static_cast<unsigned long long>(result.patchBytes),
                        static_cast<unsigned long long>(result.patchedWholeBytes));
        return static_cast<int>(kExitOk);
    };
}});

}  // namespace
}  // namespace QuonApp
