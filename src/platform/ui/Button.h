// A button: a click event with persistent listeners (set up with the scene, they survive
// RemoveAllListeners) and run-time listeners (added by code). A click reaches the listeners only
// while the button is active and enabled and interactable.
#pragma once

#include <functional>
#include <vector>

#include "platform/scene/Component.h"

namespace Platform {

class ClickEvent {
public:
    using Listener = std::function<void()>;
    void AddListener(Listener listener) { m_Runtime.push_back(std::move(listener)); }
    // Removes the run-time listeners; persistent ones stay.
    void RemoveAllListeners() { m_Runtime.clear(); }
    void AddPersistentListener(Listener listener) { m_Persistent.push_back(std::move(listener)); }
    size_t ListenerCount() const { return m_Runtime.size(); }
    size_t PersistentListenerCount() const { return m_Persistent.size(); }
    // Persistent listeners first, then run-time ones, each in the order added. A listener may
    // change the listeners; the change applies from the next call.
    void Invoke() const;

private:
    std::vector<Listener> m_Persistent;
    std::vector<Listener> m_Runtime;
};

class Button : public CloneableComponent<Button> {
public:
    ClickEvent onClick;
    bool interactable = true;

    // A press and release on the button (input timeline, pointer events). False when the
    // button is inactive, disabled or not interactable: nothing is called then.
    bool Click();
    // Defined with the scene-data registration, so using the type links it in.
    std::string TypeName() const override;
};

}  // namespace Platform
