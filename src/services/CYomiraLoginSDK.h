// The login bridge: Login and Logout ask the host activity; the outcome comes back later as a
// host message to the listener object "CYomiraLoginSDK". The outcome carries the player's
// session, so the callback's log line gives only its length; scripts get the text unchanged.
#pragma once

#include <string>

#include "services/CYomiraListener.h"

namespace Framework {

class CYomiraLoginSDK : public CYomiraListener<CYomiraLoginSDK> {
public:
    static constexpr const char* kObjectName = "CYomiraLoginSDK";
    static void Login();
    static void Logout();

private:
    friend class CYomiraListener<CYomiraLoginSDK>;
    static void OnListenerCreated();
    static void OnCallBack(const std::string& param);
};

}  // namespace Framework
