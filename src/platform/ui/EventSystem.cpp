#include "platform/ui/EventSystem.h"

namespace Platform {

EventSystem& EventSystem::Current() { return Engine::Current().Service<EventSystem>(); }

void EventSystem::SetPointerOverUi(int pointerId, bool over) {
    if (over)
        m_PointersOverUi.insert(pointerId);
    else
        m_PointersOverUi.erase(pointerId);
}

}  // namespace Platform
