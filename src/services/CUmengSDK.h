// The analytics bridge: each event goes to the host class CUMengSDK (capital M) with the
// script's text unchanged; a failing host call reaches the caller.
#pragma once

#include <string>

namespace Framework {

class CUmengSDK {
public:
    static void InitSDK() {}
    static void CustomEvent(const std::string& str) { Call("CustomEvent", str); }
    static void StartLevel(const std::string& str) { Call("StartLevel", str); }
    static void FinishLevel(const std::string& str) { Call("FinishLevel", str); }
    static void FailLevel(const std::string& str) { Call("FailLevel", str); }

private:
    static void Call(const char* method, const std::string& str);
};

}  // namespace Framework
