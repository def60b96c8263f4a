// The in-process host of desktop runs and tests: host classes and their static methods are
// registered by the test or by `quon run`, and every call is recorded in order (also the ones
// that fail). A method is found by class, name and shape (argument or none, string result or
// none), as on the real host, so CallStatic(c, m, std::nullopt) never reaches a method that
// takes a string.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/host/NativeHost.h"

namespace Platform {

struct HostCall {
    std::string className;
    std::string method;
    HostArg arg;
    bool wantsString = false;
    bool found = false;  // whether a method of that shape existed
};

class DesktopHost : public HostBackend {
public:
    // fn is one of: void(), void(const std::string&), std::string(), std::string(const std::string&).
    template <class F>
    void AddMethod(const std::string& className, const std::string& method, F fn) {
        constexpr bool takesArg = std::is_invocable_v<F, const std::string&>;
        static_assert(takesArg || std::is_invocable_v<F>, "a host method takes no argument or one string");
        using R = std::conditional_t<takesArg, std::invoke_result<F, const std::string&>, std::invoke_result<F>>;
        constexpr bool returnsString = std::is_convertible_v<typename R::type, std::string>;
        static_assert(returnsString || std::is_void_v<typename R::type>, "a host method returns nothing or a string");
        Method m;
        m.fn = [fn = std::move(fn)](const HostArg& arg) -> std::string {
            if constexpr (takesArg) {
                if constexpr (returnsString) return fn(*arg);
                else fn(*arg);
            } else {
                if constexpr (returnsString) return fn();
                else fn();
            }
            return {};
        };
        m_Classes[className][{method, takesArg, returnsString}] = std::move(m);
    }
    // Declares a class with no methods (so its calls fail on the method, not the class).
    void AddClass(const std::string& className) { m_Classes[className]; }
    void Clear();

    void CallStatic(const std::string& className, const std::string& method, const HostArg& arg) override;
    std::string CallStaticString(const std::string& className, const std::string& method,
                                 const HostArg& arg) override;

    const std::vector<HostCall>& Calls() const { return m_Calls; }
    void ClearCalls() { m_Calls.clear(); }

    // The host's signature text of a shape, e.g. "(Ljava/lang/String;)V".
    static std::string Signature(bool takesArg, bool returnsString);

private:
    struct Method {
        std::function<std::string(const HostArg&)> fn;
    };
    using Key = std::tuple<std::string, bool, bool>;  // name, takes an argument, returns a string
    std::string Invoke(const std::string& className, const std::string& method, const HostArg& arg, bool wantsString);

    std::map<std::string, std::map<Key, Method>> m_Classes;
    std::vector<HostCall> m_Calls;
};

}  // namespace Platform
