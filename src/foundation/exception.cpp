/*
 * Turns a category, a code and an optional detail into one bounded line of text. Construction only
 * stores the values and copies the detail; the prefix and code texts are looked up when the
 * message is built, either for the message box or in a temporary copy that yields a string.
 */
#include "foundation/exception.h"

#include "platform/system/message_box.h"

#include <cstring>

namespace Heron {

namespace {

const char* categoryPrefix(int32_t category)
{
    switch (category) {
    case 0: return "";
    case 1: return "Screen: ";
    case 2: return "Bitmap: ";
    case 3: return "ColorFormat: ";
    case 4: return "BMP: ";
    case 5: return "PCX: ";
    case 6: return "TGA: ";
    case 7: return "TSC: ";
    case 10: return "TCV: ";
    case 11: return "TCT: ";
    case 13: return "FileManager: ";
    case 15: // two categories share the colour prefix
    case 16: return "Color: ";
    default: return "Unknown: ";
    }
}

// Text before and after the detail for each code; `usesDetail` false for the
// codes whose text stands alone.
struct CodeText {
    const char* before;
    const char* after;
    bool usesDetail;
};

CodeText codeText(int32_t code)
{
    switch (code) {
    case 1: return {"Not enough memory", "", false};
    case 2: return {"File: ", " not found", true};
    case 3: return {"File: ", " could not be opened", true};
    case 4: return {"File: ", " could not be created", true};
    case 5: return {"Unable to read from: ", "", true};
    case 6: return {"Unable to write to: ", "", true};
    case 7: return {"Bad file data format: ", "", true};
    case 8: return {"Unknown file data format: ", "", true};
    case 9: return {"Bad constructor parameters", "", false};
    case 10: return {"Bad parameters", "", false};
    case 11: return {"", " -> Incorrect Buffer color-format ", true};
    case 12: return {"There is no convenient depth-conversor available for: ", "", true};
    case 13: return {"", " -> Too big", true};
    case 14: return {"You have to call prepare() for: ", "", true};
    default: return {"", "", true};
    }
}

// Appends `text` to the zero-terminated `out`, never beyond MaxText characters.
void append(char* out, size_t& length, const char* text)
{
    // Stops at 255 characters, which leaves index 255 of the 256-byte message for the terminator;
    // text that does not fit is dropped without an error.
    while (*text && length < Exception::MaxText)
        out[length++] = *text++;
    out[length] = '\0';
}

// A null detail becomes an empty string, and a detail longer than 255 characters is cut there
// without reading further.
std::string copyDetail(const char* detail)
{
    if (!detail)
        return {};
    return std::string(detail, strnlen(detail, Exception::MaxText));
}

} // namespace

Exception::Exception(Category categoryValue, Code codeValue, const char* detailText)
    : Exception(static_cast<int32_t>(categoryValue), static_cast<int32_t>(codeValue), detailText)
{ }

Exception::Exception(Category categoryValue, const char* detailText)
    : Exception(static_cast<int32_t>(categoryValue), 0, detailText)
{ }

// The other two constructors delegate to this one. The zeroed message reads as empty text until
// buildMessage runs.
Exception::Exception(int32_t categoryValue, int32_t codeValue, const char* detailText)
    : category(categoryValue), code(codeValue), detail(copyDetail(detailText)), message {}
{ }

// Starts from an empty message each time, so repeated calls do not pile up text. Category 2, code
// 2 and detail "a.bmp" give "Bitmap: File: a.bmp not found"; with a very long detail the closing
// words are lost first.
void Exception::buildMessage()
{
    size_t length = 0;
    message[0] = '\0';
    append(message, length, categoryPrefix(category));
    const CodeText text = codeText(code);
    append(message, length, text.before);
    if (text.usesDetail)
        append(message, length, detail.c_str());
    append(message, length, text.after);
}

// buildMessage writes to the message field, so this const method composes in a copy and leaves the
// object's own message as it was.
std::string Exception::text() const
{
    Exception copy(*this);
    copy.buildMessage();
    return copy.message;
}

void Exception::show()
{
    buildMessage();
    // MB_ICONERROR | MB_OK: the stop icon and a single OK button.
    Platform::showMessageBox(message, "Exception", 0x10);
}

} // namespace Heron
