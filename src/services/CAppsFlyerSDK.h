// The attribution bridge: each event goes to the host class CAppsFlyerSDK's method of the same
// name with the script's text unchanged; a failing host call reaches the caller.
#pragma once

#include <string>

namespace Framework {

class CAppsFlyerSDK {
public:
    static void InitSDK() {}
    static void CustomEvent(const std::string& str) { Call("CustomEvent", str); }
    static void RegisterComplete(const std::string& str) { Call("RegisterComplete", str); }
    static void LoginEvent(const std::string& str) { Call("LoginEvent", str); }
    static void GuideComplete(const std::string& str) { Call("GuideComplete", str); }
    static void AdView(const std::string& str) { Call("AdView", str); }
    static void Purchase(const std::string& str) { Call("Purchase", str); }

private:
    static void Call(const char* method, const std::string& str);
};

}  // namespace Framework
