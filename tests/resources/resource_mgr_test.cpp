/*
 * Checks how CResourceMgr counts references to bundles and what becomes of them at zero. A load
 * adds a reference to the bundle and along its dependency paths, and a release takes the same ones
 * away. At zero a record leaves the bundles in use and waits, still loaded, until a later frame
 * unloads it or a new request brings it back. The tests write their bundles first, then run Init,
 * then compare counts; requests come from C++ and from Lua.
 */
#include <thread>

#include "ResourceFixture.h"
#include "platform/bundle/BuiltinResources.h"
#include "platform/lua/LuaEnvironment.h"
#include "platform/scene/SceneObject.h"

using namespace ResourceTest;

TEST_F(ResourceFixture, InstanceIsANodeUnderTheManagerRoot) {
    CResourceMgr& mgr = Mgr();
    EXPECT_EQ(mgr.Name(), "CResourceMgr");
    EXPECT_EQ(mgr.Object().Parent()->Name(), "MgrRoot");
    EXPECT_EQ(&CResourceMgr::Instance(), &mgr);
}

TEST_F(ResourceFixture, ChainOfDependenciesCountsOnePerPath) {
    AddBundle("a", {"b", "c"});
    AddBundle("b", {"c"});
    AddBundle("c");
    InitMgr();
    Mgr().LoadAssetBundle("a");
    EXPECT_EQ(Count("a"), 1);
    EXPECT_EQ(Count("b"), 1);
    // c is reached twice, directly from a and through b, so it holds two references.
    EXPECT_EQ(Count("c"), 2);
    Mgr().UnloadAssetBundle("a");
    // One release walks the same paths and brings all three to zero. No frame has run since, so
    // they are still waiting.
    EXPECT_TRUE(Pending("a") && Pending("b") && Pending("c"));
    EXPECT_TRUE(Mgr().GameAssets().empty());
}

TEST_F(ResourceFixture, ReleasedBundlesUnloadOnePerFrameStartingNextFrame) {
    AddBundle("a");
    AddBundle("b");
    AddBundle("c");
    InitMgr();
    // Holding the bundles here keeps them alive after the manager drops its records, so that
    // IsLoaded() can still be asked.
    std::vector<Platform::BundlePtr> bundles;
    for (auto name : {"a", "b", "c"}) bundles.push_back(Mgr().LoadAssetBundle(name));
    Frame();
    for (auto name : {"a", "b", "c"}) Mgr().UnloadAssetBundle(name);
    auto loaded = [&] { return std::count_if(bundles.begin(), bundles.end(), [](auto& b) { return b->IsLoaded(); }); };
    std::vector<long> perFrame;
    for (int i = 0; i < 5; ++i) {
        Frame();
        perFrame.push_back(loaded());
    }
    EXPECT_EQ(perFrame, (std::vector<long>{3, 2, 1, 0, 0})) << "none in the frame the unloader starts, then one a frame";
    EXPECT_TRUE(Mgr().DelGameAssets().empty());
}

TEST_F(ResourceFixture, LoadTwiceReleaseOnceAndReviveBeforeTheUnloader) {
    AddBundle("a");
    InitMgr();
    Mgr().LoadAssetBundle("a");
    Mgr().LoadAssetBundle("a");
    Mgr().UnloadAssetBundle("a");
    // Two loads less one release.
    EXPECT_EQ(Count("a"), 1);
    Mgr().UnloadAssetBundle("a");
    ASSERT_TRUE(Pending("a"));
    auto record = Mgr().GetPendingAsset("a");
    auto bundle = record->assetBundle;

    auto info = Request("a");
    info->resName = "again";
    info->resType = EResType::Sprite;
    Mgr().LoadResObject(info, false);
    // No frame ran after the last release, so the record was still waiting and could be taken
    // back.
    EXPECT_EQ(Mgr().GetAssetBundleDontAddRef("a"), record) << "the same record returns";
    EXPECT_EQ(record->assetBundle, bundle) << "the file is not read again";
    EXPECT_EQ(Count("a"), 1);
    // The revived record takes its name and type from the new request, not from the first load.
    EXPECT_EQ(record->resName, "again");
    EXPECT_EQ(record->resType, EResType::Sprite);
}

TEST_F(ResourceFixture, NameCaseOfReleasesAndScriptRequests) {
    AddBundle("a");
    AddBundle("b");
    InitMgr();
    // Loads and releases by name are lower-cased, so "A" counts under "a".
    Mgr().LoadAssetBundle("A");
    EXPECT_EQ(Count("a"), 1);
    Mgr().UnloadAssetBundle("A");
    EXPECT_TRUE(Pending("a"));

    auto info = Request("b");
    info->assetBundleName = "UPPER";  // the script's path and name are used unchanged
    Mgr().LoadResObject(info, false);
    // The path still points at the file of b, so a bundle is found although no manifest entry is
    // called "UPPER".
    EXPECT_EQ(Count("UPPER"), 1);
    EXPECT_TRUE(Mgr().GetAssetBundleDontAddRef("UPPER")->assetBundle);
}

TEST_F(ResourceFixture, RequestWithoutCallbackCountsAndCallbackGetsTheRequestBack) {
    AddBundle("a");
    InitMgr();
    Mgr().LoadResObject(Request("a"), false);
    EXPECT_EQ(Count("a"), 1);
    auto info = Request("a");
    info->resName = "x";
    info->resType = EResType::UI;
    info->otherInfo = Platform::ScriptArray{Platform::ScriptValue(7)};
    std::string seenName;
    EResType seenType = EResType::None;
    Platform::ScriptParams seenOther;
    Platform::BundlePtr seenBundle;
    info->loadCompleted = [&](const std::string& resName, const Platform::BundlePtr& ab, EResType type,
                              const Platform::ScriptParams& other) {
        seenName = resName;
        seenBundle = ab;
        seenType = type;
        seenOther = other;
    };
    Mgr().LoadResObject(info, false);
    // Both requests count, the one without a callback as well.
    EXPECT_EQ(Count("a"), 2);
    EXPECT_EQ(seenName, "x");
    EXPECT_EQ(seenType, EResType::UI);
    ASSERT_TRUE(seenOther && seenOther->size() == 1);
    EXPECT_EQ(seenBundle, Mgr().GetAssetBundleDontAddRef("a")->assetBundle);
}

TEST_F(ResourceFixture, ReleaseOfABundleNotInUseLogsAndChangesNothing) {
    AddBundle("a", {"b"});
    AddBundle("b");
    InitMgr();
    Mgr().LoadAssetBundle("b");
    // a was never loaded. If the release went on to its dependencies all the same, b would drop
    // from 1 to 0.
    Mgr().UnloadAssetBundle("A");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "CResourceMgr Error : a non - existent"));
    EXPECT_EQ(Count("b"), 1) << "dependencies are not touched";
}

TEST_F(ResourceFixture, MissingFileGivesACountedRecordWithoutBundle) {
    AddMissing("gone");
    InitMgr();
    std::vector<std::string> calls;
    Mgr().LoadResObject(Request("gone", &calls), false);
    EXPECT_EQ(calls, (std::vector<std::string>{"gone:absent"}));
    EXPECT_EQ(Count("gone"), 1);
    // The reference is taken before the missing bundle makes the loader throw, so the count rises
    // to 2 and two releases are needed below.
    EXPECT_THROW(Mgr().LoadSprite("gone", "x"), std::runtime_error);
    EXPECT_EQ(Count("gone"), 2) << "the typed loader's reference stays";
    Mgr().UnloadAssetBundle("gone");
    Mgr().UnloadAssetBundle("gone");
    // A record without a bundle goes through the same waiting list as any other.
    EXPECT_TRUE(Pending("gone"));
}

TEST_F(ResourceFixture, TypedLoadersTakeAssetsOfTheirKind) {
    // A static initializer runs once per process, so repeating the test does not register the type
    // again.
    static bool registered = [] {
        struct Img : Platform::CloneableComponent<Img> {};
        Platform::ComponentRegistry::Register<Img>("ResImg");
        return true;
    }();
    (void)registered;
    AddBundle("shared", {}, {{"star.png", BundleTest::Png(2, 2, 0xffffffff)}});
    AddBundle("sound_hit", {}, {{"hit.wav", BundleTest::ToneWav(200)}, {"hero.skel", BundleTest::Bytes("bones")}});
    AddBundle("page", {"shared"}, {{"page.template", BundleTest::Bytes(R"({"objects": [{"name": "Page"}]})")}});
    InitMgr();
    EXPECT_TRUE(Mgr().LoadSprite("Shared", "star"));
    EXPECT_EQ(Mgr().LoadAudio("sound_hit", "hit")->Frames(), 200u);
    EXPECT_EQ(Mgr().LoadSkeletonData("sound_hit", "hero")->bytes.size(), 5u);
    EXPECT_EQ(Mgr().LoadSceneObject("page", "page")->Name(), "Page");
    EXPECT_TRUE(std::holds_alternative<Platform::TextAssetPtr>(Mgr().LoadObject("page", "page_text")));
    EXPECT_FALSE(Mgr().LoadAudio("page", "nothing"));
    // Three requests named page: the scene object, the text and the audio that was not found.
    EXPECT_EQ(Count("page"), 3) << "every typed load is a request, found or not";
    // One direct load of the sprite plus one for each of the three requests for page, which
    // depends on shared.
    EXPECT_EQ(Count("shared"), 4);
    EXPECT_EQ(Count("sound_hit"), 2);
}

TEST_F(ResourceFixture, ScriptsGetTheirRequestBackAndReadAssetsAsRecords) {
    AddBundle("page");
    InitMgr();
    Platform::LuaEnvironmentPtr env = Platform::LuaEnvironment::Create();
    // Lua's long brackets take the path literally, so backslashes in it are not read as escapes.
    const std::string path = "local pagePath = [==[" + (root / "page").string() + "]==]\n";
    Platform::LuaResult result = env->RunChunk(path + R"(
        local mgr = CResourceMgr.Instance
        local info = CLoadInfo()
        info.assetBundleName = 'page'
        info.assetBundlePath = pagePath
        info.resName = 'page_text'
        info.resType = EResType.UI
        local owner = {}
        info.otherInfo = { owner, 7 }
        local got
        info.loadCompleted = function(resName, ab, resType, otherInfo) got = { resName, ab, resType, otherInfo } end
        mgr:LoadResObject(info, false)
        assert(got[1] == 'page_text' and got[3] == EResType.UI, tostring(got[3]))
        assert(got[4][1] == owner and got[4][2] == 7)
        local text = got[2]:LoadAsset('page_text')
        assert(text.name == 'page_text' and text.text == 'text of page', tostring(text))
        assert(got[2]:LoadAsset('nothing') == nil)
        assert(mgr:LoadObject('page', 'page_text').text == 'text of page')
        mgr:UnloadAssetBundle('PAGE')
    )", "resources_test");
    // Done before the assert, which leaves the test at once on failure and would otherwise skip
    // it.
    env->Dispose();  // the request's callback holds the environment: break that cycle
    ASSERT_TRUE(result) << result.Describe();
    // LoadResObject and LoadObject add one each, and the release by 'PAGE' takes one away.
    EXPECT_EQ(Count("page"), 1);
}

TEST_F(ResourceFixture, BuiltinTextAssetsNeedNoBundle) {
    BundleTest::WriteFile(storage / "builtin/config/boot.txt", BundleTest::Bytes("boot"));
    Platform::BuiltinResources::SetRoot((storage / "builtin").string());
    // The name is given relative to the root and without its extension.
    EXPECT_EQ(Mgr().ResLoadTextAsset("config/boot")->text, "boot");
    EXPECT_TRUE(Mgr().GameAssets().empty());
}

TEST_F(ResourceFixture, MissingOrDamagedManifestLeavesEmptyDependencyLists) {
    AddBundle("a", {"b"});
    AddBundle("b");
    Mgr().Init();  // no manifest file written
    EXPECT_TRUE(log.Contains(LogLevel::Error, "CResourceMgr Error : bundle manifest " + (root / "manifest").string() +
                                                  " : the file cannot be loaded"));
    Mgr().LoadAssetBundle("a");
    // Without a manifest the bundle itself still loads; only its dependency on b is unknown, so b
    // is never asked for.
    EXPECT_EQ(Count("a"), 1);
    EXPECT_FALSE(Known("b"));

    // A well-formed archive whose JSON breaks off after the opening brace, so this time the
    // parsing fails, not the file read.
    BundleTest::WriteFile(root / "manifest", Platform::BuildBundleArchive("manifest", {{"manifest.json", BundleTest::Bytes("{")}}));
    Mgr().Init();
    // One error from each failed Init; loading a in between added none.
    EXPECT_EQ(log.Messages(LogLevel::Error).size(), 2u);
    WriteManifest();
    Mgr().Init();  // a second Init reads the new manifest
    EXPECT_EQ(Mgr().Manifest().GetAllDependencies("a"), (std::vector<std::string>{"b"}));
}

TEST_F(ResourceFixture, DependencyCyclesAndSelfDependenciesEndAndStayBalanced) {
    AddBundle("a", {"b", "a"});
    AddBundle("b", {"a", "b"});
    AddBundle("self", {"self"});
    InitMgr();
    Mgr().LoadAssetBundle("a");
    Mgr().LoadAssetBundle("b");
    Mgr().LoadAssetBundle("self");
    EXPECT_EQ(Count("self"), 1);
    // Loading a counts a and b once each, since the way back to a is not followed again. Loading b
    // does the same, which makes 2 and 2.
    EXPECT_EQ(Count("a"), 2);
    EXPECT_EQ(Count("b"), 2);
    std::vector<std::string> calls;
    Mgr().LoadResObject(Request("a", &calls), true);
    EXPECT_EQ(calls.size(), 1u);
    // The request raised a and b to 3. Releasing a, b and a takes one from both each time, down to
    // 0, and self goes from 1 to 0.
    for (auto name : {"a", "b", "self", "a"}) Mgr().UnloadAssetBundle(name);
    EXPECT_TRUE(Mgr().GameAssets().empty());
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
}
