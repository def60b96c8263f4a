// quon pack SRC OUT [--version V] [--server-tree TREE --base-url URL [--app-url URL] [--review V]...]
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

#include "Commands.h"
#include "platform/bundle/BundleBuilder.h"

namespace QuonApp {
namespace {

struct PackArgs {
    std::string source, output, version, tree, baseUrl, appUrl;
    std::vector<std::string> reviews;
};

const CommandRegistration kPack({"pack", 20, [](CLI::App& app) -> std::function<int()> {
    auto args = std::make_shared<PackArgs>();
    app.description("Build a resource set (bundles, manifest, lua/, files.txt, version.txt) from a source tree");
    app.add_option("SRC", args->source, "source tree: lua/, bundles/NAME/ with deps.txt, version.txt")->required();
    app.add_option("OUT", args->output, "folder that receives the resource set")->required();
    app.add_option("--version", args->version, "resource version (overrides SRC/version.txt)");
    auto* tree = app.add_option("--server-tree", args->tree, "also write an update server's static files here");
    auto* base = app.add_option("--base-url", args->baseUrl, "update server base address")->needs(tree);
    tree->needs(base);
    app.add_option("--app-url", args->appUrl, "address of the new app package")->needs(tree);
    app.add_option("--review", args->reviews, "app version under store review (repeatable)")->needs(tree);
    return [args] {
        Platform::PackOptions options;
        options.source = args->source;
        options.output = args->output;
        if (!args->version.empty()) options.version = args->version;
        if (!args->tree.empty())
            options.serverTree = Platform::ServerTreeOptions{args->tree, args->baseUrl, args->appUrl, args->reviews};
        const auto result = Platform::PackResourceSet(options);
        if (!result.ok) {
            std::fprintf(stderr, "quon pack: %s\n", result.error.c_str());
            return static_cast<int>(kExitFailure);
        }
        std::printf("packed %zu files into %s\n", result.files.size() + 1, args->output.c_str());
        return static_cast<int>(kExitOk);
    };
}});

}  // namespace
}  // namespace QuonApp
