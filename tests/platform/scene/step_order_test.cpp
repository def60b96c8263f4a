// The frame's stepping order, checked against a plain model of it under random changes made in
// the middle of the walks.
//
// The model: each step walks every component ever added, in creation order, over the count at
// the walk's start (a component added during a walk waits for the next one), and steps those
// ready when the walk reaches them: enabled, active in the hierarchy, not marked for destroy. A
// component's start comes first, in the first fixed or per-frame walk that reaches it ready; a
// change made by its start is seen before its step (a destroy asked during the start still lets
// that one step run). The after-all step skips components not started yet.
//
// Each script runs twice from the same seed: once stepped by the scene, once by the model (its
// components override no step, and hooks in the same phases walk them). Both runs make the same
// random changes from inside steps, starts and between frames, so their logs must be equal.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/loop/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneObject.h"

using namespace Platform;

namespace {

enum Steps : uint8_t { kFixed = 1, kUpdate = 2, kLate = 4 };

struct Actor;

struct Script {
    bool byScene = true;  // false: the model steps the components
    std::mt19937 rng;
    std::vector<std::string> log;
    std::vector<Handle<Actor>> actors;  // in creation order, destroyed ones too
    std::vector<Handle<SceneObject>> objects;
    int nextId = 0;
    bool over = false;  // the engine is being reset: no more logging

    int Roll(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    Actor* AnyActor();
    SceneObject* AnyObject() {
        auto& h = objects[static_cast<size_t>(Roll(static_cast<int>(objects.size())))];
        return h.Get();
    }
    void Change(Actor* self);
    Actor* Add(SceneObject& object, uint8_t steps);
};

// The scene's view of a component with steps `steps`; only the scene run's types override them.
struct Actor : Component {
    Script* script;
    int id;
    uint8_t steps;
    bool started = false;

    Actor(Script* s, uint8_t st) : script(s), id(s->nextId++), steps(st) { Register(); }
    Actor(const Actor& other) : Component(other), script(other.script), id(script->nextId++), steps(other.steps) {
        Register();
    }
    void Register() { script->actors.emplace_back(this); }

    void Log(const char* what) {
        if (script->over) return;
        script->log.push_back("f" + std::to_string(Engine::Current().Time().frameCount) + " a" + std::to_string(id) +
                              " " + what);
    }
    void Start() {
        started = true;
        Log("start");
        script->Change(this);
    }
    void Run(const char* what) {
        Log(what);
        script->Change(this);
    }
    bool Ready() const { return !IsDestroyPending() && IsActiveAndEnabled(); }

    void OnStart() override {
        if (script->byScene) Start();
    }
    void OnEnable() override { Log("enable"); }
    void OnDisable() override { Log("disable"); }
    void OnDestroy() override { Log("destroy"); }
};

template <class Self>
struct Cloning : Actor {
    using Actor::Actor;
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Self>(static_cast<const Self&>(*this)); }
};
struct NoSteps : Cloning<NoSteps> {
    using Cloning::Cloning;
};
struct FixedOnly : Cloning<FixedOnly> {
    using Cloning::Cloning;
    void OnFixedUpdate() override { Run("fixed"); }
};
struct UpdateOnly : Cloning<UpdateOnly> {
    using Cloning::Cloning;
    void OnUpdate() override { Run("update"); }
};
struct LateOnly : Cloning<LateOnly> {
    using Cloning::Cloning;
    void OnLateUpdate() override { Run("late"); }
};
struct AllSteps : Cloning<AllSteps> {
    using Cloning::Cloning;
    void OnFixedUpdate() override { Run("fixed"); }
    void OnUpdate() override { Run("update"); }
    void OnLateUpdate() override { Run("late"); }
};

Actor* Script::Add(SceneObject& object, uint8_t steps) {
    if (!byScene) return object.AddComponent<NoSteps>(this, steps);
    switch (steps) {
        case kFixed: return object.AddComponent<FixedOnly>(this, steps);
        case kUpdate: return object.AddComponent<UpdateOnly>(this, steps);
        case kLate: return object.AddComponent<LateOnly>(this, steps);
        case kFixed | kUpdate | kLate: return object.AddComponent<AllSteps>(this, steps);
        default: return object.AddComponent<NoSteps>(this, steps);
    }
}

Actor* Script::AnyActor() { return actors[static_cast<size_t>(Roll(static_cast<int>(actors.size())))].Get(); }

// One random change, or none (most calls), the same in both runs.
void Script::Change(Actor* self) {
    if (Roll(4) != 0) return;
    constexpr uint8_t kKinds[] = {0, kFixed, kUpdate, kLate, kFixed | kUpdate | kLate};
    const int what = Roll(12);
    // Half the changes fall on the caller itself or its own object.
    const bool onSelf = self && Roll(2);
    Actor* actor = onSelf ? self : AnyActor();
    SceneObject* object = onSelf ? &self->Object() : AnyObject();
    switch (what) {
        case 0:
        case 1:
            if (actor) actor->SetEnabled(!actor->Enabled());
            break;
        case 2:
        case 3:
            if (object) object->SetSwitchedOn(!object->SwitchedOn());
            break;
        case 4:
            if (actor) {  // off and on again before the walk comes back
                actor->SetEnabled(false);
                actor->SetEnabled(true);
            }
            break;
        case 5:
            if (object) {
                const bool active = object->SwitchedOn();
                object->SetSwitchedOn(!active);
                object->SetSwitchedOn(active);
            }
            break;
        case 6: {
            SceneObject* parent = AnyObject();
            if (object && parent != object && !(parent && parent->IsChildOf(*object)))
                object->SetParent(parent ? parent->Self() : nullptr);
            break;
        }
        case 7:
            if (object) Add(*object, kKinds[Roll(5)]);
            break;
        case 8:
            SceneObject::DestroyComponent(actor);
            break;
        case 9:
            if (object) objects.push_back(SceneObject::Clone(object->Self()));
            break;
        case 10:
            if (object) SceneObject::Destroy(object->Self());
            break;
        case 11:
            if (object) SceneObject::DestroyImmediate(object->Self());
            break;
    }
}

// The model's walk of one step.
void ModelWalk(Script& script, uint8_t step, const char* name) {
    const size_t count = script.actors.size();
    for (size_t i = 0; i < count; ++i) {
        Handle<Actor> handle = script.actors[i];
        Actor* actor = handle.Get();
        if (!actor || !actor->Ready()) continue;
        if (!actor->started) {
            if (step == kLate) continue;
            actor->Start();
            actor = handle.Get();
            // Marked for destroy by the start itself still takes this one step.
            if (!actor || !actor->IsActiveAndEnabled()) continue;
        }
        if (actor->steps & step) actor->Run(name);
    }
}

std::vector<std::string> RunScript(unsigned seed, bool byScene) {
    Engine::Reset();
    Script script;
    script.byScene = byScene;
    script.rng.seed(seed);
    Engine& engine = Engine::Current();
    Scene::Current();  // its hooks first, as in every run
    if (!byScene) {
        engine.AddPhaseHook(FramePhase::FixedStep, [&] { ModelWalk(script, kFixed, "fixed"); });
        engine.AddPhaseHook(FramePhase::Update, [&] { ModelWalk(script, kUpdate, "update"); });
        engine.AddPhaseHook(FramePhase::LateUpdate, [&] { ModelWalk(script, kLate, "late"); });
    }
    constexpr uint8_t kKinds[] = {0, kFixed, kUpdate, kLate, kFixed | kUpdate | kLate};
    for (int i = 0; i < 6; ++i) {
        auto object = SceneObject::Create("o" + std::to_string(i));
        if (i >= 2 && script.Roll(2)) object->SetParent(script.objects[static_cast<size_t>(script.Roll(i))]);
        script.objects.push_back(object);
    }
    // One script in four has a crowd, so gaps and waiting entries pile up before lists tidy.
    const int actors = seed % 4 == 0 ? 150 : 14;
    for (int i = 0; i < actors; ++i) {
        Actor* actor = script.Add(*script.AnyObject(), kKinds[script.Roll(5)]);
        if (script.Roll(5) == 0) actor->SetEnabled(false);
    }
    if (script.objects[3]) script.objects[3]->SetSwitchedOn(false);
    constexpr float kDeltas[] = {0.005f, 0.02f, 0.045f};  // none, one and two fixed steps
    for (int frame = 0; frame < 30; ++frame) {
        engine.Step(kDeltas[script.Roll(3)]);
        script.Change(nullptr);
    }
    script.over = true;
    Engine::Reset();
    return script.log;
}

TEST(StepOrderTest, TheSceneStepsAsTheModelUnderRandomChangesMidWalk) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        const std::vector<std::string> byScene = RunScript(seed, true);
        const std::vector<std::string> byModel = RunScript(seed, false);
        size_t same = 0;
        while (same < byScene.size() && same < byModel.size() && byScene[same] == byModel[same]) ++same;
        if (same == byScene.size() && same == byModel.size()) continue;
        auto at = [same](const std::vector<std::string>& log) { return same < log.size() ? log[same] : "(end)"; };
        FAIL() << "seed " << seed << ": the logs part at line " << same << " of " << byModel.size() << ": scene \""
               << at(byScene) << "\", model \"" << at(byModel) << "\"";
    }
}

}  // namespace

namespace {

// Named cases of the changes that move components in and out of the step lists. Four components
// with a per-frame step, created in the order a, b, c, d: a on A, b and c on C under the parent
// P, d on D. One step (a's or d's) makes the change in the first frame below, after a frame that
// started everyone.
struct World {
    std::vector<std::string> log;
    Handle<SceneObject> A, P, C, D;
    Component *a, *b, *c, *d;
    std::function<void(World&)> change;
    Component* changer = nullptr;
};

struct Ticking : Component {
    World* world;
    std::string name;
    Ticking(World* w, std::string n) : world(w), name(std::move(n)) {}
    void OnStart() override { world->log.push_back(name + ":start"); }
    void OnUpdate() override {
        world->log.push_back(name);
        if (world->changer != this) return;
        world->changer = nullptr;
        world->change(*world);
    }
};

struct Case {
    const char* name;
    std::function<void(World&)> setup;  // before the warm frame
    char changer;                        // 'a' or 'd'
    std::function<void(World&)> change;
    const char* expected;  // the two frames after the warm one, split by " | "
};

std::string Frames(World& world, int frames) {
    std::string out;
    for (int i = 0; i < frames; ++i) {
        world.log.clear();
        Engine::Current().Step(0.005f);  // no fixed step
        if (i) out += " | ";
        for (size_t j = 0; j < world.log.size(); ++j) out += (j ? " " : "") + world.log[j];
    }
    return out;
}

class MidWalkChangeTest : public ::testing::Test {};

TEST_F(MidWalkChangeTest, ChangesDuringAWalkTakeEffectWhereTheWalkMeetsThem) {
    const auto noSetup = [](World&) {};
    const Case cases[] = {
        {"deactivate a later parent", noSetup, 'a', [](World& w) { w.P->SetSwitchedOn(false); }, "a d | a d"},
        {"deactivate and reactivate a later parent", noSetup, 'a',
         [](World& w) {
             w.P->SetSwitchedOn(false);
             w.P->SetSwitchedOn(true);
         },
         "a b c d | a b c d"},
        {"deactivate an earlier parent", noSetup, 'd', [](World& w) { w.P->SetSwitchedOn(false); }, "a b c d | a d"},
        {"re-enable later ones, newest first", [](World& w) {
             w.d->SetEnabled(false);
             w.b->SetEnabled(false);
             w.c->SetEnabled(false);
         },
         'a',
         [](World& w) {
             w.d->SetEnabled(true);
             w.c->SetEnabled(true);
             w.b->SetEnabled(true);
         },
         "a b:start b c:start c d:start d | a b c d"},
        {"enable an earlier one", [](World& w) { w.a->SetEnabled(false); }, 'd', [](World& w) { w.a->SetEnabled(true); },
         "b c d | a:start a b c d"},
        {"move a later one under an inactive parent", [](World& w) { w.P->SetSwitchedOn(false); }, 'a',
         [](World& w) { w.D->SetParent(w.P); }, "a | a"},
        {"destroy a later object now", noSetup, 'a', [](World& w) { SceneObject::DestroyImmediate(w.D); }, "a b c | a b c"},
        {"destroy its own object now", noSetup, 'a', [](World& w) { SceneObject::DestroyImmediate(w.A); },
         "a b c d | b c d"},
        {"destroy a later component at the frame's end", noSetup, 'a',
         [](World& w) { SceneObject::DestroyComponent(w.c); }, "a b d | a b d"},
        {"destroy a later object at the frame's end", noSetup, 'a', [](World& w) { SceneObject::Destroy(w.P); },
         "a b c d | a d"},
        {"add one", noSetup, 'a', [](World& w) { w.D->AddComponent<Ticking>(&w, "e"); },
         "a b c d | a b c d e:start e"},
    };
    for (const Case& test : cases) {
        World w;
        w.A = SceneObject::Create("A");
        w.P = SceneObject::Create("P");
        w.C = SceneObject::Create("C");
        w.C->SetParent(w.P);
        w.D = SceneObject::Create("D");
        w.a = w.A->AddComponent<Ticking>(&w, "a");
        w.b = w.C->AddComponent<Ticking>(&w, "b");
        w.c = w.C->AddComponent<Ticking>(&w, "c");
        w.d = w.D->AddComponent<Ticking>(&w, "d");
        test.setup(w);
        Frames(w, 1);
        w.change = test.change;
        w.changer = test.changer == 'a' ? w.a : w.d;
        EXPECT_EQ(Frames(w, 2), test.expected) << test.name;
        Engine::Reset();
    }
}

// A destroy asked by a component's own start still lets that frame's step run, as it always
// has; a disable in the start does not.
TEST_F(MidWalkChangeTest, AStartThatDestroysOrDisablesItsComponent) {
    struct Starter : Component {
        std::vector<std::string>* log;
        bool destroy;
        Starter(std::vector<std::string>* l, bool d) : log(l), destroy(d) {}
        void OnStart() override {
            if (destroy)
                SceneObject::DestroyComponent(this);
            else
                SetEnabled(false);
        }
        void OnUpdate() override { log->push_back(destroy ? "destroyer" : "disabler"); }
    };
    std::vector<std::string> log;
    auto o = SceneObject::Create("o");
    o->AddComponent<Starter>(&log, true);
    o->AddComponent<Starter>(&log, false);
    Engine::Current().StepFrames(2, 0.005f);
    EXPECT_EQ(log, (std::vector<std::string>{"destroyer"}));
}

}  // namespace
