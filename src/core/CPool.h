// Pools of reusable objects: the factory, pool and poolable contracts and the stack-backed base.
//
// Pooled objects are shared handles (Ref, std::shared_ptr<T> unless a pool says otherwise): a pool
// that refuses or drops an object only stops referring to it, and the object stays valid for
// whoever else holds it. The cache is a stack: the last object recycled is the first handed out.
#pragma once

#include <memory>
#include <vector>

namespace Framework {

template <class T, class Ref = std::shared_ptr<T>>
class IObjectFactory {
public:
    virtual ~IObjectFactory() = default;
    virtual Ref Create() = 0;
    // Drops whatever the factory holds.
    virtual void Clear() = 0;
};

template <class T, class Ref = std::shared_ptr<T>>
class IPool {
public:
    virtual ~IPool() = default;
    virtual Ref Allocate() = 0;
    // True when the pool took the object back.
    virtual bool Recycle(Ref obj) = 0;
};

class IPoolable {
public:
    virtual ~IPoolable() = default;
    // Clears the object's state on its way back to a pool.
    virtual void OnRecycle() = 0;

    // True while the object sits in a pool's cache.
    bool isRecycle = false;
};

template <class T>
class CDefaultFactory final : public IObjectFactory<T> {
public:
    std::shared_ptr<T> Create() override { return std::make_shared<T>(); }
    void Clear() override {}
};

template <class T, class Ref = std::shared_ptr<T>>
class CPool : public IPool<T, Ref> {
public:
    int count() const { return static_cast<int>(m_CacheStack.size()); }

    // The most recently cached object, or a new one from the factory when the cache is empty.
    Ref Allocate() override {
        if (m_CacheStack.empty()) return m_Factory->Create();
        Ref obj = std::move(m_CacheStack.back());
        m_CacheStack.pop_back();
        return obj;
    }
    bool Recycle(Ref obj) override = 0;
    virtual void Clear() = 0;

protected:
    CPool() = default;

    std::unique_ptr<IObjectFactory<T, Ref>> m_Factory;
    std::vector<Ref> m_CacheStack;
    int m_MaxCount = 5;  // 0 or less: unlimited
};

}  // namespace Framework
