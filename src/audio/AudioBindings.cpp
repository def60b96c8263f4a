// CAudioMgr as scripts see it: CAudioMgr.Instance:PlaySound("click", false, false), and
// PlaySound3D with a transform or a scene object to follow, or a fixed Vector3 position.
#include "audio/CAudioMgr.h"
#include "platform/lua/LuaBind.h"

// Exposes the audio manager to scripts, mostly by binding its methods directly. PlaySound3D is
// overloaded in C++, so lambdas with spelled-out parameter types tell the forms apart by their
// second argument. The two switches are bound as getter and setter pairs, so assigning one from a
// script also changes the volume.
QUON_LUA_EXPOSURE(Audio) {
    using Framework::CAudioMgr;
    using Platform::Handle;
    using Platform::SceneObject;
    using Platform::Vec3;
    // Reading Instance can create the manager but does not initialise it. Init has to run before
    // the play calls, since it finds the music player and sets up the sound pool.
    b.Class<CAudioMgr>("CAudioMgr")
        .Base<Platform::Component>()
        .StaticProperty("Instance", [] { return &CAudioMgr::Instance(); })
        .Method("Init", &CAudioMgr::Init)
        .Method("PlayMusic", &CAudioMgr::PlayMusic)
        .Method("StopMusic", &CAudioMgr::StopMusic)
        .Method("PauseMusic", &CAudioMgr::PauseMusic)
        .Method("ResumeMusic", &CAudioMgr::ResumeMusic)
        .Method("PlaySound", &CAudioMgr::PlaySound)
        .MethodOverloads(
            "PlaySound3D",
            [](CAudioMgr& m, const std::string& name, Vec3 targetPos, float minDistance, float maxDistance,
               bool isForce, bool isLoop) { m.PlaySound3D(name, targetPos, minDistance, maxDistance, isForce, isLoop); },
            [](CAudioMgr& m, const std::string& name, Handle<SceneObject> trackTarget, float minDistance,
               float maxDistance, bool isForce, bool isLoop) {
                m.PlaySound3D(name, trackTarget, minDistance, maxDistance, isForce, isLoop);
            },
            [](CAudioMgr& m, const std::string& name, const Platform::Transform& trackTarget, float minDistance,
               float maxDistance, bool isForce, bool isLoop) {
                // The transform is reduced to a handle on its object. The sound record therefore
                // keeps no reference to the transform, and following simply stops once the object
                // is gone.
                m.PlaySound3D(name, trackTarget.Object().Self(), minDistance, maxDistance, isForce, isLoop);
            })
        .Property("musicSwitch", &CAudioMgr::musicSwitch, &CAudioMgr::SetMusicSwitch)
        .Property("soundSwitch", &CAudioMgr::soundSwitch, &CAudioMgr::SetSoundSwitch);
}
