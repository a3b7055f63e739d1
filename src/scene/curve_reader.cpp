// The ".TCV" curve reader. A header of keyword lines ("dim", "bps",
// "interp", "wrapping"), then the keys as whole numbers regardless of
// lines: a time, then `dim` values, each with the '-' written right before
// it as its sign, everything else between them skipped.
#include "scene/curve.h"

#include "assets/stream.h"
#include "foundation/exception.h"
#include "foundation/memory_guard.h"
#include "scene/text_scanner.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace Heron {

namespace {

// A curve is a few hundred keys of text; a file larger than this is refused
// before anything is read (it would take seconds to scan and could pose
// tens of millions of keys).
constexpr uint64_t MaxCurveBytes = uint64_t(64) << 20;

bool sameWord(const char* text, const char* keyword)
{
    for (; *text && *keyword; ++text, ++keyword)
        if (std::tolower(static_cast<unsigned char>(*text)) != *keyword)
            return false;
    return *text == *keyword;
}

[[noreturn]] void badFormat(Stream& stream)
{
    throw Exception(Exception::Category::TCV, Exception::Code::BadFileFormat, stream.name);
}

// The stream's name, then the line and what is wrong there.
[[noreturn]] void badFormat(const TextScanner& scanner, const char* why)
{
    const std::string detail =
        std::string(scanner.stream.name) + " (line " + std::to_string(scanner.lineNumber) + ": " + why + ")";
    throw Exception(Exception::Category::TCV, Exception::Code::BadFileFormat, detail.c_str());
}

[[noreturn]] void tooBig(Stream& stream)
{
    throw Exception(Exception::Category::TCV, Exception::Code::TooBig, stream.name);
}

// Whether the stream holds more than `limit` bytes from its position. A
// stream that cannot tell where it is says nothing (the scan counts its
// bytes instead); one whose end lies beyond what tell reports (2 GiB) holds
// more than any limit.
bool holdsMoreThan(Stream& stream, uint64_t limit)
{
    const int32_t here = stream.tell();
    if (here < 0 || stream.seek(0, 2) != 0)
        return false;
    const int32_t end = stream.tell();
    stream.seek(here, 0);
    return end < 0 || uint64_t(int64_t(end) - here) > limit;
}

// A number as written: the token (Integer, or Real) and the minus sign
// right before it. Ten digits or more scan as a Real; they are read back as
// the integer they are.
struct Number {
    bool found = false; // false at the end of the line or input searched
    bool negative = false;
    bool whole = false; // digits only
    bool fits = false; // a whole number within int32 (with its sign)
    int32_t value = 0;
};

Number numberOf(const TextScanner& scanner, bool negative)
{
    Number n;
    n.found = true;
    n.negative = negative;
    if (scanner.kind == TokenKind::Integer) {
        n.whole = n.fits = true;
        n.value = negative ? -scanner.intValue : scanner.intValue;
        return n;
    }
    n.whole = scanner.textLength > 0;
    for (int32_t i = 0; i < scanner.textLength; ++i)
        n.whole = n.whole && scanner.text[i] >= '0' && scanner.text[i] <= '9';
    if (!n.whole)
        return n;
    // The text is cut at TextSize - 1 characters, long past 2^31 anyway.
    int64_t magnitude = 0;
    for (int32_t i = 0; i < scanner.textLength && magnitude <= int64_t(1) << 31; ++i)
        magnitude = magnitude * 10 + (scanner.text[i] - '0');
    const int64_t limit = negative ? int64_t(1) << 31 : INT32_MAX;
    n.fits = magnitude <= limit;
    if (n.fits)
        n.value = int32_t(negative ? -magnitude : magnitude);
    return n;
}

// The number the scanner stands on, or the next one, skipping every other
// token (on the current line only when `lineOnly`). A '-' token directly
// before the number is its sign.
Number currentOrNextNumber(TextScanner& scanner, bool lineOnly)
{
    bool minus = false;
    for (;;) {
        if (scanner.kind == TokenKind::Integer || scanner.kind == TokenKind::Real)
            return numberOf(scanner, minus);
        if (scanner.kind == TokenKind::EndOfInput || (lineOnly && scanner.kind == TokenKind::EndOfLine))
            return Number {};
        if (scanner.bytesRead > MaxCurveBytes)
            tooBig(scanner.stream);
        minus = scanner.kind == TokenKind::Char && scanner.charValue == '-';
        scanner.next();
    }
}

// The same from the token after the current one.
Number nextNumber(TextScanner& scanner, bool lineOnly)
{
    scanner.next();
    return currentOrNextNumber(scanner, lineOnly);
}

// Moves to the next token of `kind` on the current line.
void expectOnLine(TextScanner& scanner, TokenKind kind)
{
    for (;;) {
        scanner.next();
        if (scanner.kind == kind)
            return;
        if (scanner.kind == TokenKind::EndOfLine || scanner.kind == TokenKind::EndOfInput)
            badFormat(scanner.stream);
    }
}

void readDimension(TextScanner& scanner, Curve& curve)
{
    // The first number on the line: a channel count, so a whole number from
    // 1 up; the ceiling keeps a damaged header from asking for gigabytes.
    const Number n = nextNumber(scanner, true);
    if (!n.found)
        badFormat(scanner.stream);
    if (!n.whole)
        badFormat(scanner, "dim must be a whole number");
    if (!n.fits)
        badFormat(scanner, "number too large");
    if (n.value < 1)
        badFormat(scanner, "dim must be at least 1");
    if (n.value > Curve::MaxDimension)
        badFormat(scanner, "dim must be at most 65536");
    curve.setDimension(n.value);
}

void readHeader(TextScanner& scanner, Curve& curve)
{
    scanner.next();
    while (scanner.kind == TokenKind::Word) {
        if (sameWord(scanner.text, "dim")) {
            readDimension(scanner, curve);
        } else if (sameWord(scanner.text, "bps")) {
            expectOnLine(scanner, TokenKind::Integer);
        } else if (sameWord(scanner.text, "interp")) {
            expectOnLine(scanner, TokenKind::Word);
            curve.interpolation = sameWord(scanner.text, "linear") ? Curve::Linear : Curve::Step;
        } else if (sameWord(scanner.text, "wrapping")) {
            expectOnLine(scanner, TokenKind::Word);
            curve.endMode = sameWord(scanner.text, "clamp") ? Curve::Clamp : Curve::Wrap;
        }
        scanner.skipLine();
    }
}

void readKeys(TextScanner& scanner, Curve& curve)
{
    std::vector<float> values;
    for (;;) {
        // A key's time: a whole number of milliseconds from 0 up.
        const Number time = currentOrNextNumber(scanner, false);
        if (!time.found)
            break;
        // Keys mean nothing without a channel count.
        if (curve.dimension < 1)
            badFormat(scanner.stream);
        if (time.negative)
            badFormat(scanner, "negative time");
        if (!time.whole)
            badFormat(scanner, "time must be a whole number");
        if (!time.fits)
            badFormat(scanner, "number too large");
        values.resize(size_t(curve.dimension));
        for (int32_t i = 0; i < curve.dimension; ++i) {
            // Values are whole numbers with their sign; a real among them is
            // skipped, sign and all.
            Number value;
            do {
                value = nextNumber(scanner, false);
                if (!value.found)
                    badFormat(scanner.stream);
            } while (!value.whole);
            if (!value.fits)
                badFormat(scanner, "number too large");
            values[size_t(i)] = float(value.value);
        }
        curve.addKey(time.value, values.data());
        scanner.next();
    }
    if (curve.dimension < 1)
        badFormat(scanner.stream);
}

} // namespace

void TCV::load(Stream& stream, Curve& curve)
{
    if (holdsMoreThan(stream, MaxCurveBytes))
        tooBig(stream);
    try {
        failingAsNotEnoughMemory(Exception::Category::TCV, [&] {
            TextScanner scanner(stream);
            readHeader(scanner, curve);
            readKeys(scanner, curve);
        });
        curve.updateTimeRange();
    } catch (const Exception& e) {
        curve.updateTimeRange();
        if (e.code == int32_t(Exception::Code::None))
            throw Exception(Exception::Category::TCV, Exception::Code::ReadError, stream.name);
        throw;
    }
}

} // namespace Heron
