// The rollout file's format and the clients' numbers.
#include <gtest/gtest.h>

#include <random>

#include "hotupdate/CUpdateRollout.h"
#include "platform/app/Application.h"
#include "platform/app/Preferences.h"
#include "platform/loop/Engine.h"
#include "platform/loop/Log.h"
#include "UpdateFixture.h"

using namespace QuonTest;
using Framework::CRollout;
using Framework::CUpdateRollout;

namespace {

// Parse is fed a Windows-style text with CRLF endings, blanks around the number and empty lines at
// the end. All of these must vanish, and so must the slash that closes the address, while any
// further non-blank line makes the text invalid.
TEST(RolloutFile, ThreeLinesOfVersionAddressAndPercentage) {
    std::string error;
    auto r = CRollout::Parse("1.0.0.3\r\nhttps://cdn.example/res/1.0.0.3/\r\n 10 \r\n\n", error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->version, "1.0.0.3");
    EXPECT_EQ(r->baseUrl, "https://cdn.example/res/1.0.0.3");
    EXPECT_EQ(r->percent, 10);
    struct Case {
        const char* text;
        const char* reason;
    } broken[] = {
        {"", "expected 3 lines"},
        {"1.0.0.3\nhttps://h\n", "expected 3 lines"},
        {"1.0.0.3\nhttps://h\n10\nmore\n", "expected 3 lines"},
        {"1.0.3\nhttps://h\n10\n", "is not four whole numbers"},
        {"1.0.0.3\nftp://h\n10\n", "not an http or https address"},
        {"1.0.0.3\nhttps://h\n0\n", "from 1 to 100"},
        {"1.0.0.3\nhttps://h\n101\n", "from 1 to 100"},
        {"1.0.0.3\nhttps://h\n10%\n", "from 1 to 100"},
        {"1.0.0.3\nhttps://h\n-5\n", "from 1 to 100"},
    };
    for (const Case& c : broken) {
        // The reason is looked for as a part of the message, so the wording around it may change
        // without breaking a case.
        EXPECT_FALSE(CRollout::Parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
    }
}

// Each test plays one or more clients, and a client is no more than a storage folder below dir.
// The process id in the folder's name keeps test processes that run side by side out of each
// other's files.
class RolloutClients : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quon_rollout_" + std::to_string(::getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // A client of its own: its own storage, so its own preferences.
    void Client(int i) {
        // The reset has to come first: it puts the application's settings back to their defaults
        // and would throw away a path set before it.
        Platform::Engine::Reset();
        Platform::Application::Current().SetPersistentDataPath((dir / std::to_string(i)).string());
    }
    fs::path dir;
    Platform::LogCapture log;
};

TEST_F(RolloutClients, AThousandClientsSplitAtThePercentageAndWideningKeepsTheGroup) {
    // The fixed seed gives the same thousand numbers on every run, so the counts below cannot vary
    // by chance.
    std::mt19937 seeded(20270105);
    const CRollout at10{"1.0.0.3", "https://h", 10}, at50{"1.0.0.3", "https://h", 50};
    int took10 = 0, took50 = 0;
    for (int i = 0; i < 1000; ++i) {
        Client(i);
        const int number = CUpdateRollout::ClientNumber([&] { return static_cast<uint32_t>(seeded()); });
        ASSERT_GE(number, 0);
        ASSERT_LE(number, 99);
        // Drawn once: the next start reads it back (no draw).
        Client(i);
        // The callback throws if it is called, so a second draw would fail the test instead of
        // passing unseen with a new number.
        EXPECT_EQ(CUpdateRollout::ClientNumber([]() -> uint32_t { throw std::logic_error("drawn again"); }), number);
        // A client is taken when its number is below the percentage: number 7 is in both groups,
        // 10 to 49 only in the wider one. This is why raising the percentage can add clients but
        // not drop one.
        const bool in10 = CUpdateRollout::Takes(at10, number), in50 = CUpdateRollout::Takes(at50, number);
        took10 += in10;
        took50 += in50;
        EXPECT_TRUE(!in10 || in50) << "client " << i << " (number " << number << ") left the group when it widened";
    }
    EXPECT_NEAR(took10, 100, 30);
    EXPECT_NEAR(took50, 500, 30);
    std::printf("of 1000 clients %d took the 10%% rollout and %d the 50%% one\n", took10, took50);
    EXPECT_TRUE(CUpdateRollout::Takes({"1.0.0.3", "https://h", 100}, 99));
}

TEST_F(RolloutClients, AStoredNumberOutsideTheRangeIsDrawnAgain) {
    // 100 and -1 lie just outside the range 0 to 99, while x and 5.5 are not whole numbers.
    for (const char* stored : {"", "100", "-1", "x", "5.5"}) {
        Client(0);
        Platform::Preferences::Current().SetString(CUpdateRollout::kNumberKey, stored);
        // The draw is scaled over the full 32-bit range, not reduced by a remainder: 0x80000000 is
        // half of 2^32 and gives 50, where a remainder by 100 would give 48.
        EXPECT_EQ(CUpdateRollout::ClientNumber([] { return 0x80000000u; }), 50) << stored;
        EXPECT_EQ(Platform::Preferences::Current().GetString(CUpdateRollout::kNumberKey), "50");
    }
}

TEST_F(RolloutClients, TheChoiceLogsOneLine) {
    Client(0);
    Platform::Preferences::Current().SetString(CUpdateRollout::kNumberKey, "4");
    // With the number fixed at 4, 5% is the smallest rollout that takes this client; 4% covers
    // only the numbers 0 to 3.
    EXPECT_TRUE(CUpdateRollout::Choose("", "1.0.0.3\nhttps://h/r\n5\n", "1.0.0.2"));
    EXPECT_FALSE(CUpdateRollout::Choose("", "1.0.0.3\nhttps://h/r\n4\n", "1.0.0.2"));
    EXPECT_FALSE(CUpdateRollout::Choose("", "1.0.0.2\nhttps://h/r\n50\n", "1.0.0.2"));
    EXPECT_FALSE(CUpdateRollout::Choose("", "1.1.0.0\nhttps://h/r\n50\n", "1.0.0.2"));
    EXPECT_FALSE(CUpdateRollout::Choose("", "garbage", "1.0.0.2"));
    EXPECT_FALSE(CUpdateRollout::Choose("HTTP/1.1 404 Not Found", "", "1.0.0.2"));
    // A version that failed to start here is not taken from a rollout either.
    Platform::Preferences::Current().SetString("failedUpdate", Platform::Application::Current().Version() + "\n1.0.0.3");
    // The same text was taken at the top of the test. Only the stored failure, kept as the
    // application's version and the resource version on two lines, turns it down now.
    EXPECT_FALSE(CUpdateRollout::Choose("", "1.0.0.3\nhttps://h/r\n5\n", "1.0.0.2"));
    using Platform::LogLevel;
    EXPECT_EQ(log.Count(LogLevel::Info, "rollout of resource version 1.0.0.3 to 5% (this client's number 4): taken"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Info, "rollout of resource version 1.0.0.3 to 4% (this client's number 4): not taken"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Info,
                        "rollout of resource version 1.0.0.2 to 50% (this client's number 4): not newer than the announced 1.0.0.2"),
              1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "rollout.txt outside the format, no rollout: a rollout cannot change the major version"),
              1u);
    EXPECT_EQ(log.Count(LogLevel::Warning,
                        "rollout.txt outside the format, no rollout: expected 3 lines (version, base address, percentage), found 1"),
              1u);
    // A rollout file that could not be fetched is logged as Info, while one that breaks the format
    // is a Warning.
    EXPECT_EQ(log.Count(LogLevel::Info, "no rollout (rollout.txt : HTTP/1.1 404 Not Found)"), 1u);
    EXPECT_EQ(log.Count(LogLevel::Info,
                        "rollout of resource version 1.0.0.3 to 5% (this client's number 4): it failed to start here before"),
              1u);
}

}  // namespace
