// The ".TCV" curve reader. A header of keyword lines ("dim", "bps",
// "interp", "wrapping"), then the keys as plain integers regardless of
// lines: a time, then `dim` values, everything else between them skipped.
#include "scene/curve.h"

#include "assets/stream.h"
#include "foundation/exception.h"
#include "scene/text_scanner.h"

#include <cctype>
#include <vector>

namespace Heron {

namespace {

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

void readHeader(TextScanner& scanner, Curve& curve)
{
    scanner.next();
    while (scanner.kind == TokenKind::Word) {
        if (sameWord(scanner.text, "dim")) {
            expectOnLine(scanner, TokenKind::Integer);
            // A curve needs at least one channel; the ceiling keeps a damaged
            // header from asking for gigabytes.
            if (scanner.intValue < 1 || scanner.intValue > Curve::MaxDimension)
                badFormat(scanner.stream);
            curve.setDimension(scanner.intValue);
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

// Skips to the next Integer token, starting with the current one. False at
// the end of the input.
bool seekInteger(TextScanner& scanner)
{
    while (scanner.kind != TokenKind::Integer) {
        if (scanner.kind == TokenKind::EndOfInput)
            return false;
        scanner.next();
    }
    return true;
}

void readKeys(TextScanner& scanner, Curve& curve)
{
    std::vector<float> values;
    while (seekInteger(scanner)) {
        // Keys mean nothing without a channel count.
        if (curve.dimension < 1)
            badFormat(scanner.stream);
        values.resize(size_t(curve.dimension));
        const int32_t time = scanner.intValue;
        for (int32_t i = 0; i < curve.dimension; ++i) {
            scanner.next();
            if (!seekInteger(scanner))
                badFormat(scanner.stream);
            values[size_t(i)] = float(scanner.intValue);
        }
        curve.addKey(time, values.data());
        scanner.next();
    }
    if (curve.dimension < 1)
        badFormat(scanner.stream);
}

} // namespace

void TCV::load(Stream& stream, Curve& curve)
{
    try {
        TextScanner scanner(stream);
        readHeader(scanner, curve);
        readKeys(scanner, curve);
        curve.updateTimeRange();
    } catch (const Exception& e) {
        curve.updateTimeRange();
        if (e.code == int32_t(Exception::Code::None))
            throw Exception(Exception::Category::TCV, Exception::Code::ReadError, stream.name);
        throw;
    }
}

} // namespace Heron
