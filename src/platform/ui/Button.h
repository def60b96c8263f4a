// A button: a selectable whose click event runs on a release over the button (primary button),
// on submit, and on Click() (the run's input timeline, code).
//
// ClickEvent is the parameterless UI event: persistent listeners (set up with the scene; they
// survive RemoveAllListeners) and run-time listeners (added by code). Scene data stores
// stored calls as [{"target": {"ref": "id"}, "method": "SetSwitchedOn", "bool": false}]: the
// target object's SetSwitchedOn with that value (the one call UI data needs here).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/ui/StoredCall.h"
#include "platform/ui/Selectable.h"

namespace Platform {

class ClickEvent {
public:
    using Listener = std::function<void()>;
    using StoredCall = Platform::StoredCall;

    // A copy with the persistent listeners only (what a clone of its owner carries).
    ClickEvent PersistentOnly() const {
        ClickEvent copy = *this;
        copy.m_Runtime.clear();
        return copy;
    }
    void AddListener(Listener listener) { m_Runtime.push_back(std::move(listener)); }
    // Removes the run-time listeners; persistent ones stay.
    void RemoveAllListeners() { m_Runtime.clear(); }
    void AddPersistentListener(Listener listener) { m_Persistent.push_back(std::move(listener)); }
    void AddStoredCall(StoredCall call) { m_Calls.push_back(std::move(call)); }
    size_t ListenerCount() const { return m_Runtime.size(); }
    size_t PersistentListenerCount() const { return m_Persistent.size() + m_Calls.size(); }
    // Persistent listeners first (stored calls, then code-added ones), then run-time ones, each
    // in the order added. A listener may change the listeners; the change applies from the next call.
    void Invoke() const;

    // Points the stored calls' targets into a clone.
    void Remap(const CloneMap& map);
    // Reads stored calls from settings[key] when present; unknown methods are refused.
    void ReadStoredCalls(const ComponentSettings& settings, const std::string& key);

private:
    StoredCalls m_Calls;
    std::vector<Listener> m_Persistent;
    std::vector<Listener> m_Runtime;
};

class Button : public Selectable, public PointerClickReceiver, public SubmitReceiver {
public:
    Button() = default;
    // Settings only: the clone's click event has the persistent listeners, not the run-time ones.
    Button(const Button& other) : Selectable(other), onClick(other.onClick.PersistentOnly()) {}

    ClickEvent onClick;

    // A press of the button from code or the input timeline. False when the button is inactive,
    // disabled or not interactable: nothing is called then.
    bool Click();

    void OnPointerClick(PointerEvent& data) override;
    // Clicks, then shows the pressed look for the fade duration (unscaled time).
    void OnSubmit(PointerEvent& data) override;

    std::unique_ptr<Component> Clone() const override { return std::make_unique<Button>(*this); }
    void RemapReferences(const CloneMap& map) override;
    // Defined with the scene-data registration, so using the type links it in.
    std::string TypeName() const override;

    // The selectable's settings and the click event's stored calls ("onClick").
    static void ReadButton(Button& button, const ComponentSettings& settings);

protected:
    // Invokes the click event when the button is active and interactable.
    void Press();
    // Waits the fade duration in unscaled time, then shows the current state again.
    Task FinishSubmit();
};

}  // namespace Platform
