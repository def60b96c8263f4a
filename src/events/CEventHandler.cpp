/*
 * Fills pooled records with a handler and its parameters, runs them, and on recycling drops both,
 * so an idle record keeps no callback alive.
 */
#include "events/CEventHandler.h"

#include "core/CDefaultPool.h"

namespace Framework {

CEventHandlerPtr CEventHandler::Allocate(EventCallback handler, Platform::ScriptParams paramArr) {
    CEventHandlerPtr record = CDefaultPool<CEventHandler>::Instance().Allocate();
    record->m_Handler = std::move(handler);
    record->m_Params = std::move(paramArr);
    // A pooled record may have served before, and OnRecycle leaves these fields alone.
    record->m_RunDepth = 0;
    record->m_RecycleWhenDone = false;
    record->m_Id = 0;
    return record;
}

void CEventHandler::DoEvent(const Platform::ScriptParams& paramArr) const {
    if (!m_Handler) return;
    m_Handler(paramArr ? paramArr : m_Params);
}

void CEventHandler::OnRecycle() {
    m_Params.reset();
    m_Handler = nullptr;
}

}  // namespace Framework
