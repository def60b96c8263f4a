/*
 * Calls static Java methods from C++ and takes in messages that Java posts back. A call passes the
 * thread check, has its class and method looked up in the caches, has its argument converted to
 * UTF-16, runs, and has a Java exception turned into a C++ one. Messages come the other way
 * through a static native function, which finds its inbox in a process-wide slot under a mutex,
 * because Java passes it no host pointer. The constructor must find the class loader before it
 * registers that function, and the destructor empties the slot before it releases references.
 */
#include "platform/host/JniHost.h"

#include <utf8.h>

#include <mutex>
#include <utility>

#include "platform/host/DesktopHost.h"
#include "platform/loop/Log.h"

namespace Platform {

namespace {

// ---- strings: UTF-8 here, UTF-16 in Java ----

// The UTF-16 form of a UTF-8 text; reused per thread so a call allocates no transcoding buffer.
std::u16string& Utf16Scratch() {
    // Both conversion directions share this buffer, so its contents hold only until the thread's
    // next conversion.
    thread_local std::u16string buffer;
    return buffer;
}

// ORs the bytes together and tests the top bit once. The UTF-8 bytes C3 A9 give EB, so the text is
// not ASCII; an empty text gives 0 and counts as ASCII.
bool IsAscii(const unsigned char* p, size_t n) {
    unsigned char any = 0;
    for (size_t i = 0; i < n; ++i) any |= p[i];
    return any < 0x80;
}

// Returns a local reference the caller must release, or null with a Java exception pending when
// the VM cannot allocate the string.
jstring NewJavaString(JNIEnv* env, const std::string& text) {
    std::u16string& utf16 = Utf16Scratch();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (IsAscii(bytes, text.size())) {
        // Most host texts (event names, ids, numbers) are ASCII: each byte is its code unit.
        utf16.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i) utf16[i] = bytes[i];
    } else {
        // The unchecked decoder below trusts its input: a sequence cut off at the end would make
        // it read past the text.
        if (!utf8::is_valid(text.begin(), text.end())) throw NativeCallError("a host call's argument is not valid UTF-8");
        utf16.resize(text.size());  // never more code units than bytes
        char16_t* end = utf8::unchecked::utf8to16(text.begin(), text.end(), utf16.data());
        // Cuts the buffer to what was written: the two bytes C3 A9 reserve two units and fill one.
        utf16.resize(static_cast<size_t>(end - utf16.data()));
    }
    // The length is passed explicitly, so a zero character inside the text does not end it.
    return env->NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size()));
}

// Java strings may hold unpaired surrogates; they become U+FFFD.
std::string FromJavaString(JNIEnv* env, jstring s) {
    // A null Java string becomes an empty text, so callers cannot tell the two apart.
    if (!s) return {};
    std::u16string& utf16 = Utf16Scratch();
    utf16.resize(static_cast<size_t>(env->GetStringLength(s)));
    env->GetStringRegion(s, 0, static_cast<jsize>(utf16.size()), reinterpret_cast<jchar*>(utf16.data()));
    char16_t any = 0;
    for (char16_t c : utf16) any |= c;
    // Below 0x80 every unit is one UTF-8 byte, so narrowing loses nothing.
    if (any < 0x80) return std::string(utf16.begin(), utf16.end());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t c = utf16[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        // A high surrogate directly followed by a low one is a valid pair, and both are stepped
        // over. D83D DE00 stays as it is, while D83D 0041 becomes FFFD 0041.
        if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            ++i;
        } else if (high || low) {
            utf16[i] = 0xFFFD;
        }
    }
    // A surrogate pair needs four bytes for its two units, so it also stays within the bound.
    std::string out(utf16.size() * 3, '\0');  // at most three bytes a code unit
    char* end = utf8::unchecked::utf16to8(utf16.begin(), utf16.end(), out.data());  // every surrogate is paired now
    out.resize(static_cast<size_t>(end - out.data()));
    return out;
}

// ---- exceptions ----

// "java.lang.IllegalStateException: message" of the pending exception, which is cleared.
std::string TakeException(JNIEnv* env) {
    // The exception is fetched and cleared first, because most JNI functions may not be called
    // while one is pending.
    jthrowable ex = env->ExceptionOccurred();
    env->ExceptionClear();
    if (!ex) return "a Java exception";
    std::string text = "a Java exception";
    // The frame frees every local reference made while describing the exception: two classes, the
    // exception's own class, the name and the message. The exception itself was obtained outside
    // the frame and is deleted separately.
    if (env->PushLocalFrame(8) == 0) {
        jclass throwable = env->FindClass("java/lang/Throwable");
        jclass classClass = env->FindClass("java/lang/Class");
        jmethodID getMessage = throwable ? env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;") : nullptr;
        jmethodID getName = classClass ? env->GetMethodID(classClass, "getName", "()Ljava/lang/String;") : nullptr;
        if (getMessage && getName) {
            auto name = static_cast<jstring>(env->CallObjectMethod(env->GetObjectClass(ex), getName));
            // getMessage can be overridden and throw as well, so each call is followed by an
            // exception check before its result is used.
            auto message = env->ExceptionCheck() ? nullptr : static_cast<jstring>(env->CallObjectMethod(ex, getMessage));
            if (!env->ExceptionCheck()) {
                text = FromJavaString(env, name);
                if (message) text += ": " + FromJavaString(env, message);
            }
        }
        env->ExceptionClear();  // a failure while describing keeps the generic text
        env->PopLocalFrame(nullptr);
    }
    env->DeleteLocalRef(ex);
    return text;
}

// ---- inbound ----

struct InboundTarget {
    // The mutex guards the pointer, not the queue, which has its own lock. Posting takes this lock
    // first and the inbox's second.
    std::mutex mutex;
    std::shared_ptr<HostInbox> inbox;
};

InboundTarget& Inbound() {
    static InboundTarget target;
    return target;
}

// HostMessages.post(objectName, text): any Java thread. Nothing may escape into the VM.
void JNICALL PostFromJava(JNIEnv* env, jclass, jstring objectName, jstring text) {
    try {
        // This must use the env passed in, which belongs to the posting Java thread. Both strings
        // are copied before the lock is taken, so a long text does not hold up other posters.
        std::string name = FromJavaString(env, objectName);
        std::string payload = FromJavaString(env, text);
        std::lock_guard lock(Inbound().mutex);
        // Posting under the lock means that once a destructor has emptied the slot, no post
        // through it is still under way.
        if (Inbound().inbox) Inbound().inbox->Post(std::move(name), NativeHost::kListenMethod, std::move(payload));
    } catch (...) {
        // Out of memory while copying: the message is lost, the VM goes on.
    }
}

}  // namespace

// The constructing thread is recorded here, and later calls are checked against it.
JniHost::JniHost(JavaVM* vm, std::shared_ptr<HostInbox> inbox, const std::string& messagesClass, jobject classLoader)
    : m_Vm(vm), m_Thread(std::this_thread::get_id()), m_Inbox(std::move(inbox)) {
    if (!m_Vm) throw NativeCallError("no Java VM");
    void* env = nullptr;
    jint state = m_Vm->GetEnv(&env, JNI_VERSION_1_6);
    // Only a detached thread is attached here. One the VM already knows keeps its attachment when
    // this host goes.
    if (state == JNI_EDETACHED) {
        if (m_Vm->AttachCurrentThread(&env, nullptr) != JNI_OK) throw NativeCallError("cannot attach the thread to the Java VM");
        m_Attached = true;
    } else if (state != JNI_OK) {
        throw NativeCallError("the Java VM does not offer JNI 1.6");
    }
    m_Env = static_cast<JNIEnv*>(env);
    // A destructor does not run for an object whose constructor throws, so the attachment has to
    // be undone here.
    try {
        FindLoader(classLoader);
    } catch (...) {
        if (m_Attached) m_Vm->DetachCurrentThread();
        throw;
    }
    RegisterMessages(messagesClass);
}

// Keeps a loader and its loadClass method. FindClass on a natively attached thread sees only the
// system loader's classes, which on Android leaves out the app's own.
void JniHost::FindLoader(jobject classLoader) {
    // Run after each JNI lookup, so that the next one never starts with an exception pending or a
    // null handle.
    auto check = [&](const void* got) {
        if (m_Env->ExceptionCheck() || !got)
            throw NativeCallError("cannot reach the host's class loader: " +
                                  (m_Env->ExceptionCheck() ? TakeException(m_Env) : std::string("none")));
    };
    jclass loaderClass = m_Env->FindClass("java/lang/ClassLoader");
    check(loaderClass);
    m_LoadClass = m_Env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    check(m_LoadClass);
    jobject loader = classLoader;
    if (!loader) {
        jmethodID system = m_Env->GetStaticMethodID(loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
        check(system);
        loader = m_Env->CallStaticObjectMethod(loaderClass, system);
        check(loader);
    }
    // A local reference would not outlive the current native call, so the host keeps a global one.
    // The caller's own reference is left alone; only a loader obtained here is deleted.
    m_Loader = m_Env->NewGlobalRef(loader);
    if (loader != classLoader) m_Env->DeleteLocalRef(loader);
    m_Env->DeleteLocalRef(loaderClass);
}

std::unique_ptr<JniHost> JniHost::For(NativeHost& host, JavaVM* vm, jobject classLoader) {
    return std::make_unique<JniHost>(vm, host.Inbox(), host.ClassName(kMessagesClassName), classLoader);
}

JniHost::~JniHost() {
    {
        std::lock_guard lock(Inbound().mutex);
        // When a newer host has put a different inbox in the slot, that one stays.
        if (Inbound().inbox == m_Inbox) Inbound().inbox.reset();
    }
    // A JNIEnv is valid only on its own thread, so the cleanup below cannot run from another.
    if (std::this_thread::get_id() != m_Thread) return;  // the references stay with the VM
    for (auto& [name, entry] : m_Classes) m_Env->DeleteGlobalRef(entry.cls);
    if (m_Messages) m_Env->DeleteGlobalRef(m_Messages);
    m_Env->DeleteGlobalRef(m_Loader);
    // Detaching comes last, because the deletions above still need m_Env.
    if (m_Attached) m_Vm->DetachCurrentThread();
}

// A NativeCallError ends here as a warning, so a host without the messages class can still make
// outbound calls.
void JniHost::RegisterMessages(const std::string& messagesClass) {
    try {
        jclass cls = LoadClass(messagesClass).cls;
        static const JNINativeMethod kPost{const_cast<char*>("post"),
                                           const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;)V"),
                                           reinterpret_cast<void*>(&PostFromJava)};
        // Binds by name and signature, so both must match the Java declaration, and PostFromJava
        // must take its two strings in that order.
        if (m_Env->RegisterNatives(cls, &kPost, 1) != JNI_OK)
            throw NativeCallError(messagesClass + ".post: " + TakeException(m_Env));
        m_Messages = static_cast<jclass>(m_Env->NewGlobalRef(cls));
    } catch (const NativeCallError& e) {
        Log::Warning(std::string("host messages cannot arrive: ") + e.what());
        return;
    }
    // The slot is filled only after registration succeeded, and replaces the inbox of an earlier
    // host.
    std::lock_guard lock(Inbound().mutex);
    Inbound().inbox = m_Inbox;
}

void JniHost::CheckThread() const {
    if (std::this_thread::get_id() != m_Thread)
        throw NativeCallError("host calls run on the thread that made the JNI host");
}

// Returns the cached entry or loads the class. The reference stays valid as more classes are
// added, since unordered_map does not move its elements. Failures are not cached, so a later call
// tries again.
JniHost::ClassEntry& JniHost::LoadClass(const std::string& className) {
    auto it = m_Classes.find(className);
    if (it != m_Classes.end()) return it->second;
    // The frame holds the name and the class. Each way out below has to pop it, or the references
    // would pile up.
    if (m_Env->PushLocalFrame(4) != 0) throw NativeCallError("out of local references: " + TakeException(m_Env));
    jstring name = nullptr;
    try {
        name = NewJavaString(m_Env, className);
    } catch (...) {
        m_Env->PopLocalFrame(nullptr);
        throw;
    }
    // loadClass takes the dotted name, unlike FindClass with its slashes. A null name means
    // NewString failed, and its exception is reported below.
    jobject cls = name ? m_Env->CallObjectMethod(m_Loader, m_LoadClass, name) : nullptr;
    if (m_Env->ExceptionCheck() || !cls) {
        std::string why = m_Env->ExceptionCheck() ? TakeException(m_Env) : "not found";
        m_Env->PopLocalFrame(nullptr);
        throw NativeCallError("native host class not found: " + className + " (" + why + ")");
    }
    ClassEntry entry;
    // The global reference must be made before the pop, which frees the local one.
    entry.cls = static_cast<jclass>(m_Env->NewGlobalRef(cls));
    m_Env->PopLocalFrame(nullptr);
    return m_Classes.emplace(className, std::move(entry)).first->second;
}

std::pair<jclass, jmethodID> JniHost::Resolve(const std::string& className, const std::string& method, bool takesArg,
                                              bool returnsString) {
    ClassEntry& entry = LoadClass(className);
    // The shape picks one of four maps: an argument adds 1 and a string result adds 2, so a method
    // with both uses index 3. Methods of the same name but different shape therefore stay apart.
    auto& methods = entry.methods[(takesArg ? 1 : 0) + (returnsString ? 2 : 0)];
    auto it = methods.find(method);
    if (it != methods.end()) return {entry.cls, it->second};
    const std::string signature = DesktopHost::Signature(takesArg, returnsString);
    // Looking up a static method also initialises the class. The id stays valid while the class is
    // loaded, which the entry's global reference ensures.
    jmethodID id = m_Env->GetStaticMethodID(entry.cls, method.c_str(), signature.c_str());
    if (m_Env->ExceptionCheck() || !id) {
        // NoSuchMethodError, or the class's static initialiser failed.
        std::string why = m_Env->ExceptionCheck() ? TakeException(m_Env) : "not found";
        throw NativeCallError("static method not found: " + className + "." + method + signature + " (" + why + ")");
    }
    methods.emplace(method, id);
    return {entry.cls, id};
}

// The method is resolved before the argument is converted, so a missing method throws before any
// string is made.
jobject JniHost::Invoke(const std::string& className, const std::string& method, const HostArg& arg, bool returnsString) {
    CheckThread();
    auto [cls, id] = Resolve(className, method, arg.has_value(), returnsString);
    jstring javaArg = nullptr;
    if (arg) {
        javaArg = NewJavaString(m_Env, *arg);
        if (!javaArg) throw NativeCallError(className + "." + method + ": " + TakeException(m_Env));
    }
    jobject result = nullptr;
    if (returnsString)
        result = javaArg ? m_Env->CallStaticObjectMethod(cls, id, javaArg) : m_Env->CallStaticObjectMethod(cls, id);
    else if (javaArg)
        m_Env->CallStaticVoidMethod(cls, id, javaArg);
    else
        m_Env->CallStaticVoidMethod(cls, id);
    // DeleteLocalRef is among the few JNI functions allowed while an exception is pending, so the
    // argument is released before the check.
    if (javaArg) m_Env->DeleteLocalRef(javaArg);
    if (m_Env->ExceptionCheck()) {
        if (result) m_Env->DeleteLocalRef(result);
        throw NativeCallError(className + "." + method + " threw " + TakeException(m_Env));
    }
    return result;
}

void JniHost::CallStatic(const std::string& className, const std::string& method, const HostArg& arg) {
    Invoke(className, method, arg, false);
}

// The string shape was requested from Invoke, so the cast holds. A null result reads as an empty
// text.
std::string JniHost::CallStaticString(const std::string& className, const std::string& method, const HostArg& arg) {
    auto result = static_cast<jstring>(Invoke(className, method, arg, true));
    std::string text = FromJavaString(m_Env, result);
    if (result) m_Env->DeleteLocalRef(result);
    return text;
}

}  // namespace Platform
