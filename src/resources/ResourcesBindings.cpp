// Script view of the resource manager, its load requests and the loaded assets. A request's
// loadCompleted takes a script function, called with (resName, bundle, resType, otherInfo).
#include "platform/loop/Log.h"
#include "platform/lua/ScriptRef.h"
#include "resources/CGameAsset.h"
#include "resources/CResourceMgr.h"

namespace {

using namespace Framework;

// Kept inside the delegate, so reading loadCompleted gives the script function back.
struct ScriptLoadCompleted {
    // Owned by value, so the function lives as long as the delegate that wraps this object, and
    // the loadCompleted getter can copy it back out.
    Platform::ScriptFunction fn;
    void operator()(const std::string& resName, const Platform::BundlePtr& ab, EResType resType,
                    const Platform::ScriptParams& otherInfo) const {
        // Read before the call, so the check below judges fn as it was when called, whatever the
        // callback does to its environment meanwhile.
        bool live = static_cast<bool>(fn);
        Platform::LuaResult r = fn.Call(resName, ab, resType, otherInfo);
        // A script error ends here as a log line and does not unwind into the loader that invoked
        // the delegate. A failure with fn already dead is left out, since such a call logs by
        // itself.
        if (!r && live) Platform::Log::Error(r.Describe());
    }
};

// A loaded asset as scripts see it: templates as scene objects, the rest (texts included) as
// records of their class, so a text read through LoadObject has the same .name and .text as one
// from ResLoadTextAsset.
struct AssetValue {
    // One alternative per kind of asset; std::monostate stands for no asset.
    Platform::AssetObject asset;
};

}  // namespace

namespace Platform::Lua {
// Must stand before the bindings below: returning an AssetValue from them instantiates this trait,
// and a specialization has to be declared before its first use.
template <>
struct Traits<AssetValue> {
    static void Push(lua_State* L, const AssetValue& v) {
        std::visit(
            [L](const auto& a) {
                using A = std::decay_t<decltype(a)>;
                // Decided at compile time for each alternative, so no Traits for std::monostate is
                // needed: an empty asset becomes nil, any other is pushed by the Traits of its own
                // type.
                if constexpr (std::is_same_v<A, std::monostate>)
                    lua_pushnil(L);
                else
                    Traits<A>::Push(L, a);
            },
            v.asset);
    }
};
}  // namespace Platform::Lua

QUON_LUA_EXPOSURE(Resources) {
    using Platform::BundlePtr;
    // These numbers repeat EResType by hand and nothing checks them against it, so a changed or
    // added enumerator must be entered here too. Atlas, for example, is 4 in both places.
    b.Enum("EResType", {{"None", 0}, {"UI", 1}, {"Font", 2}, {"SceneObject", 3}, {"Atlas", 4}, {"Texture", 5},
                        {"Sprite", 6}, {"Scene", 7}});
    b.Class<Platform::Bundle>("AssetBundle")
        .Property("name", [](Platform::Bundle& bundle) { return bundle.Name(); })
        .Property("isLoaded", [](Platform::Bundle& bundle) { return bundle.IsLoaded(); })
        .Method("Contains", [](Platform::Bundle& bundle, const std::string& n) { return bundle.Contains(n); })
        .Method("LoadAsset", [](Platform::Bundle& bundle, const std::string& n) { return AssetValue{bundle.LoadAsset(n)}; })
        .Method("LoadTemplate", [](Platform::Bundle& bundle, const std::string& n) { return bundle.LoadTemplate(n); })
        .Method("LoadText", [](Platform::Bundle& bundle, const std::string& n) {
            auto text = bundle.LoadText(n);
            // A missing text gives an empty optional and not an empty string, so a script can tell
            // it from a text that exists but has no content.
            return text ? std::optional<std::string>(text->text) : std::nullopt;
        });
    // Neither this class nor the next three bind members: scripts can hold such assets and pass
    // them on, but read nothing from them.
    b.Class<Platform::Sprite>("Sprite");
    b.Class<Platform::Texture>("Texture");
    b.Class<Platform::Font>("Font");
    b.Class<Platform::AudioClip>("AudioClip");
    b.Class<Platform::DataAsset>("DataAsset")
        .Property("name", [](Platform::DataAsset& d) { return d.name; })
        .Property("bytes", [](Platform::DataAsset& d) { return d.bytes; });
    b.Class<Platform::TextAsset>("TextAsset")
        .Property("name", [](Platform::TextAsset& t) { return t.name; })
        .Property("text", [](Platform::TextAsset& t) { return t.text; });

    // Constructed as a shared_ptr, the form LoadResObject takes, so a request can be owned by
    // script and C++ code together.
    b.Class<CLoadInfo>("CLoadInfo")
        .Constructor([] { return std::make_shared<CLoadInfo>(); })
        .Property("assetBundle", &CLoadInfo::assetBundle)
        .Property("assetBundleName", &CLoadInfo::assetBundleName)
        .Property("resName", &CLoadInfo::resName)
        .Property("assetBundlePath", &CLoadInfo::assetBundlePath)
        .Property("resType", &CLoadInfo::resType)
        .Property("otherInfo", &CLoadInfo::otherInfo)
        .Property(
            "loadCompleted",
            [](CLoadInfo& info) {
                // target yields null unless the delegate holds exactly this wrapper, so an unset
                // delegate, or one assigned from C++, reads as an empty script function.
                auto* s = info.loadCompleted.target<ScriptLoadCompleted>();
                return s ? s->fn : Platform::ScriptFunction();
            },
            [](CLoadInfo& info, Platform::ScriptFunction fn) {
                // An empty function clears the delegate instead of being wrapped; a wrapped one
                // would make the delegate look set although there is nothing to call.
                info.loadCompleted = fn ? LoadCompletedDelegate(ScriptLoadCompleted{std::move(fn)}) : nullptr;
            });

    b.Class<CResourceMgr>("CResourceMgr")
        .Base<Platform::Component>()
        .StaticProperty("Instance", [] { return &CResourceMgr::Instance(); })
        .Method("Init", &CResourceMgr::Init)
        .Method("UnloadAssetBundle", &CResourceMgr::UnloadAssetBundle)
        .Method("LoadResObject", [](CResourceMgr& m, CLoadInfoPtr info, bool isAsync) {
            // Stops a nil request here with an error the script can see, before the manager gets a
            // null pointer.
            if (!info) throw Platform::LuaError("LoadResObject needs a CLoadInfo");
            m.LoadResObject(info, isAsync);
        })
        .Method("LoadObject", [](CResourceMgr& m, const std::string& ab, const std::string& res) {
            // Wrapped so that the script receives the concrete asset type, or nil when the variant
            // is empty.
            return AssetValue{m.LoadObject(ab, res)};
        })
        .Method("LoadSprite", &CResourceMgr::LoadSprite)
        .Method("LoadAssetBundle", &CResourceMgr::LoadAssetBundle)
        .Method("LoadSceneObject", &CResourceMgr::LoadSceneObject)
        .Method("LoadAudio", &CResourceMgr::LoadAudio)
        .Method("LoadSkeletonData", &CResourceMgr::LoadSkeletonData)
        .Method("ResLoadTextAsset", &CResourceMgr::ResLoadTextAsset);
}
