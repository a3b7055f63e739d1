/*
 * Turns a stream into tokens through two buffers: blocks of bytes fill a line, and the line gives
 * up one token per call. A new line is read only when the position has reached the length, so no
 * token spans two reads of a line. The kind is settled while the characters are gathered, and the
 * text is then converted for that kind alone. Value fields of other kinds keep what an earlier
 * token left, so the kind has to be looked at first.
 */
#include "scene/text_scanner.h"

#include "assets/stream.h"
#include "foundation/exception.h"

#include <cstdlib>
#include <cstring>

namespace Heron {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

} // namespace

bool TextScanner::refill()
{
    blockPosition = 0;
    blockLength = int32_t(stream.read(block, BlockSize));
    bytesRead += uint32_t(blockLength);
    if (blockLength > 0)
        return true;
    // Nothing delivered before the end is a failure of the stream.
    if (!stream.eof())
        throwReadError();
    return false;
}

bool TextScanner::readLine()
{
    // Up to and including a LF, at most LineSize - 1 bytes, or what is left
    // before the end.
    int32_t count = 0;
    bool ended = false;
    while (count < LineSize - 1) {
        if (blockPosition == blockLength && !refill())
            break;
        const char byte = block[blockPosition++];
        line[count++] = byte;
        if (byte == '\n') {
            ended = true;
            break;
        }
    }
    if (count == 0)
        return false;
    line[count] = '\0';
    position = 0;
    // A NUL inside the line ends it early: the bytes read after it are never scanned.
    length = int32_t(std::strlen(line));
    lineNumber = linesEnded + 1;
    // A line of more than 499 bytes arrives in pieces; without a LF the count stands still, so the
    // pieces share one line number.
    if (ended)
        ++linesEnded;
    return true;
}

void TextScanner::append(char c)
{
    if (textLength < TextSize - 1)
        text[textLength++] = c;
    lastChar = c;
}

void TextScanner::skipLine()
{
    position = length;
    next();
}

void TextScanner::next()
{
    textLength = 0;
    text[0] = '\0';
    lastChar = 0;
    kind = TokenKind::Nothing;

    if (position >= length && !readLine()) {
        kind = TokenKind::EndOfInput;
        return;
    }

    const char first = line[position];
    if (first == ' ') {
        kind = TokenKind::Blank;
        append(' ');
        while (line[position] == ' ')
            ++position;
    } else if (first == ',') {
        kind = TokenKind::Comma;
        append(',');
        ++position;
    } else if (first == '\0') {
        // Only an empty line read (its first byte was NUL) gets here: no
        // token, and the next call reads the following line.
        position = length;
    } else {
        for (;;) {
            const char c = line[position];
            // Digits belong to a word once one has begun: "a1" is one Word, "1a" an Integer and
            // then a Word.
            if (isLetter(c) || (isDigit(c) && kind == TokenKind::Word)) {
                if (kind == TokenKind::Nothing) {
                    kind = TokenKind::Word;
                    append(c);
                } else if ((kind == TokenKind::Integer || kind == TokenKind::Real) && (c == 'e' || c == 'E')) {
                    kind = TokenKind::Real;
                    // Stored in lower case, since the minus test below compares lastChar with 'e'
                    // only.
                    append('e');
                } else if (kind == TokenKind::Word) {
                    append(c);
                } else {
                    break;
                }
            } else if (isDigit(c)) {
                if (kind == TokenKind::Nothing)
                    kind = TokenKind::Integer;
                else if (kind != TokenKind::Integer && kind != TokenKind::Real)
                    break;
                append(c);
                // Ten digits or more no longer fit an int32: the run is a real.
                if (textLength > 9)
                    kind = TokenKind::Real;
            } else if (isLineEnd(c)) {
                if (kind == TokenKind::Nothing) {
                    kind = TokenKind::EndOfLine;
                    append('\n');
                    // A CR before the LF joins it in one token; an empty line still gives a token
                    // of its own, because reading stops at each LF.
                    while (isLineEnd(line[position]))
                        ++position;
                }
                break;
            } else if (c == ' ' || c == ',' || c == '\0') {
                break;
            } else if (c == '-') {
                if (kind == TokenKind::Nothing) {
                    // A sign before a number is a token of its own.
                    kind = TokenKind::Char;
                    append('-');
                    ++position;
                    break;
                }
                // A minus continues a number only right after the exponent letter: "1e-5" is one
                // Real, while "3-2" gives 3, '-' and 2.
                if ((kind == TokenKind::Integer || kind == TokenKind::Real) && lastChar != 'e')
                    break;
                append('-');
            } else if (c == '.') {
                // A leading point starts a word, so ".5" is a Word and leaves realValue alone;
                // "0.5" is a Real.
                if (kind == TokenKind::Nothing)
                    kind = TokenKind::Word;
                else if (kind == TokenKind::Integer)
                    kind = TokenKind::Real;
                append('.');
            } else {
                if (kind == TokenKind::Nothing) {
                    // The kind stays Nothing here; the text length of 1 turns it into Char after
                    // the loop.
                    append(c);
                    ++position;
                }
                break;
            }
            ++position;
        }
    }

    text[textLength] = '\0';
    if (kind == TokenKind::Nothing && textLength == 1)
        kind = TokenKind::Char;
    // An Integer has at most 9 digits by now, so the result of strtol fits an int32.
    if (kind == TokenKind::Char)
        charValue = text[0];
    else if (kind == TokenKind::Integer)
        intValue = int32_t(std::strtol(text, nullptr, 10));
    else if (kind == TokenKind::Real)
        realValue = float(std::strtod(text, nullptr));
}

} // namespace Heron
