#include "HostSetup.h"

#include <stdexcept>

#include "platform/host/DesktopHost.h"
#include "platform/host/EmbeddedJvm.h"
#include "platform/host/JniHost.h"
#include "platform/loop/Log.h"

namespace QuonApp {

namespace {

// What the phone's host does, as far as a desktop run can: each call logs a line (never the
// text of a copy, which may be anything), and ads and login answer their listeners in the next
// frame, as the real SDKs answer later.
void InstallDesktopStandIns(Platform::NativeHost& host) {
    auto& desktop = host.Desktop();
    auto logEvents = [&](const char* cls, std::initializer_list<const char*> methods) {
        for (const char* method : methods)
            desktop.AddMethod(host.ClassName(cls), method, [line = std::string("host ") + cls + "." + method + ": "](const std::string& text) {
                Platform::Log::Info(line + text);
            });
    };
    logEvents("CYomiraEventSDK", {"CustomEvent"});
    logEvents("CAppsFlyerSDK", {"CustomEvent", "RegisterComplete", "LoginEvent", "GuideComplete", "AdView", "Purchase"});
    logEvents("CUMengSDK", {"CustomEvent", "StartLevel", "FinishLevel", "FailLevel"});
    const std::string activity = host.ActivityClass();
    auto answer = [&host](const char* line, const char* object, const char* text) {
        return [&host, line, object, text] {
            Platform::Log::Info(line);
            host.PostMessage(object, text);
        };
    };
    desktop.AddMethod(activity, "ShowAd", answer("host MainActivity.ShowAd", "CYomiraAdSDK", "adFinished|desktop"));
    desktop.AddMethod(activity, "Login", answer("host MainActivity.Login", "CYomiraLoginSDK", "loginSuccess|desktop-player"));
    desktop.AddMethod(activity, "Logout", answer("host MainActivity.Logout", "CYomiraLoginSDK", "logoutSuccess"));
    desktop.AddMethod(activity, "CopyText", [](const std::string&) { Platform::Log::Info("host MainActivity.CopyText"); });
    desktop.AddMethod(activity, "GoToAppSetting", [] { Platform::Log::Info("host MainActivity.GoToAppSetting"); });
    desktop.AddMethod(activity, "GetIPhoneNotchScreenHeight", [] { return std::string("0"); });
}

}  // namespace

void SetUpHost(const HostOptions& options) {
    auto& host = Platform::NativeHost::Current();
    if (!options.package.empty()) host.SetClassPackage(options.package);
    if (options.kind != "jvm") {
        InstallDesktopStandIns(host);
        return;
    }
    if (options.classPath.empty()) throw std::runtime_error("--host jvm needs --host-classpath DIR");
    host.SetBackend(Platform::JniHost::For(host, Platform::EmbeddedJvm::Start({options.classPath, {}, nullptr})));
}

}  // namespace QuonApp

#if defined(__SANITIZE_ADDRESS__)
// A sanitizer build of the program may embed a Java VM. The leak checker's scan of thread-local
// storage faults on the VM's threads, and the VM keeps its metadata where the checker does not
// look (so its allocations seem unreferenced): skip both, and OpenSSL's per-thread state, which
// only thread-local storage points to. The VM's own SIGSEGV handler goes over ASan's and chains
// the faults it does not own to it. Drawing loads the GL driver at run time, and the dynamic
// loader then keeps the old array of its global scope; and while the GL loader probes its
// drivers, a dlopen that fails leaves glibc's dlerror message in a buffer that only the thread's
// own storage points to, kept until the thread's next failing call (tests/lsan.supp says the same);
// a thread still running at exit (a VM thread) leaves glibc's record of its thread-local destructors.
extern "C" const char* __lsan_default_options() { return "use_tls=0:print_suppressions=0"; }
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjvm.so\nleak:libcrypto.so\nleak:add_to_global_resize\nleak:_dlerror_run\nleak:__cxa_thread_atexit_impl\n";
}
#endif
