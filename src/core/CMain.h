// The main component. It sits on the game scene's main object, which stays inactive while the
// update screen runs; when that object becomes active, creating CMain starts every manager in a
// fixed order, and from then on CMain steps the action manager every frame.
#pragma once

#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Handle.h"

namespace Framework {

class CMain : public Platform::CloneableComponent<CMain> {
public:
    // The live main component; set when the component is created, forgotten by Engine::Reset().
    static Platform::Handle<CMain> Instance;

    CMain() = default;
    // A clone starts uninitialised; its own creation runs the start-up sequence.
    CMain(const CMain& other) : CloneableComponent(other) {}

    // Runs the start-up sequence again, every step in the same order.
    void Init();
    bool IsInitFramework() const { return m_IsInitFramework; }
    // What stopped the last start-up sequence (the escaping exception's text), or why a finished
    // one left the game without its script main table; empty when it started or has not run.
    const std::string& StartFailure() const { return m_StartFailure; }

protected:
    void OnCreate() override;
    void OnUpdate() override;

private:
    void StartFramework();
    void StartManagers();

    bool m_IsInitFramework = false;
    std::string m_StartFailure;
};

// Registers the main component (CMain) for scene data.
void RegisterMainComponents();

}  // namespace Framework
