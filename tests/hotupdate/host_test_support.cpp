/*
 * Routes a native CustomEvent call into the caller's vector, captured by reference, so the vector
 * must outlive the registration.
 */
#include "UpdateFixture.h"
#include "platform/host/DesktopHost.h"

namespace QuonTest {

void UpdateFixture::InstallRecordingHost(std::vector<std::string>& events) {
    auto& host = Platform::NativeHost::Current();
    host.Desktop().AddMethod(host.ClassName("CYomiraEventSDK"), "CustomEvent",
                             [&events](const std::string& event) { events.push_back(event); });
}

}  // namespace QuonTest
