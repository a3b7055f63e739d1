/*
 * Checks the streams that share one read, write and seek interface: FileStream on real files in a
 * scratch directory, MemoryStream on a byte vector and DebugConsole on standard output. printTo is
 * checked on top of them, since it formats text into whichever stream it is given. A FileStream
 * needs its name and mode set before open, which is what openOn does.
 */
#include "assets/memory_stream.h"
#include "assets/stream.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace assets_test;
using Heron::DebugConsole;
using Heron::FileStream;
using Heron::MemoryStream;

namespace {

struct ModeCase {
    uint32_t mode;
    const char* letters;
};

TEST(AssetsFileStream, ModeBitsBuildTheOpenStringInTheFixedLetterOrder)
{
    // The cases show one bit per letter: 1 r, 2 w, 4 a, 8 t, 0x10 b, 0x20 +. So 0x32 is 0x20 +
    // 0x10 + 2 and gives wb+.
    const ModeCase cases[] = {
        {0x11, "rb"}, {0x19, "rtb"}, {0x06, "wa"}, {0x00, ""}, {0x1F, "rwatb"}, {0x32, "wb+"},
    };
    for (const ModeCase& c : cases) {
        // Six letters and the terminator need seven characters at most.
        char text[8];
        FileStream::modeString(c.mode, text);
        EXPECT_STREQ(text, c.letters) << "mode 0x" << std::hex << c.mode;
    }
}

void openOn(FileStream& stream, const std::string& path, uint32_t mode)
{
    std::strcpy(stream.name, path.c_str());
    stream.mode = mode;
}

TEST(AssetsFileStream, EofLooksAheadWithoutMovingAndReadingPastTheEndThrows)
{
    ScratchDir dir("stream");
    dir.write("three", {10, 20, 30});
    FileStream stream;
    openOn(stream, dir.file("three"), FileStream::ModeRead | FileStream::ModeBinary);
    ASSERT_TRUE(stream.open());

    EXPECT_EQ(stream.readByte(), 10);
    EXPECT_EQ(stream.readByte(), 20);
    EXPECT_FALSE(stream.eof());
    // Still 2 after the eof call, so looking ahead consumed nothing.
    EXPECT_EQ(stream.tell(), 2);
    EXPECT_EQ(stream.readByte(), 30);
    // True as soon as the last byte is read, whereas C's feof would wait for a read to fail.
    EXPECT_TRUE(stream.eof());
    EXPECT_EQ(thrownMessage([&] { stream.readByte(); }), "Error reading");

    // Origins are as in fseek: two back from the end is offset 1, where 20 lies. The next seek
    // goes one back from offset 2 to 1, leaving 20 and 30 for the read.
    EXPECT_EQ(stream.seek(-2, 2), 0);
    EXPECT_EQ(stream.readByte(), 20);
    EXPECT_EQ(stream.seek(-1, 1), 0);
    EXPECT_EQ(stream.tell(), 1);
    uint8_t buffer[8];
    EXPECT_EQ(stream.read(buffer, sizeof buffer), 2u); // short at the end
    EXPECT_EQ(buffer[1], 30);
}

TEST(AssetsFileStream, WrittenBytesReadBack)
{
    ScratchDir dir("stream");
    {
        FileStream out;
        openOn(out, dir.file("out"), FileStream::ModeWrite | FileStream::ModeBinary);
        ASSERT_TRUE(out.open());
        EXPECT_EQ(out.write("ab", 2), 2u);
        EXPECT_EQ(out.writeByte(0x163), 0x63); // the low byte only
    }
    // Read only after the block above has destroyed the stream, so buffered bytes have reached the
    // file. 0x63 is the letter c.
    EXPECT_EQ(readFile(dir.file("out")), (Bytes {'a', 'b', 'c'}));
}

TEST(AssetsFileStream, AStreamThatFailedToOpenFailsSoftly)
{
    FileStream stream;
    openOn(stream, "/nonexistent/dir/file", FileStream::ModeRead | FileStream::ModeBinary);
    EXPECT_FALSE(stream.open());
    uint8_t buffer[4];
    // Without an open file each call reports failure through its return value; readByte alone
    // throws, as it has no value to spare for an error. eof answers true, so a loop that tests it
    // ends.
    EXPECT_EQ(stream.read(buffer, 4), 0u);
    EXPECT_EQ(stream.write(buffer, 4), 0u);
    EXPECT_EQ(stream.writeByte(1), -1);
    EXPECT_NE(stream.seek(0, 0), 0);
    EXPECT_EQ(stream.tell(), -1);
    EXPECT_TRUE(stream.eof());
    EXPECT_EQ(thrownMessage([&] { stream.readByte(); }), "Error reading");
}

TEST(AssetsPrintTo, FormatsIntoAStreamAndCutsTextAt255Characters)
{
    MemoryStream out;
    // Outside text is an argument: its % signs are not conversions.
    EXPECT_EQ(Heron::printTo(out, "name=%s n=%d", "50%d", 7), 13u);
    const std::string text(out.data().begin(), out.data().end());
    EXPECT_EQ(text, "name=50%d n=7");

    MemoryStream longOut;
    const std::string big(400, 'x');
    // The result is the number of characters stored, not the 400 that snprintf would report.
    EXPECT_EQ(Heron::printTo(longOut, "%s", big.c_str()), 255u);
    EXPECT_EQ(longOut.data().size(), 255u);
}

TEST(AssetsDebugConsole, WritesToStandardOutputUpToTheTerminatorOrTheCount)
{
    testing::internal::CaptureStdout();
    {
        DebugConsole console;
        console.print("record %d: %s\n", 3, "bad");
        EXPECT_TRUE(console.consoleOpen);
        // The count of 100 exceeds the literal, so the terminator has to stop the output. The %s
        // comes out as it stands because write does not format.
        console.write("plain %s text\0hidden", 100);
        console.write("cut here", 3);
        console.writeByte('!' | 0x100);
        Heron::printTo(console, "[%c]", 'z');
        // The console has nothing to read, and these calls give fixed answers instead of throwing.
        EXPECT_EQ(console.readByte(), 0);
        EXPECT_EQ(console.tell(), 0);
        EXPECT_FALSE(console.eof());
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "record 3: bad\nplain %s textcut![z]");
}

TEST(AssetsMemoryStream, BehavesLikeAFileStream)
{
    const uint8_t bytes[] = {1, 2, 3};
    MemoryStream stream(bytes, sizeof bytes);
    EXPECT_EQ(stream.readByte(), 1);
    EXPECT_EQ(Heron::bytesLeft(stream), 2u);
    // bytesLeft has to put the position back after measuring.
    EXPECT_EQ(stream.tell(), 1);
    EXPECT_NE(stream.seek(4, 0), 0); // beyond the end
    EXPECT_NE(stream.seek(-1, 0), 0);
    EXPECT_EQ(stream.seek(0, 2), 0);
    EXPECT_TRUE(stream.eof());
    EXPECT_EQ(thrownMessage([&] { stream.readByte(); }), "Error reading");
    // At the end a write extends the data; after the seek to 1 below it overwrites in place and
    // the length stays 4.
    EXPECT_EQ(stream.writeByte(9), 9);
    EXPECT_EQ(stream.data(), (Bytes {1, 2, 3, 9}));
    EXPECT_EQ(stream.seek(1, 0), 0);
    EXPECT_EQ(stream.write("\x07", 1), 1u);
    EXPECT_EQ(stream.data(), (Bytes {1, 7, 3, 9}));
}

} // namespace
