#ifndef CGRAFLIB_H
#define CGRAFLIB_H

class CFileIO;

// A raster image in memory. Rows follow each other with nothing between them.
// It frees nothing: whoever holds the image delete[]s data and palette.
class CDataRect
{
public:
    unsigned char* data = nullptr;
    unsigned char* palette = nullptr;
    int width = 0;
    int height = 0;
    int bits = 0;
};

// Where an image lies inside a larger file that is already open.
struct SFileReadInfo
{
    CFileIO* file;
    int offset;
    int size;
    void* buffer;
};

// The image interface that every file format implements, with the pixel
// operations that all formats share.
class CGraflib : public CDataRect
{
public:
    virtual bool Read(const char* name, SFileReadInfo* info) = 0;
    virtual int Write(const char* name, bool compress, CFileIO* out) = 0;
    virtual bool OpenReadLine(const char* name) = 0;
    virtual bool ReadLine(void* row) = 0;
    virtual void CloseReadLine() = 0;
    virtual bool OpenWriteLine(const char* name) = 0;
    virtual void WriteLine(void* row) = 0;
    virtual void CloseWriteLine() = 0;
    // Frees nothing: images are destroyed through a CGraflib pointer.
    virtual ~CGraflib() {}

    void SwapRedBlue();
    void GreyScale24bit();
    bool InterleaveAlpha(CGraflib* alpha);
    void Yflip();
    void DownScaleLine2(void* source, void* destination, int width, int next, int component);
    void DownScaleLine2(void* source, void* destination, int next);

private:
    // width × height, or 0 when there are no pixels to walk.
    long long PixelCount() const;
};

#endif
