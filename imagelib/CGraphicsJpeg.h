#ifndef CGRAPHICSJPEG_H
#define CGRAPHICSJPEG_H

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// Everything libjpeg works with for one codec object. Plain data: it is
// zero-filled as a whole, and my_error_exit finds jumpBuffer directly behind
// errorManager.
struct SJpegState
{
    jpeg_decompress_struct decompressor;
    jpeg_compress_struct compressor;
    jpeg_error_mgr errorManager;
    jmp_buf jumpBuffer;
    FILE* inputFile;
    FILE* outputFile;
    JSAMPARRAY rowBuffer;
    unsigned char* image;
    int rowStride;
    int lineLength;
    int writeHeight;
    int writeWidth;
    unsigned char* cursor;
    // Lets a decode give up on a file with an endless run of scans.
    jpeg_progress_mgr progress;
};

// An error_exit for an error manager that is followed by a jump buffer: writes
// the library's message, then jumps back with the value 1.
[[noreturn]] void my_error_exit(jpeg_common_struct* cinfo);

// The wrapper around libjpeg: decodes JPEG files into 8-bit samples, whole or
// row by row, and encodes RGB images (3 bytes per pixel) as JPEG. Fatal libjpeg
// errors end the process with exit code 1, except in GetJpegSize.
class CGraphicsJpeg
{
public:
    CGraphicsJpeg();
    // Gives up whatever reading or writing is still open: libjpeg objects
    // destroyed, files closed.
    ~CGraphicsJpeg();
    CGraphicsJpeg(const CGraphicsJpeg&) = delete;
    CGraphicsJpeg& operator=(const CGraphicsJpeg&) = delete;

    // Null when the file cannot be opened or the seek to mOffset fails (a
    // negative offset).
    FILE* OpenJpegFile(const char* name);
    // False, with width and height 0, when OpenJpegFile gives no file or the
    // coefficients that libjpeg would keep are too large to hold.
    bool OpenJpegRead(const char* name, int* width, int* height, int* components);
    bool InitJpegRead(int* width, int* height, int* components);
    bool ReadJpegLine(void* row);
    bool ReadJpegLine();
    void put_scanline(unsigned char* row, int length);
    void CloseJpeg();
    void CloseJpegLines();
    // The caller delete[]s the image. Null when the file cannot be opened or
    // reached at mOffset, or when the image and libjpeg's whole-image buffers
    // would be too large to hold.
    unsigned char* ReadJpeg(const char* name, int* width, int* height, int* components);
    unsigned char* ReadJpeg(const char* name, short* width, short* height, int unused);
    bool read_JPEG_file(const char* name);
    int GetJpegSize(const char* name, short* width, short* height, int* components);

    bool OpenJpegWrite(const char* name, int width, int height, int quality);
    void WriteJpegLine(void* row);
    void CloseJpegWrite();
    int WriteJpeg(const char* name, short width, short height, unsigned char* data, int quality);
    int WriteJpeg(FILE* stream, short width, short height, unsigned char* data, int quality);
    int write_JPEG_file(FILE* stream, int quality);
    int write_JPEG_file(const char* name, int quality);

    // Most bytes one decode may hold: the image that ReadJpeg allocates and the
    // coefficients that libjpeg keeps of a file with several scans. A row-wise
    // reading holds no image, so only the coefficients count there.
    static constexpr long long sMaxImageBytes = 1LL << 28;
    // More scans than this make a decode a fatal error.
    static constexpr int sMaxScans = 500;

    int mComponents;
    bool mAppend;
    SJpegState* mState;
    int mOffset;
    int mSize;

private:
    bool OpenDecode(const char* name, int* width, int* height, int* components, bool holdsImage);
    void ReadHeader();
    void StartDecode(int* width, int* height, int* components);
    void AbandonRead();
    void AbandonWrite();
    void EncodeImage(jpeg_compress_struct* compressor, FILE* stream, int quality);
};

#endif
