#include "scene/curve.h"
#include "scene/text_scanner.h"

#include "assets/file_manager.h"
#include "assets/memory_stream.h"
#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Heron;

namespace {

// The length is passed explicitly, so a text with NUL bytes inside reaches the stream whole. The
// name matters as much as the data: the tests for malformed files expect `test.tcv` at the end of
// the message.
std::unique_ptr<MemoryStream> streamOf(const std::string& text, const char* name = "test.tcv")
{
    auto stream = std::make_unique<MemoryStream>(text.data(), text.size());
    std::strncpy(stream->name, name, Stream::NameSize - 1);
    return stream;
}

struct Token {
    TokenKind kind;
    std::string text;
};

// Calls `next` until the scanner reports the end of input; that last token is not stored, so
// expected lists stop at the last real token. The guard ends the loop after 1000 tokens, so a
// scanner that never reaches its end gives a failed comparison instead of a hanging test.
std::vector<Token> tokensOf(const std::string& text)
{
    auto stream = streamOf(text);
    TextScanner scanner(*stream);
    std::vector<Token> tokens;
    for (int guard = 0; guard < 1000; ++guard) {
        scanner.next();
        if (scanner.kind == TokenKind::EndOfInput)
            break;
        // The text is copied into a string here because the scanner goes on to the next token
        // while the list is still growing.
        tokens.push_back({scanner.kind, scanner.text});
    }
    return tokens;
}

std::string describe(const std::vector<Token>& tokens)
{
    static const char* names[] = {"Nothing", "Char",  "Integer",    "Real",     "Word",
                                  "Blank",   "Comma", "EndOfInput", "EndOfLine"};
    std::string out;
    for (const Token& t : tokens) {
        out += names[int(t.kind)];
        out += t.kind == TokenKind::EndOfLine ? std::string() : "(" + t.text + ")";
        out += ' ';
    }
    return out;
}

// Loads `text` into `curve`, returning the exception text ("" on success).
std::string load(const std::string& text, Curve& curve)
{
    auto stream = streamOf(text);
    // Only the library's own exception becomes text; anything else leaves this function and fails
    // the calling test. The curve keeps what the loader had put into it, which the caller can
    // still inspect.
    try {
        TCV::load(*stream, curve);
    } catch (const Exception& e) {
        return e.text();
    }
    return "";
}

} // namespace

TEST(TextScannerTokens, SplitsLinesIntoKinds)
{
    struct Case {
        const char* input;
        const char* tokens;
    };
    // A minus is a token of its own, so "-5" takes two. Nine digits still make an Integer while
    // ten make a Real, and the exponent letter comes out in lower case. The two carriage return
    // cases differ: "\r\n\r\n" gives two line ends, "\r\r\n" only one.
    const Case cases[] = {
        {"dim 3\n", "Word(dim) Blank( ) Integer(3) EndOfLine "},
        {"-5", "Char(-) Integer(5) "},
        {"1.5e-3,x", "Real(1.5e-3) Comma(,) Word(x) "},
        {"12ab", "Integer(12) Word(ab) "},
        {"1234567890 123456789", "Real(1234567890) Blank( ) Integer(123456789) "},
        {"a-b.c9 .5", "Word(a-b.c9) Blank( ) Word(.5) "},
        {"3-4", "Integer(3) Char(-) Integer(4) "},
        {"2E5", "Real(2e5) "},
        {"\tx", "Char(\t) Word(x) "},
        {"1\r\n\r\n2", "Integer(1) EndOfLine EndOfLine Integer(2) "}, // one per line read
        {"1\r\r\n2", "Integer(1) EndOfLine Integer(2) "},
        {"   ,,", "Blank( ) Comma(,) Comma(,) "},
        {"#!", "Char(#) Char(!) "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(tokensOf(c.input)), c.tokens) << "input: " << c.input;
}

TEST(TextScannerTokens, NumbersCarryTheirValues)
{
    auto stream = streamOf("42 2.5 1234567890");
    TextScanner scanner(*stream);
    scanner.next();
    EXPECT_EQ(scanner.intValue, 42);
    // Two calls, because the blank between the numbers is a token as well: the first lands on the
    // blank, the second on 2.5.
    scanner.next();
    scanner.next();
    EXPECT_FLOAT_EQ(scanner.realValue, 2.5f);
    scanner.next();
    scanner.next();
    EXPECT_EQ(scanner.kind, TokenKind::Real);
    EXPECT_FLOAT_EQ(scanner.realValue, 1234567890.0f);
}

TEST(TextScannerTokens, NulLineIsNoTokenAndScanningGoesOn)
{
    // The explicit length keeps the leading NUL; built from the literal alone, the string would be
    // empty. The seven characters are the NUL, "junk", the line feed and the 7. The NUL hides the
    // rest of its line, so "junk" never appears as a word.
    std::string text("\0junk\n7", 7);
    EXPECT_EQ(describe(tokensOf(text)), "Nothing() Integer(7) ");
}

TEST(TextScannerTokens, LongTokensAreCutAndLongLinesSplit)
{
    const std::string word(300, 'a');
    auto tokens = tokensOf(word + " 5");
    // Only the first and last tokens are pinned down. What the cut-off remainder of the 300
    // letters turns into between them is left open.
    ASSERT_GE(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].kind, TokenKind::Word);
    EXPECT_EQ(tokens[0].text.size(), size_t(TextScanner::TextSize - 1));
    EXPECT_EQ(tokens.back().kind, TokenKind::Integer);
}

TEST(TextScannerTokens, SkipLineGoesToTheNextLine)
{
    auto stream = streamOf("a b c\nd");
    TextScanner scanner(*stream);
    scanner.next();
    // `skipLine` drops "b c" and already loads the first token of the following line, so a call to
    // `next` after it would step past "d".
    scanner.skipLine();
    EXPECT_EQ(scanner.kind, TokenKind::Word);
    EXPECT_STREQ(scanner.text, "d");
}

TEST(CurveFile, HeaderKeywordsIgnoreCase)
{
    struct Case {
        const char* header;
        int32_t interpolation;
        int32_t endMode;
    };
    // The last row shows the defaults, Step and Wrap. The words "smooth" and "repeat" lead to the
    // same settings without an error, and a comma between keyword and value does no harm.
    const Case cases[] = {
        {"DIM 1\nInterp LINEAR\nwrapping Clamp\n", Curve::Linear, Curve::Clamp},
        {"dim 1\ninterp smooth\nwrapping repeat\n", Curve::Step, Curve::Wrap},
        {"dim 1\nbps 16\nunknown words here\ninterp, linear\n", Curve::Linear, Curve::Wrap},
        {"dim 1\n", Curve::Step, Curve::Wrap},
    };
    for (const Case& c : cases) {
        Curve curve;
        // The appended line starts with a number, which ends the header and supplies the single
        // key expected below.
        EXPECT_EQ(load(std::string(c.header) + "0 1\n", curve), "") << c.header;
        EXPECT_EQ(curve.dimension, 1);
        EXPECT_EQ(curve.interpolation, c.interpolation) << c.header;
        EXPECT_EQ(curve.endMode, c.endMode) << c.header;
        EXPECT_EQ(curve.keys.size(), 1u);
    }
}

TEST(CurveFile, MalformedFilesFailWithTheStreamName)
{
    const char* bad = "TCV: Bad file data format: test.tcv";
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"dim 1\ninterp 5\n0 1\n", bad}, // a number where a word belongs
        {"dim\n0 1\n", bad}, // value missing on its line
        {"dim 1\nbps", bad}, // end of input before the value
        {"dim 2\n0 1\n", bad}, // key cut short
        {"0 1 2\n", bad}, // no "dim"
        {"interp linear\n", bad}, // no "dim", no keys
    };
    for (const Case& c : cases) {
        Curve curve;
        EXPECT_EQ(load(c.text, curve), c.message) << c.text;
    }
}

TEST(CurveFile, ReadErrorsBecomeTcvReadErrors)
{
    // A stream that fails in the middle of the data without being at its end.
    class FailingStream : public MemoryStream {
    public:
        using MemoryStream::MemoryStream;
        // `served` adds up the bytes handed out. The eight allowed are "dim 1\n0 ", which stops
        // after the time of the first key and before its value, so no key can be complete when the
        // data dries up.
        uint32_t read(void* buffer, uint32_t count) override
        {
            // The first 8 bytes, then nothing although more is there.
            const uint32_t part = std::min<uint32_t>(count, served < 8 ? 8 - served : 0);
            served += part;
            return part > 0 ? MemoryStream::read(buffer, part) : 0;
        }
        int32_t readByte() override
        {
            // Reading byte by byte fails too, with a different text. The test expects the loader's
            // own message, so this one must not reach the caller.
            throw Exception(Exception::Category::None, Exception::Code::None, "Error reading");
        }
        uint32_t served = 0;
    };
    const std::string text = "dim 1\n0 1\n5 6\n";
    FailingStream stream(text.data(), text.size());
    std::strcpy(stream.name, "broken.tcv");
    Curve curve;
    try {
        TCV::load(stream, curve);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.text(), "TCV: Unable to read from: broken.tcv");
    }
    // What was read before the failure stays.
    EXPECT_EQ(curve.keys.size(), 0u);
}

TEST(CurveFile, HeaderLinesEndAfterTheirValue)
{
    // Numbers after a keyword's value are no keys; unknown keyword lines are
    // dropped whole, numbers included.
    Curve curve;
    ASSERT_EQ(load("dim 1 99 98\nbps 16 4 3\nnote 1 2\ninterp linear 7 8\n5 6\n", curve), "");
    // A single key shows that 99, 98, 4, 3, 7 and 8 were dropped with their lines; had one of them
    // counted as data, the key would not be time 5 with value 6.
    ASSERT_EQ(curve.keys.size(), 1u);
    EXPECT_EQ(curve.keys.first()->time, 5);
    EXPECT_EQ(curve.keys.first()->values[0], 6);
    EXPECT_EQ(curve.interpolation, Curve::Linear);
}

TEST(CurveFile, HeaderEndsAtTheFirstLineWithoutAWord)
{
    Curve curve;
    // The empty line closes the header, so the words after it are skipped as data and the four
    // numbers still pair up into two keys.
    ASSERT_EQ(load("dim 1\n\ninterp linear\n0 10\n100 20\n", curve), "");
    EXPECT_EQ(curve.interpolation, Curve::Step); // the keyword was data
    EXPECT_EQ(curve.keys.size(), 2u);

    Curve spaced;
    // The leading blank is enough to end the header, since the line does not begin with a word.
    ASSERT_EQ(load("dim 1\n interp linear\n0 10\n", spaced), "");
    EXPECT_EQ(spaced.interpolation, Curve::Step);
}

TEST(CurveFile, DataTakesOnlyIntegerTokens)
{
    struct Case {
        const char* data;
        float value;
    };
    const Case cases[] = {
        {"0 -5\n", -5}, // a sign right before the number is its sign
        {"0 - 5\n", 5}, // one apart from it is skipped
        {"0 -2147483648\n", -2147483648.0f},
        {"0 1.5 7\n", 7}, // the real is skipped
        {"0 1234567890\n", 1234567890.0f}, // ten digits still fit
        {"0 0000000000007\n", 7},
        {"0, x, 9", 9}, // words and commas skipped; no final line end
        {"0\n\n  3\n", 3}, // values across lines
    };
    for (const Case& c : cases) {
        Curve curve;
        ASSERT_EQ(load(std::string("dim 1\n") + c.data, curve), "") << c.data;
        ASSERT_EQ(curve.keys.size(), 1u) << c.data;
        EXPECT_EQ(curve.keys.first()->time, 0);
        EXPECT_EQ(curve.keys.first()->values[0], c.value) << c.data;
    }
}

TEST(CurveFile, SignedValuesAndLongTimesKeepTheirPairing)
{
    Curve curve;
    // With dim 2 each key takes three numbers, a time and two values. A lost sign or number would
    // move all that follow; the second time is the largest int32.
    ASSERT_EQ(load("dim 2\n0 -60 30\n2147483647 30 -1\n", curve), "");
    ASSERT_EQ(curve.keys.size(), 2u);
    const CurveKey* first = curve.keys.first();
    EXPECT_EQ(first->time, 0);
    EXPECT_EQ(first->values[0], -60);
    EXPECT_EQ(first->values[1], 30);
    const CurveKey* last = curve.keys.last();
    EXPECT_EQ(last->time, 2147483647);
    EXPECT_EQ(last->values[0], 30);
    EXPECT_EQ(last->values[1], -1);
}

// Numbers that cannot be what they stand for fail, naming the line where
// they stand, instead of being skipped or read without their sign.
TEST(CurveFile, ImpossibleNumbersFailNamingTheirLine)
{
    struct Case {
        const char* text;
        const char* detail; // after "TCV: Bad file data format: test.tcv "
    };
    const Case cases[] = {
        {"dim -1\n0 1\n", "(line 1: dim must be at least 1)"},
        {"dim 0\n", "(line 1: dim must be at least 1)"},
        {"interp linear\nDIM 999999999\n", "(line 2: dim must be at most 65536)"},
        {"dim 99999999999\n", "(line 1: number too large)"},
        {"dim 1.5\n0 1\n", "(line 1: dim must be a whole number)"},
        {"dim 1\n0 1\n-5 1\n", "(line 3: negative time)"},
        {"dim 1\n0 1\n\n1.5 1\n", "(line 4: time must be a whole number)"},
        {"dim 1\n0 1\n1e3 1\n", "(line 3: time must be a whole number)"},
        {"dim 1\n2147483648 1\n", "(line 2: number too large)"},
        {"dim 2\n0 1\n 4294967296 1\n", "(line 3: number too large)"},
        {"dim 1\n0 -2147483649\n", "(line 2: number too large)"},
        {"dim 1\n0\n\n99999999999999999999999999999999999999999999999999999999999999999999999999999999999\n",
         "(line 4: number too large)"},
    };
    for (const Case& c : cases) {
        Curve curve;
        EXPECT_EQ(load(c.text, curve), std::string("TCV: Bad file data format: test.tcv ") + c.detail) << c.text;
    }
}

namespace {

// A stream over a curve text that counts how it is read and can claim to be
// larger than the text it holds.
class CountingStream : public MemoryStream {
public:
    // A negative claim, the default, leaves the reported size alone, so the same class serves for
    // merely counting reads.
    CountingStream(const std::string& text, int64_t claimedSize = -1)
        : MemoryStream(text.data(), text.size()), claimed(claimedSize)
    {
        std::strcpy(name, "test.tcv");
    }
    uint32_t read(void* buffer, uint32_t count) override
    {
        ++reads;
        return MemoryStream::read(buffer, count);
    }
    int32_t readByte() override
    {
        ++byteReads;
        return MemoryStream::readByte();
    }
    int32_t seek(int32_t offset, int32_t origin) override
    {
        // Origin 2 is the end of the stream. With a claim set, a seek there only raises the flag
        // and does not move the stream; any other seek clears it and goes through. Asking for the
        // size and seeking back therefore leaves the real text readable.
        atClaimedEnd = claimed >= 0 && origin == 2 && offset == 0;
        return atClaimedEnd ? 0 : MemoryStream::seek(offset, origin);
    }
    int32_t tell() override
    {
        if (atClaimedEnd)
            return claimed > INT32_MAX ? -1 : int32_t(claimed);
        return MemoryStream::tell();
    }

    int reads = 0;
    int byteReads = 0;

private:
    int64_t claimed;
    bool atClaimedEnd = false;
};

} // namespace

TEST(CurveFile, IsReadInBlocksNotByteByByte)
{
    std::string text = "dim 1\n";
    for (int t = 0; t < 20000; ++t)
        text += std::to_string(t) + " " + std::to_string(t % 7) + "\n";
    CountingStream stream(text);
    Curve curve;
    TCV::load(stream, curve);
    EXPECT_EQ(curve.keys.size(), 20000u);
    EXPECT_EQ(stream.byteReads, 0);
    // The text is 148896 bytes long, which allows 148896 / 4096 + 2 = 38 reads: 36 full blocks,
    // one for the remainder and one that finds the end.
    EXPECT_LE(size_t(stream.reads), text.size() / 4096 + 2);
}

TEST(CurveFile, FilesOverSixtyFourMebibytesAreRefusedBeforeReading)
{
    const std::string text = "dim 1\n0 1\n";
    struct Case {
        int64_t claimedSize;
        bool refused;
    };
    // 64 << 20 is 67108864 bytes: exactly that much is accepted, one byte more is not.
    const Case cases[] = {
        {int64_t(64) << 20, false},
        {(int64_t(64) << 20) + 1, true},
        {int64_t(1) << 31, true}, // beyond what tell can report
    };
    for (const Case& c : cases) {
        CountingStream stream(text, c.claimedSize);
        Curve curve;
        std::string message;
        try {
            TCV::load(stream, curve);
        } catch (const Exception& e) {
            message = e.text();
        }
        if (c.refused) {
            EXPECT_EQ(message, "TCV: test.tcv -> Too big") << c.claimedSize;
            // No read of either kind may have happened, so the refusal has to come from seek and
            // tell alone.
            EXPECT_EQ(stream.reads + stream.byteReads, 0) << c.claimedSize;
        } else {
            EXPECT_EQ(message, "") << c.claimedSize;
            // The accepted stream claims 64 MiB but holds 10 bytes, so loading has to finish at
            // the real end of the data.
            EXPECT_EQ(curve.keys.size(), 1u);
        }
    }
}

TEST(CurveFile, AHugeFileOnDiskIsRefusedByItsSize)
{
    // Just under 2 GiB of nothing (a sparse file): refused before a byte is
    // read. (From 2 GiB on the lookup refuses it, for any reader.)
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("heron-curve-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "huge.tcv").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the file is resized.
    std::ofstream(path, std::ios::binary) << "dim 1\n";
    // 2^31 - 1 is the largest size an int32 can express, so it is the size limit that refuses the
    // file and not a failed tell.
    std::filesystem::resize_file(path, (uint64_t(1) << 31) - 1);
    Curve curve;
    FileManager files;
    std::string message;
    try {
        // The name goes in without its extension, while the message expected below contains the
        // full path with ".tcv".
        files.loadCurves((folder / "huge").string().c_str(), curve);
    } catch (const Exception& e) {
        message = e.text();
    }
    std::filesystem::remove_all(folder);
    EXPECT_EQ(message, "TCV: " + path + " -> Too big");
}

TEST(CurveFile, FirstKeyOfATimeStays)
{
    Curve curve;
    ASSERT_EQ(load("dim 2\n10 1 2\n10 3 4\n", curve), "");
    // The second line is read in full but its key is dropped; it neither replaces the first nor
    // adds to the count.
    ASSERT_EQ(curve.keys.size(), 1u);
    EXPECT_EQ(curve.keys.first()->values[0], 1);
    EXPECT_EQ(curve.keys.first()->values[1], 2);
}

TEST(CurveEvaluation, InterpolatesAndMapsTimes)
{
    struct Case {
        const char* header;
        int32_t time;
        float a, b;
    };
    // Both keys lie 1000 apart. Wrapped, 1001 becomes 1, giving 100.1 and 7.996, and -250 becomes
    // 750, giving 175 and 5. Time 1000 itself is not wrapped and yields the last key, while 2000
    // comes out at the first.
    const Case cases[] = {
        {"interp linear\nwrapping wrap\n", 250, 0.75f * 100 + 0.25f * 200, 0.75f * 8 + 0.25f * 4},
        {"interp linear\nwrapping wrap\n", 1000, 200, 4},
        {"interp linear\nwrapping wrap\n", 1001, 100.1f, 7.996f},
        {"interp linear\nwrapping clamp\n", 5000, 200, 4},
        {"interp linear\nwrapping clamp\n", -5, 100, 8},
        {"interp step\nwrapping clamp\n", 999, 100, 8},
        {"interp step\nwrapping wrap\n", 2000, 100, 8},
        // Before the first key a wrapped track repeats backwards.
        {"interp step\nwrapping wrap\n", -1, 100, 8},
        {"interp linear\nwrapping wrap\n", -250, 0.25f * 100 + 0.75f * 200, 0.25f * 8 + 0.75f * 4},
    };
    for (const Case& c : cases) {
        Curve curve;
        ASSERT_EQ(load(std::string("dim 2\n") + c.header + "0 100 8\n1000 200 4\n", curve), "");
        EXPECT_EQ(curve.firstTime, 0);
        EXPECT_EQ(curve.lastTime, 1000);
        const float* v = curve.evaluate(c.time);
        SCOPED_TRACE(std::string(c.header) + " at " + std::to_string(c.time));
        EXPECT_NEAR(v[0], c.a, 1e-3f);
        EXPECT_NEAR(v[1], c.b, 1e-3f);
        EXPECT_EQ(v, curve.result.get()); // no allocation: the curve's own buffer
    }
}

TEST(CurveEvaluation, DegenerateTracksStayDefined)
{
    Curve single;
    ASSERT_EQ(load("dim 1\ninterp linear\n500 3\n", single), "");
    // With one key the time span is zero, so wrapping must not divide by it. The smallest int32 is
    // written as a subtraction because 2147483648 does not fit an int.
    for (int32_t t : {-100000, 0, 499, 500, 501, 2147483647, -2147483647 - 1})
        EXPECT_EQ(single.value(t, 0), 3) << t;

    Curve empty;
    ASSERT_EQ(load("dim 2\n", empty), "");
    EXPECT_EQ(empty.value(10, 0), 0);
    EXPECT_EQ(empty.value(10, 1), 0);

    // Files hold times of nine digits at most; keys added in code may span
    // the whole int32 range without the time arithmetic overflowing.
    Curve wide;
    wide.setDimension(1);
    wide.interpolation = Curve::Linear;
    const float low = 0, high = 10;
    wide.addKey(-2147483647, &low);
    wide.addKey(2147483647, &high);
    // The keys were added by hand, so the time range is brought up to date before the first
    // evaluation.
    wide.updateTimeRange();
    EXPECT_NEAR(wide.value(0, 0), 5, 1e-3f);
    // The time lies one before the first key: -2147483648 + 4294967294 = 2147483646, one short of
    // the last key, which rounds to 10 as a float.
    EXPECT_EQ(wide.value(-2147483647 - 1, 0), 10); // wraps by a span of 2^32 - 2
    EXPECT_EQ(wide.value(0, 5), 0); // a channel the curve lacks
    EXPECT_EQ(wide.value(0, -1), 0);
}

namespace {

// Walks the tree and returns its height, adding the nodes to `count`. Each call narrows the
// allowed range by the parent's time, left up to time - 1 and right from time + 1, so a misplaced
// or duplicate key fails even deep below the node it conflicts with. The stored balance must equal
// left height minus right height, and the heights may differ by one at most.
int checkAvl(const CurveKey* node, int32_t low, int32_t high, int& count)
{
    if (!node)
        return 0;
    ++count;
    EXPECT_GE(node->time, low);
    EXPECT_LE(node->time, high);
    const int hl = checkAvl(node->left, low, node->time - 1, count);
    const int hr = checkAvl(node->right, node->time + 1, high, count);
    EXPECT_EQ(node->balance, hl - hr) << "at " << node->time;
    EXPECT_LE(std::abs(hl - hr), 1);
    return 1 + std::max(hl, hr);
}

} // namespace

TEST(KeyTreeBalance, StaysBalancedAndSearchesBracket)
{
    std::mt19937 random(1234);
    for (int round = 0; round < 4; ++round) {
        Curve curve;
        curve.setDimension(1);
        std::map<int32_t, float> reference;
        std::vector<int32_t> times;
        for (int i = 0; i < 600; ++i)
            times.push_back(round == 0 ? i : round == 1 ? 600 - i : int32_t(random() % 5000) - 2500);
        for (int32_t t : times) {
            const float v = float(t) * 2;
            curve.addKey(t, &v);
            reference.emplace(t, v);
        }
        int count = 0;
        const int height = checkAvl(curve.keys.root, INT32_MIN, INT32_MAX, count);
        EXPECT_EQ(size_t(count), reference.size());
        EXPECT_EQ(curve.keys.size(), reference.size());
        EXPECT_LE(height, 14); // 1.44 log2(600) ~ 13.3

        for (int32_t t = -2600; t <= 2600; t += 7) {
            auto above = reference.lower_bound(t);
            auto floorIt = (above != reference.end() && above->first == t) ? above
                : above == reference.begin()                               ? reference.begin()
                                                                           : std::prev(above);
            auto ceilIt = above == reference.end() ? std::prev(reference.end()) : above;
            EXPECT_EQ(curve.keys.floor(t)->time, floorIt->first) << t;
            EXPECT_EQ(curve.keys.ceiling(t)->time, ceilIt->first) << t;
        }
    }
}
