/*
 * Keeps bundle dependency lists in the order they were added and converts them to and from JSON,
 * so that the list the asset build writes with ToJson can be read back by Parse, directly or
 * through FromBundle.
 */
#include "platform/bundle/BundleManifest.h"

#include <nlohmann/json.hpp>

namespace Platform {

std::optional<BundleManifest> BundleManifest::Parse(std::string_view json, std::string& error) {
    try {
        const auto doc = nlohmann::json::parse(json);
        BundleManifest manifest;
        // at() and get() throw on a missing key or wrong type, so these cases reach the handler
        // below just like broken JSON.
        for (const auto& item : doc.at("bundles"))
            manifest.Add(item.at("name").get<std::string>(), item.at("dependencies").get<std::vector<std::string>>());
        return manifest;
    } catch (const nlohmann::json::exception& e) {
        error = std::string("damaged manifest (") + e.what() + ")";
        return std::nullopt;
    }
}

std::optional<BundleManifest> BundleManifest::FromBundle(Bundle& bundle, std::string& error) {
    const TextAssetPtr text = bundle.LoadText(BundleFormat::kManifestAsset);
    if (!text) {
        error = "no manifest asset in " + bundle.Path();
        return std::nullopt;
    }
    return Parse(text->text, error);
}

void BundleManifest::Add(std::string bundle, std::vector<std::string> dependencies) {
    // Adding a bundle again replaces its dependencies but keeps its first place in the order. The
    // name is copied here before the next line moves it.
    if (!m_Dependencies.count(bundle)) m_Order.push_back(bundle);
    m_Dependencies[std::move(bundle)] = std::move(dependencies);
}

const std::vector<std::string>& BundleManifest::GetAllDependencies(const std::string& bundle) const {
    // Static, so the returned reference stays valid for an unknown bundle.
    static const std::vector<std::string> kNone;
    auto it = m_Dependencies.find(bundle);
    return it == m_Dependencies.end() ? kNone : it->second;
}

std::string BundleManifest::ToJson() const {
    nlohmann::ordered_json doc;
    doc["format"] = BundleFormat::kVersion;
    doc["bundles"] = nlohmann::ordered_json::array();
    for (const auto& name : m_Order)
        doc["bundles"].push_back({{"name", name}, {"dependencies", m_Dependencies.at(name)}});
    return doc.dump(1) + "\n";
}

}  // namespace Platform
