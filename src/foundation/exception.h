// The one exception type of the engine: a category (which module failed), a
// code (what went wrong) and an optional detail text, composed into one line
// of text only when it is reported. Thrown by value; caught only in main.
#pragma once

#include <cstdint>
#include <string>

namespace Heron {

class Exception {
public:
    // Categories that have no enumerator (8, 9, 12, 14, negative, above 16)
    // are valid values all the same; they print as "Unknown: ".
    enum class Category : int32_t {
        None = 0,
        Screen = 1,
        Bitmap = 2,
        ColorFormat = 3,
        BMP = 4,
        PCX = 5,
        TGA = 6,
        TSC = 7,
        TCV = 10,
        TCT = 11,
        FileManager = 13,
        Color = 15,
        Color2 = 16,
    };

    // Codes outside 1..14 print the detail alone.
    enum class Code : int32_t {
        None = 0,
        NotEnoughMemory = 1,
        FileNotFound = 2,
        FileNotOpened = 3,
        FileNotCreated = 4,
        ReadError = 5,
        WriteError = 6,
        BadFileFormat = 7,
        UnknownFileFormat = 8,
        BadConstructorParameters = 9,
        BadParameters = 10,
        IncorrectBufferFormat = 11,
        NoConverter = 12,
        TooBig = 13,
        NotPrepared = 14,
    };

    static constexpr size_t MaxText = 255;

    Exception(Category category, Code code, const char* detail = nullptr);
    // Short form: code None, so the message is the prefix and the detail.
    Exception(Category category, const char* detail);
    // Any integer pair, for values that have no enumerator.
    Exception(int32_t category, int32_t code, const char* detail);

    // Fills `message` from category, code and detail, at most 255 characters.
    void buildMessage();
    // Builds the message and shows it in the system's modal message box,
    // captioned "Exception", with the stop icon.
    void show();

    // The composed message, built on demand (for tools and tests).
    std::string text() const;

    int32_t category;
    int32_t code;
    // Our own copy (at most 255 characters), valid while the stack unwinds
    // even when the thrower passed a buffer that the unwinding destroys.
    std::string detail;
    char message[MaxText + 1];
};

} // namespace Heron
