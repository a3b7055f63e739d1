/*
 * Implements byte input and output over C library files, with helpers that work through the Stream
 * interface alone, and a console that only prints. Block reads report a short count, while
 * readByte, readExact and skipBytes turn missing data into one shared exception that isReadError
 * recognises. A FileStream has to be opened first; until then its calls fail softly, except
 * readByte, which throws.
 */
#include "assets/stream.h"

#include "foundation/exception.h"
#include "platform/system/files.h"

#include <cstdarg>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace Heron {

namespace {
constexpr char ReadErrorText[] = "Error reading";
}

void throwReadError() { throw Exception(Exception::Category::None, Exception::Code::None, ReadErrorText); }

bool isReadError(const Exception& failure)
{
    // Matches by content, so a change to what throwReadError puts in the exception must be
    // repeated here.
    return failure.category == 0 && failure.code == 0 && failure.detail == ReadErrorText;
}

uint32_t bytesLeft(Stream& stream)
{
    const int32_t here = stream.tell();
    // Measuring moves the position to the end, so it is put back below: at 128 of 1000 bytes the
    // result is 872.
    if (here < 0 || stream.seek(0, 2) != 0)
        return 0;
    const int32_t end = stream.tell();
    stream.seek(here, 0);
    return end > here ? static_cast<uint32_t>(end - here) : 0;
}

void readExact(Stream& stream, void* buffer, uint32_t count)
{
    // On a throw the buffer may already be partly filled and the position has moved.
    if (stream.read(buffer, count) != count)
        throwReadError();
}

void skipBytes(Stream& stream, uint32_t count)
{
    // Reads instead of seeking, because a file seek past the end can succeed and would hide
    // truncated data. A skip of 1000 takes 512, then 488.
    uint8_t scrap[512];
    while (count > 0) {
        const uint32_t chunk = count < sizeof scrap ? count : sizeof scrap;
        readExact(stream, scrap, chunk);
        count -= chunk;
    }
}

// ---------------------------------------------------------------- FileStream

FileStream::~FileStream() { close(); }

void FileStream::modeString(uint32_t bits, char out[8])
{
    // Table order is letter order, so ModeRead | ModeBinary gives "rb"; all six letters and the
    // terminator need 7 of the 8 characters.
    static const struct {
        uint32_t bit;
        char letter;
    } letters[] = {{ModeRead, 'r'}, {ModeWrite, 'w'},  {ModeAppend, 'a'},
                   {ModeText, 't'}, {ModeBinary, 'b'}, {ModeUpdate, '+'}};
    int n = 0;
    for (const auto& l : letters)
        if (bits & l.bit)
            out[n++] = l.letter;
    out[n] = '\0';
}

bool FileStream::open()
{
    // Reopening releases the previous file first, or its handle would leak.
    close();
    char modeText[8];
    modeString(mode, modeText);
    // Bounds the name even if a caller filled the whole array.
    name[NameSize - 1] = '\0';
    // A file opened only for reading is an input: it must be a regular file
    // (a FIFO or a device would block or never end), opened without waiting.
    const bool input = (mode & ModeRead) && !(mode & (ModeWrite | ModeAppend | ModeUpdate));
    file = input ? Platform::openRegularFile(name) : std::fopen(name, modeText);
    return file != nullptr;
}

void FileStream::close()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
}

// A stream whose open failed reads nothing, writes nothing and cannot seek.
uint32_t FileStream::read(void* buffer, uint32_t count)
{
    if (!file || count == 0)
        return 0;
    return static_cast<uint32_t>(std::fread(buffer, 1, count, file));
}

uint32_t FileStream::write(const void* buffer, uint32_t count)
{
    if (!file || count == 0)
        return 0;
    return static_cast<uint32_t>(std::fwrite(buffer, 1, count, file));
}

int32_t FileStream::readByte()
{
    // fgetc yields 0..255 for data, so a 0xFF byte stays distinct from EOF.
    const int c = file ? std::fgetc(file) : EOF;
    if (c == EOF)
        throwReadError();
    return c;
}

int32_t FileStream::writeByte(int32_t value)
{
    if (!file)
        return -1;
    const int c = std::fputc(value & 0xFF, file);
    return c == EOF ? -1 : c;
}

int32_t FileStream::seek(int32_t offset, int32_t origin)
{
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // The range test also protects the index into origins.
    if (!file || origin < 0 || origin > 2)
        return -1;
    return std::fseek(file, offset, origins[origin]) == 0 ? 0 : -1;
}

int32_t FileStream::tell()
{
    if (!file)
        return -1;
    // Positions beyond INT32_MAX do not fit the result and count as unknown, which makes bytesLeft
    // return 0.
    const long position = std::ftell(file);
    return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

bool FileStream::eof()
{
    if (!file || std::feof(file))
        return true;
    // feof turns true only after a read has failed, so one byte is tried and pushed back.
    const int c = std::fgetc(file);
    if (c == EOF)
        return true;
    std::ungetc(c, file);
    return false;
}

// ------------------------------------------------------------------- printTo

uint32_t printTo(Stream& stream, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n <= 0)
        return 0;
    // vsnprintf returns the untruncated length: for a text of 300 characters n is 300, but only
    // 255 are in the buffer.
    const uint32_t length = n < static_cast<int>(sizeof text) ? static_cast<uint32_t>(n) : sizeof text - 1;
    return stream.write(text, length);
}

// -------------------------------------------------------------- DebugConsole

void DebugConsole::emit(const char* text, uint32_t length)
{
#if defined(_WIN32)
    if (!consoleOpen) {
        AllocConsole();
        output = GetStdHandle(STD_OUTPUT_HANDLE);
        input = GetStdHandle(STD_INPUT_HANDLE);
        consoleOpen = true;
    }
    DWORD written = 0;
    WriteConsoleA(static_cast<HANDLE>(output), text, length, &written, nullptr);
#else
    // The process's standard output is the console here.
    if (!consoleOpen) {
        output = stdout;
        consoleOpen = true;
    }
#endif
    std::fwrite(text, 1, length, stdout);
    // Flushed at once, so the message is out even if the program ends abruptly afterwards.
    std::fflush(stdout);
}

void DebugConsole::print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n <= 0)
        return;
    // Measured again because n can exceed what fitted into the buffer.
    emit(buffer, static_cast<uint32_t>(std::strlen(buffer)));
}

uint32_t DebugConsole::write(const void* data, uint32_t count)
{
    const char* text = static_cast<const char*>(data);
    // The data needs no terminator within count bytes; the result is less than count when one
    // comes earlier.
    const uint32_t length = static_cast<uint32_t>(strnlen(text, count));
    emit(text, length);
    return length;
}

int32_t DebugConsole::writeByte(int32_t value)
{
    const char c = static_cast<char>(value & 0xFF);
    // Goes past the terminator search in write, so a zero byte is emitted too.
    emit(&c, 1);
    return value & 0xFF;
}

} // namespace Heron
