/*
 * Small file and process helpers for the tests: a temporary directory made with mkdtemp and
 * removed with its contents on destruction, binary whole-file reads and writes, paths under the
 * build's test data directory, a shell command's exit code, and this process's open descriptor
 * count from /proc/self/fd.
 */
#include "TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>

CTempDir::CTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qmvtest-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer
    // rather than the string's own storage.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        throw std::runtime_error("cannot create a temporary directory");
    mPath = name.data();
}

CTempDir::~CTempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

std::vector<unsigned char> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string TestDataPath(const std::string& relative)
{
    return std::string(QMV_TEST_DATA_DIR) + "/" + relative;
}

int RunCommand(const std::string& command)
{
    int status = std::system(command.c_str());
    // -1 means no shell could be started; otherwise WEXITSTATUS extracts the exit code from the
    // wait status.
    if (status == -1)
        return -1;
    return WEXITSTATUS(status);
}

int OpenFileCount()
{
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<int>(std::distance(begin(fds), end(fds)));
}
