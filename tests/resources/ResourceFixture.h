// A storage folder with a resource set made on the spot, and a fresh resource manager.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BundleTestFiles.h"
#include "platform/app/Application.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/loop/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "resources/CResourceMgr.h"

namespace ResourceTest {

using namespace Framework;
using Platform::LogLevel;

// Gives each test a folder named after it and a manifest kept in memory. Bundles are added first;
// InitMgr() then writes the manifest and has the manager read it. Dependencies added later stay
// unknown to the manager until WriteManifest() and Init() run again.
class ResourceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        storage = BundleTest::TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Must come before the manager's Init, which looks for the manifest in the "quon" folder
        // below this path.
        Platform::Application::Current().SetPersistentDataPath(storage.string());
        root = storage / "quon";
        std::filesystem::create_directories(root);
    }

    // A bundle file with one text asset "<name>_text"; deps go into the manifest as given.
    void AddBundle(const std::string& name, std::vector<std::string> deps = {},
                   std::vector<Platform::BundleSourceFile> files = {}) {
        files.push_back({name + "_text.txt", BundleTest::Bytes("text of " + name)});
        BundleTest::WriteFile(root / name, Platform::BuildBundleArchive(name, std::move(files)));
        manifest.Add(name, std::move(deps));
    }
    // Listed in the manifest, but its file is missing.
    void AddMissing(const std::string& name, std::vector<std::string> deps = {}) { manifest.Add(name, std::move(deps)); }
    void WriteManifest() {
        // The manifest is itself packed as a bundle archive holding one JSON file.
        BundleTest::WriteFile(root / Platform::BundleFormat::kManifestFile,
                              Platform::BuildBundleArchive("manifest", {{"manifest.json", BundleTest::Bytes(manifest.ToJson())}}));
    }
    CResourceMgr& Mgr() { return CResourceMgr::Instance(); }
    CResourceMgr& InitMgr() {
        WriteManifest();
        CResourceMgr::Instance().Init();
        return CResourceMgr::Instance();
    }
    // Looks the record up without adding a reference, so checking does not change the count. -1000
    // stands for "not in use" and cannot be mistaken for a real count; a bundle waiting to be
    // unloaded gives it too.
    int Count(const std::string& name) {
        auto record = Mgr().GetAssetBundleDontAddRef(name);
        return record ? record->refCount() : -1000;
    }
    bool Pending(const std::string& name) { return Mgr().GetPendingAsset(name) != nullptr; }
    bool Known(const std::string& name) { return Mgr().GetAssetBundleDontAddRef(name) || Pending(name); }
    void Frame() { Platform::Engine::Current().Step(0.02f); }
    // Frames until the condition holds (background reads take real time).
    template <class F>
    bool FramesUntil(F done, int limit = 500) {
        // The condition may be called twice a round, so it should have no side effects. With the
        // default limit the sleeps add up to at least 0.1 s before this gives up.
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Frame();
            if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }
    CLoadInfoPtr Request(const std::string& name, std::vector<std::string>* calls = nullptr, std::string resName = "") {
        auto info = std::make_shared<CLoadInfo>();
        info->assetBundleName = name;
        info->assetBundlePath = (root / name).string();
        info->resName = resName;
        // The callback keeps only a pointer to the caller's list, which must outlive the request.
        // A missing bundle is written down as "name:absent".
        if (calls)
            info->loadCompleted = [calls, name](const std::string&, const Platform::BundlePtr& ab, EResType,
                                                const Platform::ScriptParams&) {
                calls->push_back(name + (ab ? "" : ":absent"));
            };
        return info;
    }

    std::filesystem::path storage, root;
    Platform::BundleManifest manifest;
    Platform::LogCapture log;
};

}  // namespace ResourceTest
