#ifndef TESTFILES_H
#define TESTFILES_H

#include <string>
#include <vector>

// A fresh, empty directory for one test, removed with everything in it at the end.
class CTempDir
{
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    std::string Path(const std::string& name) const { return mPath + "/" + name; }

    std::string mPath;
};

std::vector<unsigned char> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes);
// A file under tests/data.
std::string TestDataPath(const std::string& relative);
// Open file descriptors of this process: code that forgets a file leaves one more.
int OpenFileCount();
// Runs a shell command and returns its exit status.
int RunCommand(const std::string& command);

#endif
