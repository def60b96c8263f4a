// The crash handler writes its marker when the process dies of a fatal signal or an exception
// nothing caught, and nothing when it is disarmed; the process still dies as it would have.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "TempDir.h"
#include "platform/app/CrashHandler.h"

namespace {

std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CrashHandlerTest : public ::testing::Test {
protected:
    // A forked child, not a re-run of the program: under a user-mode emulator the re-run's exec
    // of the target's binary fails and the child dies before the code under test runs.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    TempDir dir{"crash_handler"};
};

TEST_F(CrashHandlerTest, AFatalSignalWritesTheMarkerAndStillKills) {
    const std::string marker = (dir.path / "crash").string();
    EXPECT_DEATH(
        {
            Platform::CrashHandler::Install();
            Platform::CrashHandler::SetMarker(marker);
            ::raise(SIGSEGV);
        },
        "");
    EXPECT_EQ(ReadText(marker), "signal SIGSEGV\n");
}

TEST_F(CrashHandlerTest, AnExceptionNothingCaughtWritesTheMarker) {
    const std::string marker = (dir.path / "crash").string();
    EXPECT_DEATH(
        {
            Platform::CrashHandler::Install();
            Platform::CrashHandler::SetMarker(marker);
            std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
        },
        "");
    EXPECT_EQ(ReadText(marker), "uncaught exception\n") << "the abort that follows keeps the first reason";
}

TEST_F(CrashHandlerTest, DisarmedItWritesNothing) {
    const std::string marker = (dir.path / "crash").string();
    EXPECT_DEATH(
        {
            Platform::CrashHandler::Install();
            Platform::CrashHandler::SetMarker(marker);
            Platform::CrashHandler::SetMarker("");
            ::abort();
        },
        "");
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(Platform::CrashHandler::Armed());
}

}  // namespace
