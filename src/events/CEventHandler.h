// One registration of the event bus: the handler and the parameters given with it. Pooled
// (CDefaultPool<CEventHandler>, limit 5); records are shared handles.
#pragma once

#include <functional>
#include <memory>

#include "core/CPool.h"
#include "platform/lua/ScriptValue.h"

namespace Framework {

// A handler takes the broadcast's parameter array, which may be absent.
using EventCallback = std::function<void(const Platform::ScriptParams&)>;

class CEventHandler;
using CEventHandlerPtr = std::shared_ptr<CEventHandler>;

class CEventHandler : public IPoolable {
public:
    // A record from the pool with both fields set.
    static CEventHandlerPtr Allocate(EventCallback handler, Platform::ScriptParams paramArr);

    // Calls the handler with paramArr, or with the registration's parameters when paramArr is
    // absent (an empty array is passed as it is).
    void DoEvent(const Platform::ScriptParams& paramArr) const;
    void OnRecycle() override;

    Platform::ScriptParams m_Params;
    EventCallback m_Handler;

private:
    friend class CEventMgr;
    // Broadcasts running this record's handler (nested broadcasts may run it again inside
    // itself), and whether it was removed meanwhile: it goes back to the pool only when the
    // last of them returns, so its handler and parameters stay intact while in use.
    int m_RunDepth = 0;
    bool m_RecycleWhenDone = false;
    int m_EventKey = 0;  // the key it is listed under, so removal by id can unlist it
    int m_Id = 0;        // the id it is registered under; 0 once removed (a walk skips it then)
};

}  // namespace Framework
