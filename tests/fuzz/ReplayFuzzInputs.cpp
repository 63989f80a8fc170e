// Replays saved inputs through one fuzz target's entry point in the ordinary
// build: every input that once made the target fail (kept in
// tests/data/fuzz-regressions/<target>/) and the target's seed corpus. The
// sanitizer build of the tests catches their memory errors again as well.
// The seeds are also replayed under a rapid alarm, as libFuzzer's -timeout
// sends one, so that a target whose blocking calls a signal breaks fails here,
// and a target must leave the working directory where libFuzzer started it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Only some targets have one.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::string> sInputs(const std::string& directory)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name[0] != '.' && entry.path().extension() != ".md")
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> sReadInput(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void sRun(const std::vector<uint8_t>& bytes)
{
    // libFuzzer never passes a null pointer, not even for an empty input.
    const uint8_t empty = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &empty : bytes.data(), bytes.size());
}

void sReplay(const std::string& directory)
{
    const std::vector<std::string> files = sInputs(directory);
    for (const std::string& file : files) {
        // Printed first, so that the input that brings the process down is named.
        std::cout << "replaying " << file << std::endl;
        sRun(sReadInput(file));
    }
    std::cout << files.size() << " inputs replayed from " << directory << std::endl;
}

volatile sig_atomic_t sAlarms = 0;

void sCountAlarm(int)
{
    sAlarms = sAlarms + 1;
}

// SIGALRM every 50 microseconds, caught by a handler installed as libFuzzer
// installs its own: without SA_RESTART. Put back as it was at the end.
class CRapidAlarm
{
public:
    CRapidAlarm()
    {
        struct sigaction action = {};
        action.sa_handler = sCountAlarm;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &mOldAction);
        const itimerval every = {{0, 50}, {0, 50}};
        setitimer(ITIMER_REAL, &every, &mOldTimer);
    }
    ~CRapidAlarm()
    {
        setitimer(ITIMER_REAL, &mOldTimer, nullptr);
        sigaction(SIGALRM, &mOldAction, nullptr);
    }
    CRapidAlarm(const CRapidAlarm&) = delete;
    CRapidAlarm& operator=(const CRapidAlarm&) = delete;

private:
    struct sigaction mOldAction = {};
    itimerval mOldTimer = {};
};

// Where the test program started, before the target's initialisation.
std::filesystem::path sStartDirectory;

// Named after the target (QMV_FUZZ_SUITE), so that every program's tests have names of their own.
class QMV_FUZZ_SUITE : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sStartDirectory = std::filesystem::current_path();
        if (!LLVMFuzzerInitialize)
            return;
        // A target may silence the standard output for the fuzzer; the test keeps it.
        std::fflush(stdout);
        const int saved = dup(1);
        int argc = 1;
        char name[] = QMV_FUZZ_TARGET;
        char* args[] = {name, nullptr};
        char** argv = args;
        LLVMFuzzerInitialize(&argc, &argv);
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, 1);
            close(saved);
        }
    }
};

TEST_F(QMV_FUZZ_SUITE, SavedFailures)
{
    sReplay(QMV_FUZZ_REGRESSIONS "/" QMV_FUZZ_TARGET);
}

TEST_F(QMV_FUZZ_SUITE, SeedCorpus)
{
    sReplay(QMV_FUZZ_CORPUS "/" QMV_FUZZ_TARGET);
}

// At least 100 rounds and 100 alarms, so that alarms land inside every kind of
// call the target makes, however fast it is and however coarse the timer. The
// inputs are read before the alarm starts and the test prints nothing under
// it: its own reads and writes are not what is tested.
TEST_F(QMV_FUZZ_SUITE, SeedCorpusUnderARapidAlarm)
{
    std::vector<std::vector<uint8_t>> inputs;
    for (const std::string& file : sInputs(QMV_FUZZ_CORPUS "/" QMV_FUZZ_TARGET))
        inputs.push_back(sReadInput(file));
    ASSERT_FALSE(inputs.empty());
    const int leastRounds = 100;
    const int leastAlarms = 100;
    // Bounds the run should the alarm never come.
    const int mostRounds = 100000;
    int rounds = 0;
    sAlarms = 0;
    {
        CRapidAlarm alarm;
        while (rounds < mostRounds && (rounds < leastRounds || sAlarms < leastAlarms)) {
            for (const std::vector<uint8_t>& bytes : inputs)
                sRun(bytes);
            ++rounds;
        }
    }
    EXPECT_GE(sAlarms, leastAlarms);
    std::cout << rounds << " rounds of " << inputs.size() << " inputs, " << sAlarms << " alarms" << std::endl;
}

// libFuzzer resolves its relative paths between inputs: corpus folders, and
// the program itself, which -fork, -jobs and -merge start again.
TEST_F(QMV_FUZZ_SUITE, WorkingDirectoryIsLibFuzzersBetweenInputs)
{
    EXPECT_EQ(std::filesystem::current_path(), sStartDirectory) << "after LLVMFuzzerInitialize";
    sReplay(QMV_FUZZ_CORPUS "/" QMV_FUZZ_TARGET);
    EXPECT_EQ(std::filesystem::current_path(), sStartDirectory) << "after the inputs";
}

} // namespace
