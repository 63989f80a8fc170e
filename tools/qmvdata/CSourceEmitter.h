#ifndef CSOURCEEMITTER_H
#define CSOURCEEMITTER_H

#include <string>
#include <vector>

// Writes a data-only C++ source holding one file image as a char array and its size.
class CSourceEmitter
{
public:
    static std::string Source(const std::string& header, const std::string& array, const std::vector<unsigned char>& bytes);
    static bool WriteFile(const std::string& path, const std::string& content);
};

#endif
