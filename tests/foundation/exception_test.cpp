/*
 * Pins the text that an exception composes from a category, a code and a detail string. A table
 * drives the numeric constructor through buildMessage() and compares the message buffer; the later
 * tests go through text() or the buffer to cover the enumerator constructors, the length limit and
 * the copy of the detail. Most strings are compared whole, so punctuation and spaces count, even a
 * trailing one.
 */
#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using Heron::Exception;

namespace {

struct MessageCase {
    int32_t category;
    int32_t code;
    const char* detail;
    const char* expected;
};

// Category 0 adds no prefix, and a null detail is composed as empty text, which leaves two spaces
// in a row in the last entry. Codes 15 and -3 have no text of their own, so the detail follows the
// prefix directly, as it does for code 0.
const MessageCase messageCases[] = {
    {0, 0, "Can't load music", "Can't load music"},
    {13, 2, "titulo.*", "FileManager: File: titulo.* not found"},
    {13, 3, "a.tga", "FileManager: File: a.tga could not be opened"},
    {13, 4, "a.tga", "FileManager: File: a.tga could not be created"},
    {6, 5, "x", "TGA: Unable to read from: x"},
    {6, 6, "x", "TGA: Unable to write to: x"},
    {6, 7, "TGA::Header::check()", "TGA: Bad file data format: TGA::Header::check()"},
    {4, 8, "x", "BMP: Unknown file data format: x"},
    {2, 1, nullptr, "Bitmap: Not enough memory"},
    {2, 9, nullptr, "Bitmap: Bad constructor parameters"},
    {2, 10, nullptr, "Bitmap: Bad parameters"},
    {1, 11, "frame", "Screen: frame -> Incorrect Buffer color-format "},
    {2, 12, "pic", "Bitmap: There is no convenient depth-conversor available for: pic"},
    {5, 13, "pic", "PCX: pic -> Too big"},
    {2, 14, "pic", "Bitmap: You have to call prepare() for: pic"},
    {7, 0, "d", "TSC: d"},
    {10, 0, "d", "TCV: d"},
    {11, 0, "d", "TCT: d"},
    {3, 0, "d", "ColorFormat: d"},
    {15, 0, "d", "Color: d"},
    {16, 0, "d", "Color: d"},
    {8, 0, "d", "Unknown: d"},
    {9, 0, "d", "Unknown: d"},
    {12, 0, "d", "Unknown: d"},
    {14, 0, "d", "Unknown: d"},
    {-1, 0, "d", "Unknown: d"},
    {17, 0, "d", "Unknown: d"},
    {2, 15, "d", "Bitmap: d"},
    {2, -3, "d", "Bitmap: d"},
    {0, 2, nullptr, "File:  not found"},
};

} // namespace

TEST(ExceptionMessage, ComposesPrefixAndCodeText)
{
    for (const MessageCase& c : messageCases) {
        Exception e(c.category, c.code, c.detail);
        e.buildMessage();
        EXPECT_STREQ(e.message, c.expected) << "category " << c.category << " code " << c.code;
    }
}

TEST(ExceptionMessage, EnumeratorFormsMatchTheirValues)
{
    Exception e(Exception::Category::FileManager, Exception::Code::FileNotFound, "logo.*");
    EXPECT_EQ(e.text(), "FileManager: File: logo.* not found");
    Exception shortForm(Exception::Category::None, "Empty List");
    EXPECT_EQ(shortForm.code, 0);
    EXPECT_EQ(shortForm.text(), "Empty List");
    EXPECT_EQ(Exception(Exception::Category::Bitmap, Exception::Code::BadParameters).text(), "Bitmap: Bad parameters");
}

TEST(ExceptionMessage, IsCutAtExactly255Characters)
{
    // The prefix takes 19 characters, so 236 of the 400 x's fit and the closing " not found" is
    // lost.
    const std::string longDetail(400, 'x');
    Exception e(Exception::Category::FileManager, Exception::Code::FileNotFound, longDetail.c_str());
    e.buildMessage();
    EXPECT_EQ(std::strlen(e.message), 255u);
    EXPECT_EQ(std::string(e.message).substr(0, 19), "FileManager: File: ");
}

TEST(ExceptionMessage, KeepsItsOwnCopyOfTheDetail)
{
    char buffer[32];
    std::strcpy(buffer, "original.tga");
    Exception e(Exception::Category::TGA, Exception::Code::ReadError, buffer);
    // Overwrites the bytes the exception was built from before text() is asked for, so a stored
    // pointer would show the new words.
    std::strcpy(buffer, "overwritten!");
    EXPECT_EQ(e.text(), "TGA: Unable to read from: original.tga");
}
