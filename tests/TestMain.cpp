// The main of every test program. After each test a listener resets the engine, so the next
// test starts from nothing, and fails the test if engine objects (scene objects, components,
// anything a handle can refer to) outlive that reset: the scene owns and destroys its objects,
// so what survives it is held elsewhere, by the test or by the code under test.
#include <gtest/gtest.h>
#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/loop/Engine.h"
#include "platform/scene/Handle.h"

namespace {

std::string TypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 ? name.get() : type.name();
}

// "2 Platform::SceneObject, 1 Platform::Transform" for the objects that hold a handle slot.
std::string LiveTypes() {
    std::map<std::string, int> counts;
    for (const auto& slot : Platform::HandleTable::g_Slots.slots)
        if (slot.object) ++counts[TypeName(typeid(*slot.object))];
    std::string text;
    for (const auto& [type, count] : counts) text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + type;
    return text;
}

class EngineResetListener : public ::testing::EmptyTestEventListener {
    // Objects alive when the test started: a test that leaks is failed once, not every test after it.
    size_t m_LiveAtStart = 0;

    void OnTestStart(const ::testing::TestInfo&) override { m_LiveAtStart = Platform::HandleTable::LiveCount(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        Platform::Engine::Reset();
        size_t live = Platform::HandleTable::LiveCount();
        if (live > m_LiveAtStart)
            ADD_FAILURE() << "the test left " << live - m_LiveAtStart
                          << " engine objects alive after the engine reset (alive now: " << LiveTypes() << ")";
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Appended after the result printer: end events run in reverse order, so the failure is
    // recorded before the test's result is printed.
    ::testing::UnitTest::GetInstance()->listeners().Append(new EngineResetListener);
    return RUN_ALL_TESTS();
}
