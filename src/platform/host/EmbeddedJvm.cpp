/*
 * Loads the Java VM library at run time and creates the process's single VM. Start and Current
 * share the VM pointer and the options under one mutex, which Start holds throughout creation, so
 * concurrent callers wait for the outcome.
 */
#include "platform/host/EmbeddedJvm.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/host/NativeHost.h"

#ifndef QUON_JVM_LIBRARY
#error "QUON_JVM_LIBRARY must name the build's libjvm"
#endif

namespace Platform::EmbeddedJvm {

namespace {

std::mutex g_Mutex;
JavaVM* g_Vm = nullptr;
std::optional<JvmOptions> g_Options;

using CreateFn = jint(JNICALL*)(JavaVM**, void**, void*);

// JAVA_HOME counts only when the built-in path does not exist. The library is never closed, since
// the VM's code must stay mapped.
CreateFn LoadCreate() {
    std::string path = QUON_JVM_LIBRARY;
    const char* home = std::getenv("JAVA_HOME");
    if (std::error_code ec; !std::filesystem::exists(path, ec) && home && *home)
        path = std::string(home) + "/lib/server/libjvm.so";
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw NativeCallError("cannot load the Java VM " + path + ": " + ::dlerror());
    auto create = reinterpret_cast<CreateFn>(::dlsym(library, "JNI_CreateJavaVM"));
    if (!create) throw NativeCallError(path + " has no JNI_CreateJavaVM");
    return create;
}

}  // namespace

JavaVM* Start(const JvmOptions& options) {
    std::lock_guard lock(g_Mutex);
    if (g_Options) {
        if (!g_Vm) throw NativeCallError("the Java VM failed to start earlier in this process");
        if (!(*g_Options == options)) throw NativeCallError("a Java VM with other options runs already (one per process)");
        return g_Vm;
    }
    // Stored before anything can fail: after a failed load or creation the options are set but
    // g_Vm is null, so later calls throw instead of trying again.
    g_Options = options;
    CreateFn create = LoadCreate();
    std::vector<std::string> texts = {"-Djava.class.path=" + options.classPath, "-Xrs", "-XX:-UsePerfData"};
    texts.insert(texts.end(), options.extra.begin(), options.extra.end());
    std::vector<JavaVMOption> vmOptions;
    // These pointers refer into texts, so texts must be complete by now and outlive the create
    // call.
    for (const std::string& t : texts) vmOptions.push_back({const_cast<char*>(t.c_str()), nullptr});
    if (options.printHook)
        vmOptions.push_back({const_cast<char*>("vfprintf"), reinterpret_cast<void*>(options.printHook)});
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(vmOptions.size());
    args.options = vmOptions.data();
    // An option the VM does not know makes creation fail instead of being ignored.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    void* env = nullptr;
    if (jint rc = create(&vm, &env, &args); rc != JNI_OK)
        throw NativeCallError("JNI_CreateJavaVM failed (" + std::to_string(rc) + ")");
    g_Vm = vm;
    return g_Vm;
}

JavaVM* Current() {
    std::lock_guard lock(g_Mutex);
    return g_Vm;
}

}  // namespace Platform::EmbeddedJvm
