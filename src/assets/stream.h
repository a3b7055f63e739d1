// Byte streams: the interface every loader reads through, its file-backed
// implementation over the standard library's buffered files, formatted
// output to any stream, and the debug console.
#pragma once

#include <cstdint>
#include <cstdio>

namespace Heron {

class Stream {
public:
    static constexpr int NameSize = 256;

    Stream() = default;
    virtual ~Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Reads up to `count` bytes; returns how many were read.
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
    // Writes `count` bytes; returns how many were written.
    virtual uint32_t write(const void* buffer, uint32_t count) = 0;
    // The next byte, 0..255. Throws "Error reading" at the end or on error.
    virtual int32_t readByte() = 0;
    // Writes the low byte; returns it, or -1 on error.
    virtual int32_t writeByte(int32_t value) = 0;
    // origin 0: from the start, 1: from the current position, 2: from the
    // end. Returns 0 on success.
    virtual int32_t seek(int32_t offset, int32_t origin) = 0;
    // Position from the start; -1 when the stream has none.
    virtual int32_t tell() = 0;
    // True when no further byte can be read; never moves the position.
    virtual bool eof() = 0;

    // Zero-terminated; decoders name the bitmaps they fill after it.
    char name[NameSize] = {};
};

class Exception;

// The exception readByte throws at the end of the data.
[[noreturn]] void throwReadError();
// Whether `failure` is that exception.
bool isReadError(const Exception& failure);

// Bytes between the current position and the end of the stream, found with
// seek and tell; 0 when the stream cannot tell.
uint32_t bytesLeft(Stream& stream);

// Reads exactly `count` bytes or throws "Error reading".
void readExact(Stream& stream, void* buffer, uint32_t count);

// Skips `count` bytes or throws "Error reading" when the data ends first.
void skipBytes(Stream& stream, uint32_t count);

class FileStream : public Stream {
public:
    enum Mode : uint32_t {
        ModeRead = 0x01, // "r"
        ModeWrite = 0x02, // "w"
        ModeAppend = 0x04, // "a"
        ModeText = 0x08, // "t"
        ModeBinary = 0x10, // "b"
        ModeUpdate = 0x20, // "+": read and write, as the archive needs
    };

    FileStream() = default;
    ~FileStream() override;

    // Builds the mode string from `mode` (letters in the order r, w, a, t, b,
    // +) and opens `name` with it. Returns whether a file is open now. A
    // read-only stream opens regular files only, never waiting for a FIFO's
    // writer (Platform::lastOpenFailure() tells why it did not open).
    bool open();
    void close();
    bool isOpen() const { return file != nullptr; }

    // The mode string that open() hands to the standard library.
    static void modeString(uint32_t mode, char out[8]);

    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    int32_t readByte() override;
    int32_t writeByte(int32_t value) override;
    int32_t seek(int32_t offset, int32_t origin) override;
    int32_t tell() override;
    bool eof() override;

    std::FILE* file = nullptr; // owned; null while closed
    uint32_t mode = 0;
};

// Formats into a 256-character buffer (a longer text is cut to 255) and
// writes the text to `stream`. Outside text (a name read from a file) goes in
// as an argument, never as the format. Returns the number of bytes written.
uint32_t printTo(Stream& stream, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Diagnostic text output. Writes to the process's standard output and, on a
// platform with a separate console window, opens one on first use and writes
// there too. A short-lived local: one per message is fine.
class DebugConsole : public Stream {
public:
    static constexpr int BufferSize = 256;

    DebugConsole() = default;

    void print(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    uint32_t read(void*, uint32_t) override { return 0; }
    // Prints the text unchanged, up to its terminator but never more than
    // `count` bytes.
    uint32_t write(const void* buffer, uint32_t count) override;
    int32_t readByte() override { return 0; }
    int32_t writeByte(int32_t value) override;
    int32_t seek(int32_t, int32_t) override { return 0; }
    int32_t tell() override { return 0; }
    bool eof() override { return false; }

    bool consoleOpen = false;
    void* output = nullptr; // console handles where the platform has them
    void* input = nullptr;
    char buffer[BufferSize] = {};

private:
    void emit(const char* text, uint32_t length);
};

} // namespace Heron
