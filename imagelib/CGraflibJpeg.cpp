#include "CGraflibJpeg.h"

#include "CGraphicsJpeg.h"

// Write hands the size to the codec as 16-bit values.
static const int sMaxWriteSize = 32767;

CGraflibJpeg::CGraflibJpeg() : mQuality(80), mLineJpeg(nullptr)
{
}

CGraflibJpeg::~CGraflibJpeg()
{
    // Gives up a row-wise reading or writing that was never closed.
    delete mLineJpeg;
}

bool CGraflibJpeg::Read(const char* name, SFileReadInfo* info)
{
    CGraphicsJpeg jpeg;
    if (info) {
        jpeg.mOffset = info->offset;
        jpeg.mSize = info->size;
    }
    int components = 0;
    data = jpeg.ReadJpeg(name, &width, &height, &components);
    if (!data)
        throw CGraflibException(1, name);
    bits = components * 8;
    return true;
}

int CGraflibJpeg::Write(const char* name, bool, CFileIO*)
{
    // The encoder takes width × 3 bytes per row from data: any other depth, or a
    // size the 16-bit path would cut, would read past the buffer or write a wrong image.
    bool hasPixels = width > 0 && height > 0;
    if (bits != 24 || (hasPixels && !data) || width > sMaxWriteSize || height > sMaxWriteSize)
        throw CGraflibException(2, name);
    CGraphicsJpeg jpeg;
    int result = jpeg.WriteJpeg(name, static_cast<short>(width), static_cast<short>(height), data, mQuality);
    if (result == 0)
        throw CGraflibException(2, name);
    return 1;
}

bool CGraflibJpeg::OpenReadLine(const char* name)
{
    delete mLineJpeg;
    mLineJpeg = new CGraphicsJpeg();
    int components = 0;
    if (!mLineJpeg->OpenJpegRead(name, &width, &height, &components))
        throw CGraflibException(1, name);
    bits = components * 8;
    return true;
}

bool CGraflibJpeg::ReadLine(void* row)
{
    if (!mLineJpeg)
        return false;
    return mLineJpeg->ReadJpegLine(row);
}

void CGraflibJpeg::CloseReadLine()
{
    if (mLineJpeg)
        mLineJpeg->CloseJpegLines();
}

bool CGraflibJpeg::OpenWriteLine(const char* name)
{
    // Rows are encoded as width × 3 bytes R, G, B.
    if (bits != 24)
        throw CGraflibException(2, name);
    if (!mLineJpeg)
        mLineJpeg = new CGraphicsJpeg();
    if (!mLineJpeg->OpenJpegWrite(name, width, height, mQuality))
        throw CGraflibException(2, name);
    return true;
}

void CGraflibJpeg::WriteLine(void* row)
{
    if (mLineJpeg)
        mLineJpeg->WriteJpegLine(row);
}

void CGraflibJpeg::CloseWriteLine()
{
    if (mLineJpeg)
        mLineJpeg->CloseJpegWrite();
}

void CGraflibJpeg::SetAppendMode(bool append)
{
    if (!mLineJpeg)
        mLineJpeg = new CGraphicsJpeg();
    mLineJpeg->mAppend = append;
}
