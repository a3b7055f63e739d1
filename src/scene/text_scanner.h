// Splits a text stream into tokens, one line at a time: words, integers,
// reals, blanks, commas, line ends and single characters. The curve reader
// is built on it.
#pragma once

#include <cstdint>

namespace Heron {

class Stream;

enum class TokenKind : int32_t {
    Nothing = 0, // no token (a line that starts with a NUL byte)
    Char = 1, // one character that is no other token
    Integer = 2, // a run of at most 9 digits
    Real = 3, // a number with a point or exponent, or a longer digit run
    Word = 4, // letter or point, then letters, digits, points, minus signs
    Blank = 5, // one or more spaces
    Comma = 6, // one comma
    EndOfInput = 7, // the stream is exhausted
    EndOfLine = 8, // one or more CR and LF, in any mix
};

class TextScanner {
public:
    static constexpr int LineSize = 500; // at most 499 bytes per line read
    static constexpr int TextSize = 80; // longer tokens are cut to 79
    static constexpr int BlockSize = 16384; // bytes asked of the stream at a time

    explicit TextScanner(Stream& source) : stream(source) { }

    // Advances to the next token. The stream is read in blocks; one that
    // delivers nothing before its end fails with the stream's "Error
    // reading", and its end yields EndOfInput.
    void next();
    // Drops the rest of the current line, then reads the next token (the
    // first of the following line).
    void skipLine();

    Stream& stream;
    char line[LineSize] = {};
    int32_t position = 0;
    int32_t length = 0;

    TokenKind kind = TokenKind::Nothing;
    char charValue = 0;
    int32_t intValue = 0;
    float realValue = 0;
    char text[TextSize] = {};
    int32_t textLength = 0;

    // The line of the file (from 1, counted by LF) that holds `line`.
    int64_t lineNumber = 0;
    // Bytes taken from the stream so far.
    uint64_t bytesRead = 0;

private:
    // False at the end of the input.
    bool readLine();
    // False at the end of the input; throws on a failed read.
    bool refill();
    void append(char c);
    char lastChar = 0; // the last character of the token, even when cut

    char block[BlockSize];
    int32_t blockPosition = 0;
    int32_t blockLength = 0;
    int64_t linesEnded = 0;
};

} // namespace Heron
