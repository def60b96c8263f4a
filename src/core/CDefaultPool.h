// The per-type pool every framework record uses (actions, event handlers, sound records).
//
// One pool per T, built on first use through CSingletonProperty and forgotten by Engine::Reset().
// A record is either handed out (isRecycle false) or cached (isRecycle true); it is never cached
// twice, and the cache keeps at most maxCount records (0 or less: no limit).
#pragma once

#include <algorithm>
#include <concepts>
#include <memory>

#include "core/CPool.h"
#include "core/CSingletonProperty.h"
#include "platform/loop/Log.h"

namespace Framework {

template <class T>
    requires std::derived_from<T, IPoolable> && std::default_initializable<T>
class CDefaultPool final : public CPool<T>, public ISingleton {
public:
    CDefaultPool() { this->m_Factory = std::make_unique<CDefaultFactory<T>>(); }

    void OnSingletonInit() override {}

    static CDefaultPool& Instance() { return CSingletonProperty<CDefaultPool>::Instance(); }

    // Sets the limit and caches up to min(maxCount, initCount) new records, through Recycle so
    // the limit still applies.
    void Init(int maxCount, int initCount) {
        this->m_MaxCount = maxCount;
        const int n = std::min(maxCount, initCount);
        if (this->count() >= n) return;
        this->m_CacheStack.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) Recycle(std::make_shared<T>());
    }

    int maxCount() const { return this->m_MaxCount; }
    // A limit above 0 below the cached count drops the newest cached records first; a limit of
    // 0 or less means unlimited and keeps what is cached.
    void SetMaxCount(int value) {
        if (value > 0)
            while (this->count() > value) this->m_CacheStack.pop_back();
        this->m_MaxCount = value;
    }

    std::shared_ptr<T> Allocate() override {
        std::shared_ptr<T> obj = CPool<T>::Allocate();
        obj->isRecycle = false;
        return obj;
    }

    bool Recycle(std::shared_ptr<T> obj) override {
        if (!obj || obj->isRecycle) {
            Platform::Log::Error("recycle obj is null or repeat recycle");
            return false;
        }
        obj->OnRecycle();
        if (this->m_MaxCount > 0 && this->count() >= this->m_MaxCount) return false;
        obj->isRecycle = true;
        this->m_CacheStack.push_back(std::move(obj));
        return true;
    }

    // Drops every cached record (without another OnRecycle); the limit stays.
    void Clear() override {
        this->m_Factory->Clear();
        this->m_CacheStack.clear();
    }
};

}  // namespace Framework
