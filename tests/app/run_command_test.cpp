#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
    int code = -1;
    std::string out;
};

Result Quon(const std::string& args) {
    Result r;
    std::string command = std::string(QUON_PROGRAM) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) r.out.append(buffer, n);
    int status = pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class RunCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quon_run_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(RunCommandTest, ExitCodesFollowTheOptions) {
    EXPECT_EQ(Quon("run --frames 5").code, 0);
    EXPECT_EQ(Quon("run --seconds 0.5 --delta 0.1").code, 0);
    EXPECT_EQ(Quon("run --frames 5 --seconds 1").code, 2);
    EXPECT_EQ(Quon("run --frames -1").code, 2);
    EXPECT_EQ(Quon("run --delta 0").code, 2);
    EXPECT_EQ(Quon("run --frames 1 --log " + (dir / "missing" / "log.txt").string()).code, 1);
    EXPECT_EQ(Quon("run --frames 1 --input " + (dir / "none.txt").string()).code, 1);
    auto help = Quon("run --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
}

TEST_F(RunCommandTest, AnInputTimelineRunsAndTheLogFileMatchesStdout) {
    // A good timeline runs; a malformed line fails the run with its reason.
    std::ofstream(dir / "input.txt") << "2 down 10 10\n3 up 10 10\n";
    auto log = dir / "run.log";
    auto r = Quon("run --frames 10 --input " + (dir / "input.txt").string() + " --log " + log.string());
    EXPECT_EQ(r.code, 0);
    std::stringstream file;
    file << std::ifstream(log).rdbuf();
    EXPECT_EQ(file.str(), r.out);
    std::ofstream(dir / "bad.txt") << "2 press 10 10\n";
    EXPECT_EQ(Quon("run --frames 1 --input " + (dir / "bad.txt").string()).code, 1);
}

}  // namespace
