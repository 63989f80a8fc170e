#ifndef CGRAFLIBJPEG_H
#define CGRAFLIBJPEG_H

#include "CGraflib.h"

#include <string>

class CGraphicsJpeg;

// Thrown by the JPEG image class: code 1 when an image cannot be read, 2 when it
// cannot be written, with the name of the file.
class CGraflibException
{
public:
    CGraflibException(int errorCode, const char* name) : code(errorCode), fileName(name ? name : "") {}

    int code;
    std::string fileName;
};

// The JPEG format of the image interface, over libjpeg. Write and OpenWriteLine
// take 24-bit R, G, B images only and throw code 2 for any other.
class CGraflibJpeg : public CGraflib
{
public:
    CGraflibJpeg();
    // Releases the line-wise object, giving up whatever it still has open.
    ~CGraflibJpeg() override;
    CGraflibJpeg(const CGraflibJpeg&) = delete;
    CGraflibJpeg& operator=(const CGraflibJpeg&) = delete;

    bool Read(const char* name, SFileReadInfo* info) override;
    int Write(const char* name, bool compress, CFileIO* out) override;
    bool OpenReadLine(const char* name) override;
    bool ReadLine(void* row) override;
    void CloseReadLine() override;
    bool OpenWriteLine(const char* name) override;
    void WriteLine(void* row) override;
    void CloseWriteLine() override;

    void SetAppendMode(bool append);

    int mQuality;
    CGraphicsJpeg* mLineJpeg;
};

#endif
