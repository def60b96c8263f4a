/*
 * Looks up registered functions by class, then by name and shape, and runs them in place of a real
 * host. Both public calls go through Invoke and differ only in whether a string result is part of
 * the shape.
 */
#include "platform/host/DesktopHost.h"

namespace Platform {

std::string DesktopHost::Signature(bool takesArg, bool returnsString) {
    return std::string(takesArg ? "(Ljava/lang/String;)" : "()") + (returnsString ? "Ljava/lang/String;" : "V");
}

void DesktopHost::Clear() {
    m_Classes.clear();
    m_Calls.clear();
}

void DesktopHost::CallStatic(const std::string& className, const std::string& method, const HostArg& arg) {
    Invoke(className, method, arg, false);
}

std::string DesktopHost::CallStaticString(const std::string& className, const std::string& method,
                                          const HostArg& arg) {
    return Invoke(className, method, arg, true);
}

std::string DesktopHost::Invoke(const std::string& className, const std::string& method, const HostArg& arg,
                                bool wantsString) {
    // Recorded before the lookup, so a call that throws stays in the list with found false.
    m_Calls.push_back({className, method, arg, wantsString, false});
    auto cls = m_Classes.find(className);
    if (cls == m_Classes.end()) throw NativeCallError("native host class not found: " + className);
    auto m = cls->second.find({method, arg.has_value(), wantsString});
    if (m == cls->second.end())
        throw NativeCallError("static method not found: " + className + "." + method +
                              Signature(arg.has_value(), wantsString));
    // Must be set before the method runs, because a method that makes host calls itself would
    // change which entry is last.
    m_Calls.back().found = true;
    auto fn = m->second.fn;  // the method may register or clear methods while it runs
    return fn(arg);
}

}  // namespace Platform
