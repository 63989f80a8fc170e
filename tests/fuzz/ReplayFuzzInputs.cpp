// Replays saved inputs through one fuzz target's entry point in the ordinary
// build: every input that once made the target fail (kept in
// tests/data/fuzz-regressions/<target>/) and the target's seed corpus. The
// sanitizer build of the tests catches their memory errors again as well.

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

void sReplay(const std::string& directory)
{
    const std::vector<std::string> files = sInputs(directory);
    for (const std::string& file : files) {
        // Printed first, so that the input that brings the process down is named.
        std::cout << "replaying " << file << std::endl;
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // libFuzzer never passes a null pointer, not even for an empty input.
        const uint8_t empty = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &empty : bytes.data(), bytes.size());
    }
    std::cout << files.size() << " inputs replayed from " << directory << std::endl;
}

// Named after the target (QMV_FUZZ_SUITE), so that every program's tests have names of their own.
class QMV_FUZZ_SUITE : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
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

} // namespace
