/*
 * CFileIO wraps one owned std::fstream, always opened in binary mode, and each Open deletes the
 * previous stream before making a new one. The flags mOpenRead and mOpenWrite gate reads and
 * writes, and the int argument of the open methods is not used here. ReadFile measures the file,
 * opens it, reads it whole into a zero-terminated buffer and closes it again.
 */
#include "CFileIO.h"

#include <climits>
#include <cstring>
#include <string>

CFileIO::CFileIO() : mStream(nullptr), mOpenWrite(false), mOpenRead(false)
{
}

CFileIO::~CFileIO()
{
    delete mStream;
}

bool CFileIO::Open(const char* name, std::ios_base::openmode mode, bool& flag)
{
    delete mStream;
    mStream = new std::fstream(name, mode | std::ios_base::binary);
    // The flag takes good(), so a failed open keeps a stream in its failed state with the flag
    // false.
    flag = mStream->good();
    return flag;
}

bool CFileIO::OpenFileRead(const char* name, int)
{
    return Open(name, std::ios_base::in, mOpenRead);
}

bool CFileIO::OpenFileWrite(const char* name, int)
{
    return Open(name, std::ios_base::out | std::ios_base::trunc, mOpenWrite);
}

bool CFileIO::OpenFileAppend(const char* name, int)
{
    return Open(name, std::ios_base::out | std::ios_base::app, mOpenWrite);
}

bool CFileIO::CloseFile()
{
    if (!mOpenRead && !mOpenWrite)
        return true;
    bool closed = true;
    // A CFileIOMem in memory mode is open for reading without a stream.
    if (mStream) {
        // A write that failed left the bad bit; a read at the end sets only
        // fail and eof, which must not pass for a failed close.
        const bool lost = mStream->bad();
        mStream->clear();
        mStream->close();
        closed = !lost && !mStream->fail();
    }
    mOpenRead = false;
    mOpenWrite = false;
    delete mStream;
    mStream = nullptr;
    return closed;
}

unsigned char* CFileIO::ReadBytes(int count)
{
    if (!mOpenRead || count < 0)
        return nullptr;
    // The buffer is value-initialised, so bytes the file does not supply stay zero. It is returned
    // even after a short read, and the caller frees it with delete[].
    unsigned char* buffer = new unsigned char[count]();
    ReadBytes(buffer, count);
    return buffer;
}

bool CFileIO::ReadBytes(void* buffer, int count)
{
    if (!mOpenRead || !mStream || count < 0)
        return false;
    if (count == 0)
        return true;
    mStream->read(static_cast<char*>(buffer), count);
    // A short read at the end sets fail and eof and returns false; later reads also fail until
    // Clear resets the state.
    return mStream->gcount() == count;
}

bool CFileIO::WriteBytes(const void* buffer, int count)
{
    if (!mOpenWrite || !mStream || count < 0)
        return false;
    mStream->write(static_cast<const char*>(buffer), count);
    return mStream->good();
}

bool CFileIO::WriteString(const char* text)
{
    return WriteBytes(text, static_cast<int>(std::strlen(text)));
}

int CFileIO::GetChar()
{
    if (!mStream)
        return -1;
    int c = mStream->get();
    if (c == std::char_traits<char>::eof())
        return -1;
    // Bytes above 127 come back negative, for example 0xC8 as -56.
    return static_cast<signed char>(c);
}

bool CFileIO::IsEof()
{
    return !mStream || mStream->eof();
}

void CFileIO::Clear()
{
    if (mStream)
        mStream->clear();
}

bool CFileIO::SetReadPos(int offset)
{
    if (!mStream)
        return false;
    mStream->seekg(offset, std::ios_base::beg);
    // After a failed seek tellg gives -1, so the comparison fails and the result is false.
    return mStream->tellg() == std::streampos(offset);
}

bool CFileIO::SkipBytes(int count)
{
    if (!mStream)
        return false;
    mStream->seekg(count, std::ios_base::cur);
    return !mStream->fail();
}

int CFileIO::GetReadPos()
{
    if (!mStream)
        return -1;
    std::streamoff pos = mStream->tellg();
    return pos > INT_MAX ? -1 : static_cast<int>(pos);
}

int CFileIO::GetFileSize(const char* name)
{
    std::ifstream file(name, std::ios_base::in | std::ios_base::binary);
    file.seekg(0, std::ios_base::end);
    // A missing file leaves tellg at -1, which passes through as -1.
    std::streamoff size = file.tellg();
    // Sizes are ints: a file of 2 GiB or more cannot be measured.
    return size > INT_MAX ? -1 : static_cast<int>(size);
}

unsigned char* CFileIO::ReadFile(const char* name, int* size)
{
    int length = GetFileSize(name);
    if (size)
        *size = length;
    if (!OpenFileRead(name, 4) || length < 0) {
        CloseFile();
        return nullptr;
    }
    // The extra byte holds the terminator, so a file of length 0 yields a one-byte buffer holding
    // 0.
    unsigned char* buffer = new unsigned char[static_cast<size_t>(length) + 1]();
    ReadBytes(buffer, length);
    buffer[length] = 0;
    CloseFile();
    return buffer;
}

char* CFileIO::ReplaceApp(const char* name, const char* ending)
{
    // Sized to the input, so no name is too long for it.
    std::string result(name);
    // Only the last dot counts: "a.b.tga" with ".bmp" becomes "a.b.bmp", and a name without a dot
    // just gets the ending appended.
    std::string::size_type dot = result.rfind('.');
    if (dot != std::string::npos)
        result.erase(dot);
    result += ending;
    char* copy = new char[result.size() + 1];
    std::memcpy(copy, result.c_str(), result.size() + 1);
    return copy;
}
