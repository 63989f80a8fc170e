/*
 * Checks the byte streams of CFileIO and CFileIOMem: opening for read, write and append, reads and
 * skips, positions, closing, and the whole-file and name helpers. Failures are reported by return
 * values, and bytes that a read cannot supply are filled with zeros. Each ByteStream test gets its
 * own CTempDir. CReader gives the same read checks over a file through either class and over a
 * guarded memory block, with or without its length. The tests read mOpenRead, mOpenWrite and
 * mStream directly to check the state each call leaves behind, so those members must stay
 * reachable from here.
 */
#include "CFileIO.h"
#include "CFileIOMem.h"
#include "CGuardedBytes.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Copies the characters of text with no terminating zero, so "hello" gives five bytes, matching
// what ReadWholeFile returns.
std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

class ByteStream : public ::testing::Test
{
protected:
    // A new directory for each test, because gtest builds a fresh fixture per test. mDir.Path
    // names files inside it.
    CTempDir mDir;
};

// The kinds of stream that the two reads serve: a file through CFileIO and
// through CFileIOMem, and a memory block without and with its length.
enum class EReader
{
    file,
    memFile,
    block,
    boundedBlock,
};

const char* Name(EReader kind)
{
    switch (kind) {
    case EReader::file:
        return "CFileIO on a file";
    case EReader::memFile:
        return "CFileIOMem on a file";
    case EReader::block:
        return "CFileIOMem on a block";
    default:
        return "CFileIOMem on a block of known length";
    }
}

// One stream of a kind over the given bytes, read through its own class (the
// reads of CFileIOMem hide those of CFileIO, they do not override them). The
// block ends where nothing is readable, so a read past it faults.
class CReader
{
public:
    // File kinds first write the bytes to "stream" in dir, then open that file. Block kinds read
    // mBlock's copy: block passes only the pointer, boundedBlock also the length. A failed open
    // only fails the test; the object is still built.
    CReader(EReader kind, const std::vector<unsigned char>& bytes, const CTempDir& dir)
        : mKind(kind), mBytes(bytes), mBlock(bytes)
    {
        const std::string path = dir.Path("stream");
        const char* block = reinterpret_cast<const char*>(mBlock.Get());
        if (kind == EReader::file || kind == EReader::memFile)
            WriteWholeFile(path, bytes);
        if (kind == EReader::file)
            EXPECT_TRUE(mFile.OpenFileRead(path.c_str(), 12));
        else if (kind == EReader::memFile)
            EXPECT_TRUE(mMem.OpenFileRead(path.c_str(), 12));
        else if (kind == EReader::block)
            mMem.OpenMemRead(block);
        else
            mMem.OpenMemRead(block, static_cast<unsigned int>(bytes.size()));
    }

    // Chooses the object by mKind, since calling through a CFileIO reference would run the file
    // reads even on mMem.
    unsigned char* ReadBytes(int count) { return mKind == EReader::file ? mFile.ReadBytes(count) : mMem.ReadBytes(count); }
    bool ReadBytes(void* buffer, int count)
    {
        return mKind == EReader::file ? mFile.ReadBytes(buffer, count) : mMem.ReadBytes(buffer, count);
    }
    bool CloseFile() { return mKind == EReader::file ? mFile.CloseFile() : mMem.CloseFile(); }
    // The CFileIO part of whichever stream is in use, so the shared state (mOpenRead, mStream,
    // IsEof) can be checked the same way for every kind.
    CFileIO& Base() { return mKind == EReader::file ? mFile : static_cast<CFileIO&>(mMem); }
    bool InMemory() const { return mKind == EReader::block || mKind == EReader::boundedBlock; }
    // True when the reads left the block as it was built, that is, a read never wrote into the
    // memory it was reading.
    bool BlockUnchanged() const { return std::equal(mBytes.begin(), mBytes.end(), mBlock.Get()); }

private:
    EReader mKind;
    std::vector<unsigned char> mBytes;
    CGuardedBytes mBlock;
    CFileIO mFile;
    CFileIOMem mMem;
};

// A fresh CFileIO reports end of file. A failed open clears mOpenRead but leaves a non-null
// mStream, which CloseFile does not release; after a successful open and close, mStream is null.
TEST_F(ByteStream, FailedOpenKeepsStreamUntilNextOpen)
{
    CFileIO file;
    EXPECT_TRUE(file.IsEof());
    EXPECT_FALSE(file.OpenFileRead(mDir.Path("missing").c_str(), 12));
    EXPECT_FALSE(file.mOpenRead);
    ASSERT_NE(file.mStream, nullptr);
    file.CloseFile();
    EXPECT_NE(file.mStream, nullptr) << "a failed open leaves its stream until the next open";

    WriteWholeFile(mDir.Path("a"), Bytes("hello"));
    EXPECT_TRUE(file.OpenFileRead(mDir.Path("a").c_str(), 12));
    file.CloseFile();
    EXPECT_EQ(file.mStream, nullptr);
    EXPECT_FALSE(file.mOpenRead);
}

// OpenFileWrite cuts the ten-byte file down to the two bytes written. OpenFileAppend adds after
// them, giving "abcd", and on a missing file it creates an empty one.
TEST_F(ByteStream, WriteTruncatesAndAppendKeeps)
{
    std::string path = mDir.Path("w");
    WriteWholeFile(path, Bytes("0123456789"));
    CFileIO file;
    ASSERT_TRUE(file.OpenFileWrite(path.c_str(), 4));
    EXPECT_TRUE(file.WriteString("ab"));
    file.CloseFile();
    EXPECT_EQ(ReadWholeFile(path), Bytes("ab"));

    ASSERT_TRUE(file.OpenFileAppend(path.c_str(), 4));
    EXPECT_TRUE(file.WriteBytes("cd", 2));
    file.CloseFile();
    EXPECT_EQ(ReadWholeFile(path), Bytes("abcd"));

    std::string fresh = mDir.Path("fresh");
    ASSERT_TRUE(file.OpenFileAppend(fresh.c_str(), 4));
    file.CloseFile();
    EXPECT_TRUE(ReadWholeFile(fresh).empty());
}

// Asking 100 bytes of a 10-byte file fails and sets end of file. After Clear and a seek to 4, an
// eight-byte allocating read returns the six bytes left plus two zeros, and GetChar then gives -1.
TEST_F(ByteStream, ShortReadReportsAndZeroFills)
{
    std::string path = mDir.Path("ten");
    WriteWholeFile(path, Bytes("0123456789"));
    CFileIO file;
    ASSERT_TRUE(file.OpenFileRead(path.c_str(), 12));
    char buffer[100];
    EXPECT_FALSE(file.ReadBytes(buffer, 100));
    EXPECT_TRUE(file.IsEof());
    EXPECT_FALSE(file.SetReadPos(0)) << "the failure state lasts until Clear";
    EXPECT_EQ(file.GetReadPos(), -1);
    file.Clear();
    EXPECT_TRUE(file.SetReadPos(4));
    EXPECT_EQ(file.GetReadPos(), 4);

    unsigned char* tail = file.ReadBytes(8);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(0, std::memcmp(tail, "456789\0\0", 8));
    delete[] tail;
    EXPECT_EQ(file.GetChar(), -1);
    file.CloseFile();
}

// CloseFile returns false only when written bytes were lost. Nothing open, a good write and a read
// that ran into the end all return true.
TEST_F(ByteStream, CloseReportsWhetherTheBytesReachedTheFile)
{
    CFileIO file;
    EXPECT_TRUE(file.CloseFile()) << "nothing open, nothing lost";

    std::string path = mDir.Path("ok");
    ASSERT_TRUE(file.OpenFileWrite(path.c_str(), 4));
    EXPECT_TRUE(file.WriteString("abc"));
    EXPECT_TRUE(file.CloseFile());

    // A read that ran into the end of the file is no failed close.
    ASSERT_TRUE(file.OpenFileRead(path.c_str(), 12));
    char buffer[8];
    EXPECT_FALSE(file.ReadBytes(buffer, 8));
    EXPECT_TRUE(file.CloseFile());
}

// /dev/full opens but fails every write for lack of space. Where it cannot be opened, the test is
// skipped.
TEST(ByteStreamFullDevice, FailedWritesAreReported)
{
    CFileIO file;
    if (!file.OpenFileWrite("/dev/full", 4))
        GTEST_SKIP() << "no /dev/full here";
    // A small write may only fill the buffer: its loss shows at the latest when
    // the close flushes it.
    file.WriteString("lost");
    EXPECT_FALSE(file.CloseFile());
    // Even a failed close drops the stream and clears the write flag, so the object can be opened
    // again.
    EXPECT_EQ(file.mStream, nullptr);
    EXPECT_FALSE(file.mOpenWrite);

    // One larger than any buffer goes to the device at once and fails there.
    ASSERT_TRUE(file.OpenFileWrite("/dev/full", 4));
    std::vector<char> block(1 << 20, 'x');
    EXPECT_FALSE(file.WriteBytes(block.data(), static_cast<int>(block.size())));
    EXPECT_FALSE(file.WriteString("after")) << "the stream stays failed";
    EXPECT_FALSE(file.CloseFile());
}

// OpenFileCount must rise by one while the file is open and return to its earlier count after
// delete, and the buffered "kept" must be in the file.
TEST_F(ByteStream, DestroyedWhileWritingKeepsTheBytesAndFreesTheDescriptor)
{
    std::string path = mDir.Path("left-open");
    const int before = OpenFileCount();
    ASSERT_GT(before, 0);
    CFileIO* file = new CFileIO;
    ASSERT_TRUE(file->OpenFileWrite(path.c_str(), 4));
    EXPECT_EQ(OpenFileCount(), before + 1);
    EXPECT_TRUE(file->WriteString("kept"));
    delete file;
    EXPECT_EQ(OpenFileCount(), before);
    EXPECT_EQ(ReadWholeFile(path), Bytes("kept"));
}

// SkipBytes(1) passes 'B'. ReadBytes(0) returns a non-null empty allocation without moving the
// position from 3.
TEST_F(ByteStream, CharactersPositionsAndSkips)
{
    std::string path = mDir.Path("c");
    WriteWholeFile(path, {'A', 'B', 0x80, 'D'});
    CFileIO file;
    ASSERT_TRUE(file.OpenFileRead(path.c_str(), 12));
    EXPECT_EQ(file.GetChar(), 'A');
    EXPECT_TRUE(file.SkipBytes(1));
    EXPECT_EQ(file.GetChar(), -128) << "a byte is widened as a signed char";
    EXPECT_EQ(file.GetReadPos(), 3);
    unsigned char* none = file.ReadBytes(0);
    ASSERT_NE(none, nullptr);
    delete[] none;
    EXPECT_EQ(file.GetReadPos(), 3);
    file.CloseFile();
}

// A stream opened for writing refuses both forms of read. One opened for reading refuses
// WriteBytes, and the file keeps "data".
TEST_F(ByteStream, DirectionFlagsGuardTransfers)
{
    std::string path = mDir.Path("d");
    CFileIO file;
    ASSERT_TRUE(file.OpenFileWrite(path.c_str(), 4));
    EXPECT_EQ(file.ReadBytes(4), nullptr);
    char buffer[4];
    EXPECT_FALSE(file.ReadBytes(buffer, 4));
    file.CloseFile();

    WriteWholeFile(path, Bytes("data"));
    ASSERT_TRUE(file.OpenFileRead(path.c_str(), 12));
    EXPECT_FALSE(file.WriteBytes("x", 1));
    file.CloseFile();
    EXPECT_EQ(ReadWholeFile(path), Bytes("data"));
}

// Without any open, position calls fail, GetChar and GetReadPos give -1, Clear is harmless and
// IsEof is true.
TEST_F(ByteStream, OperationsWithoutStreamReportFailure)
{
    CFileIO file;
    EXPECT_FALSE(file.SetReadPos(0));
    EXPECT_FALSE(file.SkipBytes(1));
    EXPECT_EQ(file.GetChar(), -1);
    EXPECT_EQ(file.GetReadPos(), -1);
    file.Clear();
    EXPECT_TRUE(file.IsEof());
}

// For a missing file, GetFileSize gives -1 and ReadFile returns null and sets size to -1. ReadFile
// allocates one byte more than the file, holding a zero: the empty file gives one zero byte and
// "abc" compares as a C string. ReadFile leaves no stream open.
TEST_F(ByteStream, WholeFileOperations)
{
    CFileIO file;
    EXPECT_EQ(file.GetFileSize(mDir.Path("missing").c_str()), -1);
    int size = 123;
    EXPECT_EQ(file.ReadFile(mDir.Path("missing").c_str(), &size), nullptr);
    EXPECT_EQ(size, -1);

    WriteWholeFile(mDir.Path("empty"), {});
    unsigned char* empty = file.ReadFile(mDir.Path("empty").c_str(), &size);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(empty[0], 0);
    delete[] empty;

    WriteWholeFile(mDir.Path("abc"), Bytes("abc"));
    EXPECT_EQ(file.GetFileSize(mDir.Path("abc").c_str()), 3);
    unsigned char* abc = file.ReadFile(mDir.Path("abc").c_str(), &size);
    ASSERT_NE(abc, nullptr);
    EXPECT_EQ(size, 3);
    EXPECT_STREQ(reinterpret_cast<char*>(abc), "abc");
    delete[] abc;
    EXPECT_EQ(file.mStream, nullptr);
    EXPECT_FALSE(file.mOpenRead);
}

// The last dot is searched for over the whole name, directory included: "dir.d/file" with "x"
// gives "dirx". A name without a dot just gets the ending, and a trailing dot is replaced.
TEST(ReplaceApp, CutsAtTheLastDot)
{
    struct Case
    {
        const char* name;
        const char* ending;
        const char* expected;
    } cases[] = {
        {"a.b.tga", ".jpg", "a.b.jpg"},
        {"model", ".qmv", "model.qmv"},
        {"dir.d/file", "x", "dirx"},
        {"name.", "_old", "name_old"},
        {"", ".tga", ".tga"},
    };
    CFileIO file;
    for (const Case& c : cases) {
        char* result = file.ReplaceApp(c.name, c.ending);
        EXPECT_STREQ(result, c.expected) << c.name;
        delete[] result;
    }
    // A 602-character name checks that the result is not cut at some fixed length.
    std::string longName(600, 'n');
    char* result = file.ReplaceApp((longName + ".a").c_str(), ".b");
    EXPECT_EQ(std::string(result), longName + ".b");
    delete[] result;
}

// What the reads do is the same on every kind of stream.
TEST_F(ByteStream, EveryKindOfStreamReadsInTurn)
{
    // Each kind reads the same ten bytes as 4, 0, -1, 3 and 3: a count of zero succeeds without
    // moving, and a negative count fails with no allocation.
    for (EReader kind : {EReader::file, EReader::memFile, EReader::block, EReader::boundedBlock}) {
        SCOPED_TRACE(Name(kind));
        CReader stream(kind, Bytes("0123456789"), mDir);
        EXPECT_TRUE(stream.Base().mOpenRead);
        char first[4];
        EXPECT_TRUE(stream.ReadBytes(first, 4));
        EXPECT_EQ(0, std::memcmp(first, "0123", 4));

        // Nothing asked: an empty allocation, not null, and the position stays.
        unsigned char* none = stream.ReadBytes(0);
        EXPECT_NE(none, nullptr);
        delete[] none;
        EXPECT_TRUE(stream.ReadBytes(first, 0));
        EXPECT_EQ(stream.ReadBytes(-1), nullptr);
        EXPECT_FALSE(stream.ReadBytes(first, -1));

        unsigned char* next = stream.ReadBytes(3);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(0, std::memcmp(next, "456", 3));
        delete[] next;
        char last[3];
        EXPECT_TRUE(stream.ReadBytes(last, 3));
        EXPECT_EQ(0, std::memcmp(last, "789", 3));
        // A memory stream has no file stream, whose end shows only once a read runs into it.
        EXPECT_EQ(stream.Base().IsEof(), stream.InMemory());

        // After a close, the flags are clear and no stream is held. Only the file kinds are then
        // checked to refuse reads.
        EXPECT_TRUE(stream.CloseFile());
        EXPECT_FALSE(stream.Base().mOpenRead);
        EXPECT_EQ(stream.Base().mStream, nullptr);
        EXPECT_TRUE(stream.BlockUnchanged());
        if (!stream.InMemory()) {
            EXPECT_EQ(stream.ReadBytes(1), nullptr);
            EXPECT_FALSE(stream.ReadBytes(last, 1));
        }
    }
}

// A block without its length has no end to reach: its caller keeps within it.
TEST_F(ByteStream, ReadPastTheEndFillsWhatItCanAndZeros)
{
    // Of "abcdef", four bytes are read, then five give "ef" and three zeros. The next one-byte
    // read fails, and every kind ends at end of file.
    for (EReader kind : {EReader::file, EReader::memFile, EReader::boundedBlock}) {
        SCOPED_TRACE(Name(kind));
        CReader stream(kind, Bytes("abcdef"), mDir);
        unsigned char first[4];
        EXPECT_TRUE(stream.ReadBytes(first, 4));
        unsigned char* rest = stream.ReadBytes(5);
        ASSERT_NE(rest, nullptr);
        EXPECT_EQ(0, std::memcmp(rest, "ef\0\0\0", 5));
        delete[] rest;
        unsigned char more[1] = {9};
        EXPECT_FALSE(stream.ReadBytes(more, 1));
        if (kind == EReader::boundedBlock) {
            // Only the block read is checked to zero what it could not supply; the file kinds'
            // buffer byte is left unchecked.
            EXPECT_EQ(more[0], 0) << "a block's read fills what is missing with zeros";
        }
        EXPECT_FALSE(stream.ReadBytes(more, -1));
        EXPECT_TRUE(stream.Base().IsEof());
    }
}

// A null block, or a zero length, still opens: mOpenRead is set, reads of four bytes fail and zero
// the buffer, and allocating reads give zeros.
TEST(MemoryStream, NullOrEmptyBoundedBlockReadsNothing)
{
    const char block[] = "abcd";
    const struct
    {
        const char* block;
        unsigned int length;
    } cases[] = {{nullptr, 0}, {nullptr, 16}, {block, 0}};
    for (const auto& c : cases) {
        CFileIOMem mem;
        mem.OpenMemRead(c.block, c.length);
        EXPECT_TRUE(mem.mOpenRead);
        unsigned char buffer[4] = {1, 2, 3, 4};
        EXPECT_FALSE(mem.ReadBytes(buffer, 4)) << c.length;
        EXPECT_EQ(0, std::memcmp(buffer, "\0\0\0\0", 4));
        EXPECT_TRUE(mem.ReadBytes(buffer, 0)) << "nothing asked, nothing missing";
        unsigned char* zeros = mem.ReadBytes(2);
        ASSERT_NE(zeros, nullptr);
        EXPECT_EQ(0, std::memcmp(zeros, "\0\0", 2));
        delete[] zeros;
        EXPECT_TRUE(mem.CloseFile());
        EXPECT_FALSE(mem.mOpenRead);
    }
}

TEST(MemoryStream, FileCallsThroughTheBaseFindNoStream)
{
    // The reads of CFileIOMem are not virtual: through a CFileIO the file
    // versions run, and in memory mode there is no stream for them.
    const char block[] = "abcd";
    CFileIOMem mem;
    mem.OpenMemRead(block, 4);
    // Through this reference, the bool read fails and the allocating read returns zeros, yet
    // CloseFile still clears the memory stream's mOpenRead.
    CFileIO& base = mem;
    char buffer[4];
    EXPECT_FALSE(base.ReadBytes(buffer, 4));
    unsigned char* zeros = base.ReadBytes(4);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(0, std::memcmp(zeros, "\0\0\0\0", 4));
    delete[] zeros;
    base.CloseFile();
    EXPECT_FALSE(mem.mOpenRead);
}

} // namespace
