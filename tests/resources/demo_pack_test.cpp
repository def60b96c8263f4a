// The demo's content packs into a resource set that the cache loads.
#include "ResourceFixture.h"
#include "actions/animationkit/CCombinationAnimation.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

using namespace ResourceTest;

TEST_F(ResourceFixture, PackedDemoContentLoadsThroughTheCache) {
    // The page's component types register from their own object files: make sure they are linked.
    Platform::UiRect rect;
    // These locals are never used further; naming the types pulls their object files in, and the
    // page's JSON can then be built.
    Platform::Text text;
    Framework::AnimationKit::CCombinationAnimation linked;
    Platform::PackOptions options;
    options.source = std::string(QUON_SOURCE_DIR) + "/examples/demo";
    // Packs straight into the folder the manager reads, so Init() has to wait until the packing is
    // done.
    options.output = root.string();
    auto result = Platform::PackResourceSet(options);
    ASSERT_TRUE(result.ok) << result.error;
    Mgr().Init();
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
    EXPECT_EQ(Mgr().Manifest().GetAllDependencies("ui_main"), (std::vector<std::string>{"shared"}));

    auto page = Mgr().LoadSceneObject("ui_main", "main_page");
    ASSERT_TRUE(page);
    auto star = page->FindChild("Star");
    ASSERT_TRUE(star);
    auto* image = star->FindComponent<Platform::Image>();
    ASSERT_TRUE(image);
    // The pointers are compared, not the contents: the page and a direct load must share one
    // cached sprite. The cast only evens out the const in the two types.
    EXPECT_EQ(image->Sprite(), std::const_pointer_cast<Platform::Sprite>(Mgr().LoadSprite("shared", "icons/star")))
        << "the page's sprite comes from its dependency";
    auto* animation = page->FindComponent<Framework::AnimationKit::CCombinationAnimation>();
    ASSERT_TRUE(animation);
    EXPECT_TRUE(animation->enterConfig && animation->exitConfig) << "the page animates in and out";
    EXPECT_NEAR(Mgr().LoadAudio("music_theme", "theme")->Length(), 0.4, 0.01);
    for (auto sound : {"click", "coin", "hit"}) EXPECT_TRUE(Mgr().LoadAudio(std::string("sound_") + sound, sound)) << sound;
    // One reference as the dependency of ui_main and one from LoadSprite above; the audio loads
    // add none.
    EXPECT_EQ(Count("shared"), 2);
}
