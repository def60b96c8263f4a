// Single instances built on first use: the contract and the creator.
#pragma once

#include <concepts>
#include <memory>

namespace Framework {

class ISingleton {
public:
    virtual ~ISingleton() = default;
    // Called once, right after the single instance is constructed.
    virtual void OnSingletonInit() = 0;
};

template <class T>
concept SingletonType = std::derived_from<T, ISingleton> && std::default_initializable<T>;

class CSingletonCreator {
public:
    CSingletonCreator() = delete;

    // Constructs a new T and runs its init hook. An exception from either reaches the caller.
    template <SingletonType T>
    static std::unique_ptr<T> Create() {
        auto instance = std::make_unique<T>();
        instance->OnSingletonInit();
        return instance;
    }
};

}  // namespace Framework
