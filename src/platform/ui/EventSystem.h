// The UI event system's state: which pointers are over a UI element and which object is
// selected. The UI raycaster fills it each frame; tests set it directly; CUtility::IsTouchOnUI
// reads it. An engine service, so Engine::Reset() clears it.
#pragma once

#include <set>

#include "platform/loop/Engine.h"
#include "platform/scene/Handle.h"
#include "platform/scene/SceneObject.h"

namespace Platform {

class EventSystem : public EngineService {
public:
    explicit EventSystem(Engine&) {}
    static EventSystem& Current();

    // Pointer ids are touch finger ids; -1 is the mouse's primary button.
    bool IsPointerOverUi(int pointerId) const { return m_PointersOverUi.count(pointerId) != 0; }
    void SetPointerOverUi(int pointerId, bool over);
    void ClearPointersOverUi() { m_PointersOverUi.clear(); }

    // The selected object; missing once destroyed.
    Handle<SceneObject> SelectedObject() const { return m_Selected; }
    void SetSelectedObject(Handle<SceneObject> object) { m_Selected = object; }

private:
    std::set<int> m_PointersOverUi;
    Handle<SceneObject> m_Selected;
};

}  // namespace Platform
