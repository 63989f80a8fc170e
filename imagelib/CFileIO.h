#ifndef CFILEIO_H
#define CFILEIO_H

#include <fstream>

// A byte stream over one file, opened in binary mode for reading, writing or
// appending. Sizes and positions are ints: files of 2 GiB or more are out of reach.
class CFileIO
{
public:
    CFileIO();
    ~CFileIO();
    CFileIO(const CFileIO&) = delete;
    CFileIO& operator=(const CFileIO&) = delete;

    // The int argument is an open-mode request kept for callers; each open uses its own mode.
    bool OpenFileRead(const char* name, int mode);
    bool OpenFileWrite(const char* name, int mode);
    bool OpenFileAppend(const char* name, int mode);
    // False when a write failed or the close (with its flush) did: buffered
    // bytes may be lost only then. True when nothing was open.
    bool CloseFile();

    // A new zero-filled array of count bytes (the caller delete[]s it), or null
    // when not open for reading; bytes past the end of the file stay zero.
    unsigned char* ReadBytes(int count);
    // True only when all count bytes were read.
    bool ReadBytes(void* buffer, int count);
    // True only when all count bytes were written; a small write is only
    // buffered, and its loss shows at CloseFile.
    bool WriteBytes(const void* buffer, int count);
    bool WriteString(const char* text);

    // The next byte as a signed char widened to int; -1 at the end or without a stream.
    int GetChar();
    bool IsEof();
    void Clear();
    bool SetReadPos(int offset);
    bool SkipBytes(int count);
    int GetReadPos();

    // -1 when the file cannot be opened or measured.
    int GetFileSize(const char* name);
    // The whole file plus one terminating zero byte (delete[]), or null.
    unsigned char* ReadFile(const char* name, int* size);
    // The name with everything from its last '.' on replaced by ending (delete[]).
    char* ReplaceApp(const char* name, const char* ending);

    std::fstream* mStream;
    bool mOpenWrite;
    bool mOpenRead;

private:
    bool Open(const char* name, std::ios_base::openmode mode, bool& flag);
};

#endif
