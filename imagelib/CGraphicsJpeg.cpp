/*
 * Wraps libjpeg to decode a file whole into a new buffer or row by row, to read only its size, and
 * to encode packed RGB rows. The object's current decode and encode share one SJpegState. Reading
 * runs OpenDecode, which reads the header, checks the memory budget and starts the decode, then
 * ReadJpegLine until it returns false, then CloseJpeg. Writing runs OpenJpegWrite, then
 * WriteJpegLine once per row, then CloseJpegWrite. A decode is bounded by a scan count and a byte
 * budget, and only the size query recovers from a libjpeg error, by a longjmp into sReadSize.
 */
#include "CGraphicsJpeg.h"

#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// Our one message beside libjpeg's own, numbered well past the library's table.
static const int sFirstMessage = 1000;
// Code 1000 is the first add-on code, so libjpeg formats it from sMessages[0], with msg_parm.i[0]
// and i[1] filling the two %d.
static const int sTooManyScans = sFirstMessage;
static const char* const sMessages[] = {
    "Scan number %d exceeds the limit of %d scans",
};

static void sAddMessages(jpeg_error_mgr* errorManager)
{
    // With the first and last add-on codes both 1000, the table holds one entry, and a message
    // code in that range is looked up here instead of in libjpeg's own table.
    errorManager->addon_message_table = sMessages;
    errorManager->first_addon_message = sFirstMessage;
    errorManager->last_addon_message = sTooManyScans;
}

// Every scan makes the decoder walk the whole image again; a file with
// thousands of them would hold the process for minutes.
static void sLimitScans(j_common_ptr cinfo)
{
    // Only a decompressor has input_scan_number, so the cast below holds only past this check.
    if (!cinfo->is_decompressor)
        return;
    int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
    if (scan <= CGraphicsJpeg::sMaxScans)
        return;
    // Example: the 501st scan gives "Scan number 501 exceeds the limit of 500 scans" and the error
    // exit, while scan 500 still passes.
    cinfo->err->msg_code = sTooManyScans;
    cinfo->err->msg_parm.i[0] = scan;
    cinfo->err->msg_parm.i[1] = CGraphicsJpeg::sMaxScans;
    (*cinfo->err->error_exit)(cinfo);
}

static void sSetUpEncoder(jpeg_compress_struct* compressor, int width, int height, int quality)
{
    compressor->image_width = static_cast<JDIMENSION>(width);
    compressor->image_height = static_cast<JDIMENSION>(height);
    compressor->input_components = 3;
    compressor->in_color_space = JCS_RGB;
    jpeg_set_defaults(compressor);
    jpeg_set_quality(compressor, quality, TRUE);
}

static short sLow16(int value)
{
    // Keeps the low 16 bits: 640 stays 640, and 70000 becomes 4464 (70000 - 65536).
    return static_cast<short>(static_cast<unsigned short>(value & 0xFFFF));
}

static long long sRoundUp(long long value, int multiple)
{
    // The next multiple at or above value: (5, 2) gives 6, and (6, 2) gives 6.
    return (value + multiple - 1) / multiple * multiple;
}

// A file that libjpeg must see whole before it can put out a row (progressive,
// or components in scans of their own) makes it keep every coefficient of the
// image: one block of 64 for each 8 x 8 samples of each component, the block
// columns and rows padded to the component's sampling factors.
static long long sCoefficientBytes(jpeg_decompress_struct* decompressor)
{
    // A single-scan file is decoded row by row from the stream, so it keeps no coefficient buffer
    // and counts 0.
    if (!jpeg_has_multiple_scans(decompressor))
        return 0;
    long long bytes = 0;
    for (int i = 0; i < decompressor->num_components; i++) {
        const jpeg_component_info& component = decompressor->comp_info[i];
        long long columns = sRoundUp(component.width_in_blocks, component.h_samp_factor);
        long long rows = sRoundUp(component.height_in_blocks, component.v_samp_factor);
        // Example: a component 125 blocks wide and high with factors 2 x 2 pads to 126 x 126
        // blocks, and at 128 bytes per JBLOCK that is 2,032,128 bytes.
        bytes += columns * rows * static_cast<long long>(sizeof(JBLOCK));
    }
    return bytes;
}

// The decoded image, with libjpeg's default output settings.
static long long sImageBytes(jpeg_decompress_struct* decompressor)
{
    // Fills in the output size without starting the decode, so the budget is checked first; 4000 x
    // 3000 RGB counts 36,000,000 bytes.
    jpeg_calc_output_dimensions(decompressor);
    return static_cast<long long>(decompressor->output_width) * decompressor->output_height *
           decompressor->output_components;
}

// The jump point lives here, where the state is reached through a pointer only:
// nothing local changes between setjmp and a longjmp, and nothing here has a
// destructor to be skipped.
static int sReadSize(SJpegState* state, short* width, short* height, int* components)
{
    jpeg_decompress_struct* decompressor = &state->decompressor;
    decompressor->err = jpeg_std_error(&state->errorManager);
    // An error jumps to the setjmp below, which cleans up and returns 0, instead of ending the
    // process.
    state->errorManager.error_exit = my_error_exit;
    if (setjmp(state->jumpBuffer)) {
        jpeg_destroy_decompress(decompressor);
        std::fclose(state->inputFile);
        return 0;
    }
    jpeg_create_decompress(decompressor);
    jpeg_stdio_src(decompressor, state->inputFile);
    // Reads no further than the frame header and decodes no scan, so no scan limit is installed
    // here.
    jpeg_read_header(decompressor, TRUE);
    *width = sLow16(static_cast<int>(decompressor->image_width));
    *height = sLow16(static_cast<int>(decompressor->image_height));
    if (components)
        *components = decompressor->num_components;
    jpeg_destroy_decompress(decompressor);
    std::fclose(state->inputFile);
    return 1;
}

void my_error_exit(jpeg_common_struct* cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    unsigned char* manager = reinterpret_cast<unsigned char*>(cinfo->err);
    // err points at state->errorManager, so stepping back by its offset gives the enclosing
    // SJpegState; this holds only for a manager embedded in one, as sReadSize sets up.
    SJpegState* state = reinterpret_cast<SJpegState*>(manager - offsetof(SJpegState, errorManager));
    std::longjmp(state->jumpBuffer, 1);
}

// new SJpegState() value-initialises, so both file pointers start null and the destructor's
// Abandon calls do nothing on an unused object.
CGraphicsJpeg::CGraphicsJpeg()
    : mComponents(0), mAppend(false), mState(new SJpegState()), mOffset(0), mSize(0)
{
}

CGraphicsJpeg::~CGraphicsJpeg()
{
    if (!mState)
        return;
    AbandonRead();
    AbandonWrite();
    delete mState;
}

FILE* CGraphicsJpeg::OpenJpegFile(const char* name)
{
    FILE* file = std::fopen(name, "rb");
    // An offset of 0 needs no seek; otherwise decoding starts mOffset bytes into the file.
    if (!file || mOffset == 0)
        return file;
    // A failed seek leaves the file at its first byte: decoding from there
    // would read other data than the caller asked for.
    if (std::fseek(file, mOffset, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

bool CGraphicsJpeg::OpenJpegRead(const char* name, int* width, int* height, int* components)
{
    return OpenDecode(name, width, height, components, false);
}

// Expects mState->inputFile to be open at the JPEG already; unlike OpenDecode it neither clears
// the state nor checks the memory budget.
bool CGraphicsJpeg::InitJpegRead(int* width, int* height, int* components)
{
    ReadHeader();
    StartDecode(width, height, components);
    return true;
}

bool CGraphicsJpeg::OpenDecode(const char* name, int* width, int* height, int* components, bool holdsImage)
{
    // The zero-fill below would lose anything still open.
    AbandonRead();
    AbandonWrite();
    std::memset(mState, 0, sizeof(SJpegState));
    mState->inputFile = OpenJpegFile(name);
    if (!mState->inputFile) {
        *width = 0;
        *height = 0;
        return false;
    }
    ReadHeader();
    long long bytes = sCoefficientBytes(&mState->decompressor);
    // ReadJpeg also holds the whole decoded image, so that counts too.
    if (holdsImage)
        bytes += sImageBytes(&mState->decompressor);
    // Example: a progressive 10000 x 10000 RGB file read whole counts over 300,000,000 bytes, past
    // the 268,435,456 allowed, and is refused, while a single-scan file of that size read row by
    // row counts 0.
    if (bytes > sMaxImageBytes) {
        AbandonRead();
        *width = 0;
        *height = 0;
        return false;
    }
    StartDecode(width, height, components);
    return true;
}

void CGraphicsJpeg::ReadHeader()
{
    SJpegState& state = *mState;
    // err must be set before jpeg_create_decompress, which reports through it; error_exit stays
    // libjpeg's default.
    state.decompressor.err = jpeg_std_error(&state.errorManager);
    sAddMessages(&state.errorManager);
    jpeg_create_decompress(&state.decompressor);
    // Installed before the header read, so every later input pass reports its scan number to
    // sLimitScans.
    state.progress.progress_monitor = sLimitScans;
    state.decompressor.progress = &state.progress;
    jpeg_stdio_src(&state.decompressor, state.inputFile);
    jpeg_read_header(&state.decompressor, TRUE);
}

void CGraphicsJpeg::StartDecode(int* width, int* height, int* components)
{
    SJpegState& state = *mState;
    jpeg_decompress_struct& decompressor = state.decompressor;
    jpeg_start_decompress(&decompressor);
    // Example: 640 RGB pixels give 1920 bytes per row.
    state.rowStride = static_cast<int>(decompressor.output_width) * decompressor.output_components;
    // One row, held in libjpeg's image pool, which libjpeg frees on finish or destroy.
    state.rowBuffer = (*decompressor.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decompressor), JPOOL_IMAGE,
                                                        static_cast<JDIMENSION>(state.rowStride), 1);
    *width = static_cast<int>(decompressor.image_width);
    *height = static_cast<int>(decompressor.image_height);
    *components = decompressor.output_components;
    mComponents = decompressor.output_components;
}

bool CGraphicsJpeg::ReadJpegLine(void* row)
{
    SJpegState& state = *mState;
    // False once output_height rows are out, or when no decode is open; this ends the callers'
    // read loops.
    if (!state.inputFile || state.decompressor.output_scanline >= state.decompressor.output_height)
        return false;
    jpeg_read_scanlines(&state.decompressor, state.rowBuffer, 1);
    // row must hold rowStride bytes.
    std::memcpy(row, state.rowBuffer[0], static_cast<size_t>(state.rowStride));
    return true;
}

bool CGraphicsJpeg::ReadJpegLine()
{
    SJpegState& state = *mState;
    if (!state.inputFile || state.decompressor.output_scanline >= state.decompressor.output_height)
        return false;
    if (state.cursor && state.rowStride == state.lineLength) {
        // put_scanline would take the row whole: decode it in place and spare
        // the copy, a tenth of the decoding time of a large image.
        JSAMPROW rows[1] = {state.cursor};
        jpeg_read_scanlines(&state.decompressor, rows, 1);
        state.cursor += state.lineLength;
        return true;
    }
    // After OpenJpegRead the cursor is null and lineLength 0, so put_scanline drops each row.
    jpeg_read_scanlines(&state.decompressor, state.rowBuffer, 1);
    put_scanline(state.rowBuffer[0], state.rowStride);
    return true;
}

void CGraphicsJpeg::put_scanline(unsigned char* row, int length)
{
    SJpegState& state = *mState;
    // A row of another length is dropped, so the cursor never runs past the image.
    if (length != state.lineLength)
        return;
    std::memcpy(state.cursor, row, static_cast<size_t>(length));
    state.cursor += state.lineLength;
}

void CGraphicsJpeg::CloseJpeg()
{
    SJpegState& state = *mState;
    if (!state.inputFile)
        return;
    // libjpeg treats finishing before every row is read as a fatal error; AbandonRead can stop at
    // any row.
    jpeg_finish_decompress(&state.decompressor);
    jpeg_destroy_decompress(&state.decompressor);
    std::fclose(state.inputFile);
    state.inputFile = nullptr;
}

void CGraphicsJpeg::CloseJpegLines()
{
    CloseJpeg();
}

unsigned char* CGraphicsJpeg::ReadJpeg(const char* name, int* width, int* height, int* components)
{
    if (!OpenDecode(name, width, height, components, true))
        return nullptr;
    SJpegState& state = *mState;
    // OpenDecode has already kept this product within sMaxImageBytes.
    size_t bytes = static_cast<size_t>(*width) * static_cast<size_t>(*height) * static_cast<size_t>(*components);
    unsigned char* buffer = new unsigned char[bytes];
    state.image = buffer;
    state.cursor = buffer;
    // With libjpeg's default output this equals rowStride, so ReadJpegLine decodes straight into
    // the buffer.
    state.lineLength = *width * *components;
    while (ReadJpegLine()) {
    }
    CloseJpeg();
    return buffer;
}

unsigned char* CGraphicsJpeg::ReadJpeg(const char* name, short* width, short* height, int)
{
    int w = 0;
    int h = 0;
    // The component count goes to mComponents; the last argument is not read.
    unsigned char* image = ReadJpeg(name, &w, &h, &mComponents);
    *width = sLow16(w);
    *height = sLow16(h);
    return image;
}

bool CGraphicsJpeg::read_JPEG_file(const char* name)
{
    int width = 0;
    int height = 0;
    if (!OpenJpegRead(name, &width, &height, &mComponents))
        return false;
    while (ReadJpegLine()) {
    }
    CloseJpeg();
    return true;
}

int CGraphicsJpeg::GetJpegSize(const char* name, short* width, short* height, int* components)
{
    // A separate state, so a failed size query leaves this object's open read or write as it is.
    SJpegState local;
    std::memset(&local, 0, sizeof local);
    local.inputFile = OpenJpegFile(name);
    if (!local.inputFile) {
        *width = 0;
        *height = 0;
        return 0;
    }
    return sReadSize(&local, width, height, components);
}

bool CGraphicsJpeg::OpenJpegWrite(const char* name, int width, int height, int quality)
{
    AbandonWrite();
    SJpegState& state = *mState;
    state.writeWidth = width;
    state.writeHeight = height;
    state.compressor.err = jpeg_std_error(&state.errorManager);
    sAddMessages(&state.errorManager);
    jpeg_create_compress(&state.compressor);
    // With mAppend the new JPEG goes after the file's existing bytes instead of replacing them.
    state.outputFile = std::fopen(name, mAppend ? "ab+" : "wb");
    if (!state.outputFile) {
        jpeg_destroy_compress(&state.compressor);
        return false;
    }
    jpeg_stdio_dest(&state.compressor, state.outputFile);
    sSetUpEncoder(&state.compressor, state.writeWidth, state.writeHeight, quality);
    jpeg_start_compress(&state.compressor, TRUE);
    return true;
}

void CGraphicsJpeg::WriteJpegLine(void* row)
{
    SJpegState& state = *mState;
    if (!state.outputFile)
        return;
    JSAMPROW rows[1] = {static_cast<JSAMPROW>(row)};
    // row must hold writeWidth * 3 RGB bytes, and rows go in order, top first.
    jpeg_write_scanlines(&state.compressor, rows, 1);
}

void CGraphicsJpeg::CloseJpegWrite()
{
    SJpegState& state = *mState;
    if (!state.outputFile)
        return;
    // Finishing writes the last data and end marker before the file closes.
    jpeg_finish_compress(&state.compressor);
    std::fclose(state.outputFile);
    state.outputFile = nullptr;
    jpeg_destroy_compress(&state.compressor);
}

int CGraphicsJpeg::WriteJpeg(const char* name, short width, short height, unsigned char* data, int quality)
{
    if (!OpenJpegWrite(name, width, height, quality))
        return 0;
    // libjpeg has refused any size it cannot encode by now, so width is positive.
    std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * 3;
    for (int row = 0; row < height; row++)
        WriteJpegLine(data + row * rowBytes);
    CloseJpegWrite();
    return 1;
}

int CGraphicsJpeg::WriteJpeg(FILE* stream, short width, short height, unsigned char* data, int quality)
{
    mState->image = data;
    mState->writeHeight = height;
    mState->writeWidth = width;
    // The bytes written are measured from the stream position before and after, and the stream
    // stays open.
    long start = std::ftell(stream);
    write_JPEG_file(stream, quality);
    return static_cast<int>(std::ftell(stream) - start);
}

int CGraphicsJpeg::write_JPEG_file(FILE* stream, int quality)
{
    // A local compressor and error manager, so an encode begun with OpenJpegWrite is left as it
    // is.
    jpeg_compress_struct compressor;
    jpeg_error_mgr errorManager;
    compressor.err = jpeg_std_error(&errorManager);
    jpeg_create_compress(&compressor);
    mState->rowStride = mState->writeWidth * 3;
    EncodeImage(&compressor, stream, quality);
    jpeg_destroy_compress(&compressor);
    return 1;
}

int CGraphicsJpeg::write_JPEG_file(const char* name, int quality)
{
    // Takes image, writeWidth and writeHeight from mState, set beforehand by WriteJpeg or the
    // caller.
    jpeg_compress_struct compressor;
    jpeg_error_mgr errorManager;
    compressor.err = jpeg_std_error(&errorManager);
    jpeg_create_compress(&compressor);
    FILE* file = std::fopen(name, "wb");
    if (!file) {
        std::fprintf(stderr, "can't open %s\n", name);
        jpeg_destroy_compress(&compressor);
        std::exit(1);
    }
    EncodeImage(&compressor, file, quality);
    std::fclose(file);
    jpeg_destroy_compress(&compressor);
    return 1;
}

void CGraphicsJpeg::EncodeImage(jpeg_compress_struct* compressor, FILE* stream, int quality)
{
    const SJpegState& state = *mState;
    jpeg_stdio_dest(compressor, stream);
    sSetUpEncoder(compressor, state.writeWidth, state.writeHeight, quality);
    jpeg_start_compress(compressor, TRUE);
    std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(state.writeWidth) * 3;
    // next_scanline advances by one per write, so exactly image_height rows go out.
    while (compressor->next_scanline < compressor->image_height) {
        JSAMPROW rows[1] = {state.image + compressor->next_scanline * rowBytes};
        jpeg_write_scanlines(compressor, rows, 1);
    }
    jpeg_finish_compress(compressor);
}

void CGraphicsJpeg::AbandonRead()
{
    SJpegState& state = *mState;
    if (!state.inputFile)
        return;
    jpeg_destroy_decompress(&state.decompressor);
    std::fclose(state.inputFile);
    state.inputFile = nullptr;
}

void CGraphicsJpeg::AbandonWrite()
{
    SJpegState& state = *mState;
    if (!state.outputFile)
        return;
    // The file keeps whatever libjpeg had already written, without the image being finished.
    jpeg_destroy_compress(&state.compressor);
    std::fclose(state.outputFile);
    state.outputFile = nullptr;
}
