// The bundle manifest: every bundle's complete dependency list (direct and indirect, in the
// order the asset build fixed). It is the asset "manifest" of the bundle file "manifest", which
// sits next to the bundles.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/bundle/Bundle.h"

namespace Platform {

namespace BundleFormat {
inline constexpr const char* kManifestFile = "manifest";
inline constexpr const char* kManifestAsset = "manifest";
}  // namespace BundleFormat

class BundleManifest {
public:
    // Null with `error` set when the text is not a manifest.
    static std::optional<BundleManifest> Parse(std::string_view json, std::string& error);
    static std::optional<BundleManifest> FromBundle(Bundle& bundle, std::string& error);

    void Add(std::string bundle, std::vector<std::string> dependencies);
    // Empty for a bundle the manifest does not know.
    const std::vector<std::string>& GetAllDependencies(const std::string& bundle) const;
    const std::vector<std::string>& GetAllAssetBundles() const { return m_Order; }
    std::string ToJson() const;

private:
    std::vector<std::string> m_Order;
    std::unordered_map<std::string, std::vector<std::string>> m_Dependencies;
};

}  // namespace Platform
