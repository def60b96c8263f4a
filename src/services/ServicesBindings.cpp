// Script view of the platform services: the game-server client and the native SDK bridges.
#include "core/CUtility.h"
#include "platform/lua/LuaBind.h"
#include "services/CAppsFlyerSDK.h"
#include "services/CNativeBridgeSDK.h"
#include "services/CTorvaneServerSDK.h"
#include "services/CUmengSDK.h"
#include "services/CYomiraAdSDK.h"
#include "services/CYomiraLoginSDK.h"
#include "services/CYomiraStatisticsSDK.h"

// The quoted names are what scripts look up, so changing one breaks the scripts that use it while
// the C++ still compiles.
QUON_LUA_EXPOSURE(Services) {
    using namespace Framework;
    using Platform::ScriptFunction;
    using HeaderMap = CTorvaneServerSDK::HeaderMap;

    b.Class<CTorvaneServerSDK>("CTorvaneServerSDK")
        .Base<Platform::Component>()
        .Static("InitSDK", &CTorvaneServerSDK::InitSDK)
        .Static("Login", &CTorvaneServerSDK::Login)
        .Static("UploadGameData", &CTorvaneServerSDK::UploadGameData)
        .Static("RequestGameData", &CTorvaneServerSDK::RequestGameData)
        .Static("GetServerTime", &CTorvaneServerSDK::GetServerTime)
        // The task on the instance: started on that component, the result to luaFunc.
        .Method("WWWGetServerTime", [](CTorvaneServerSDK& self, const std::string& url, const std::string& jsonData,
                                       const HeaderMap& headers, const ScriptFunction& luaFunc) {
            // The task takes its parameters by value, so the texts, headers and function are
            // copied and stay valid after this lambda's references are gone. It starts on the
            // instance the script holds, not through m_This.
            self.StartTask(self.WWWGetServerTime(url, jsonData, headers, luaFunc));
        });
    // Forwards to the CTorvaneServerSDK static of the same name, so both script routes behave
    // alike.
    b.Class<CUtility>("CUtility").Static("GetServerTime", &CUtility::GetServerTime);

    // ListenCallBack is inherited, so its member pointer would have the listener template as its
    // class; the lambda gives it the bound class as self. A script call takes the same path to the
    // receiver as a host message.
    b.Class<CYomiraAdSDK>("CYomiraAdSDK")
        .Base<Platform::Component>()
        .Static("InitSDK", &CYomiraAdSDK::InitSDK)
        .Static("ShowAd", &CYomiraAdSDK::ShowAd)
        .Method("ListenCallBack", [](CYomiraAdSDK& self, const std::string& param) { self.ListenCallBack(param); });
    // A ListenCallBack made by a script also passes through OnCallBack, so it writes the same
    // length-only log line as a host message.
    b.Class<CYomiraLoginSDK>("CYomiraLoginSDK")
        .Base<Platform::Component>()
        .Static("InitSDK", &CYomiraLoginSDK::InitSDK)
        .Static("Login", &CYomiraLoginSDK::Login)
        .Static("Logout", &CYomiraLoginSDK::Logout)
        .Method("ListenCallBack", [](CYomiraLoginSDK& self, const std::string& param) { self.ListenCallBack(param); });
    // InitSDK is empty for this class, so CustomEvent does not depend on it having run.
    b.Class<CYomiraStatisticsSDK>("CYomiraStatisticsSDK")
        .Static("InitSDK", &CYomiraStatisticsSDK::InitSDK)
        .Static("CustomEvent", &CYomiraStatisticsSDK::CustomEvent);
    b.Class<CAppsFlyerSDK>("CAppsFlyerSDK")
        .Static("InitSDK", &CAppsFlyerSDK::InitSDK)
        .Static("CustomEvent", &CAppsFlyerSDK::CustomEvent)
        .Static("RegisterComplete", &CAppsFlyerSDK::RegisterComplete)
        .Static("LoginEvent", &CAppsFlyerSDK::LoginEvent)
        .Static("GuideComplete", &CAppsFlyerSDK::GuideComplete)
        .Static("AdView", &CAppsFlyerSDK::AdView)
        .Static("Purchase", &CAppsFlyerSDK::Purchase);
    // Here too InitSDK is empty. The script picks the host method by the function it calls; the
    // text is the only argument.
    b.Class<CUmengSDK>("CUmengSDK")
        .Static("InitSDK", &CUmengSDK::InitSDK)
        .Static("CustomEvent", &CUmengSDK::CustomEvent)
        .Static("StartLevel", &CUmengSDK::StartLevel)
        .Static("FinishLevel", &CUmengSDK::FinishLevel)
        .Static("FailLevel", &CUmengSDK::FailLevel);
    // GetPhoneTopHeight throws when the host's answer is not an integer, so the error arises
    // inside the script's own call.
    b.Class<CNativeBridgeSDK>("CNativeBridgeSDK")
        .Static("GetPhoneTopHeight", &CNativeBridgeSDK::GetPhoneTopHeight)
        .Static("StoreScore", &CNativeBridgeSDK::StoreScore);
}
