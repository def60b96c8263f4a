/*
 * Keeps what the VM passes in when it loads the library, so a host can be built later without
 * being handed a VM. JNI_OnLoad stores the VM pointer and a class loader reference in two
 * process-wide atomics, and MakeHost reads them back, so it throws until that load has happened.
 */
#include "platform/host/JniEntry.h"

#include <atomic>

namespace Platform::JniEntry {
namespace {

std::atomic<JavaVM*> g_Vm{nullptr};
std::atomic<jobject> g_Loader{nullptr};

// The loading thread's context class loader as a global reference; nullptr when it has none.
jobject ContextClassLoader(JNIEnv* env) {
    jobject loader = nullptr;
    jclass threadClass = env->FindClass("java/lang/Thread");
    if (threadClass) {
        jmethodID current = env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;");
        jmethodID context = env->GetMethodID(threadClass, "getContextClassLoader", "()Ljava/lang/ClassLoader;");
        jobject thread = current ? env->CallStaticObjectMethod(threadClass, current) : nullptr;
        jobject local = thread && context ? env->CallObjectMethod(thread, context) : nullptr;
        // The local reference ends when JNI_OnLoad returns to the VM, so only a global one can be
        // stored for later.
        if (local) loader = env->NewGlobalRef(local);
        env->DeleteLocalRef(local);
        env->DeleteLocalRef(thread);
        env->DeleteLocalRef(threadClass);
    }
    if (env->ExceptionCheck()) env->ExceptionClear();
    return loader;
}

}  // namespace

JavaVM* Vm() { return g_Vm.load(); }
jobject ClassLoader() { return g_Loader.load(); }

std::unique_ptr<JniHost> MakeHost(NativeHost& host) {
    if (!Vm()) throw NativeCallError("the host library was not loaded by a Java VM (no JNI_OnLoad)");
    return JniHost::For(host, Vm(), ClassLoader());
}

}  // namespace Platform::JniEntry

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    void* env = nullptr;
    if (vm->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    jobject loader = Platform::JniEntry::ContextClassLoader(static_cast<JNIEnv*>(env));
    // The exchange stores the new loader and yields the previous one in a single step; on the
    // first load that is null and nothing is deleted.
    if (jobject old = Platform::JniEntry::g_Loader.exchange(loader))
        static_cast<JNIEnv*>(env)->DeleteGlobalRef(old);  // loaded again (another class loader)
    Platform::JniEntry::g_Vm = vm;
    return JNI_VERSION_1_6;
}
