// heron-picture: decodes one picture exactly as the intro does (the asset
// lookup by name, the decoder the extension picks, conversion to ARGB8888)
// and writes it as PNG, or as PAM when the output name ends in ".pam".
#include "assets/bmp.h"
#include "assets/file_manager.h"
#include "assets/pcx.h"
#include "assets/tga.h"
#include "foundation/exception.h"
#include "pixels/bitmap.h"
#include "pixels/tables.h"
#include "platform/system/directory.h"

#include "../failure_text.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An array and not a function, since wrongUse also passes it to fprintf as a "%s" argument.
const char usage[] = "usage: heron-picture [--info] NAME [OUT]\n"
                     "\n"
                     "Decodes the picture NAME the way the intro finds it: NAME is a base name or a\n"
                     "file name, and the first file of that base name with the extension .bmp, .pcx\n"
                     "or .tga (in any case) in NAME's directory is decoded, then converted to\n"
                     "ARGB8888.\n"
                     "\n"
                     "  OUT          write the picture: PNG, or PAM (P7, RGB_ALPHA) when OUT ends\n"
                     "               in .pam; alpha as the converted bitmap holds it\n"
                     "  --info       print the file's format, size, bit depth and the bitmap\n"
                     "               format it decodes to\n"
                     "  --help       show this text\n"
                     "\n"
                     "On failure the engine's message goes to stderr and the exit code is 1; a\n"
                     "wrong command line exits with 2.\n";

// A code outside the list gives "none"; main prints the code in hex beside the name, so such a
// format can still be told apart.
const char* formatName(int code)
{
    switch (code) {
    case Heron::Indexed8Pal16: return "Indexed8Pal16";
    case Heron::Indexed8Pal24: return "Indexed8Pal24";
    case Heron::Indexed8Pal32: return "Indexed8Pal32";
    case Heron::Grey8: return "Grey8";
    case Heron::Indexed8Pal24B: return "Indexed8Pal24B";
    case Heron::RGB555: return "RGB555";
    case Heron::BGR555: return "BGR555";
    case Heron::RGB565: return "RGB565";
    case Heron::BGR565: return "BGR565";
    case Heron::RGB888: return "RGB888";
    case Heron::BGR888: return "BGR888";
    case Heron::ARGB8888: return "ARGB8888";
    case Heron::ABGR8888: return "ABGR8888";
    default: return "none";
    }
}

// Case is ignored, so "OUT.PNG" ends with ".png". The length test must come first: for a text of 3
// characters and a tail of 4 the unsigned subtraction would wrap, and substr would throw.
bool endsWith(const std::string& text, const char* tail)
{
    const std::string ending = tail;
    return text.size() >= ending.size() &&
        Heron::Platform::sameNameIgnoringCase(text.substr(text.size() - ending.size()), ending);
}

// ARGB8888 pixels lie in memory as b, g, r, a; both outputs want r, g, b, a.
std::vector<uint8_t> rgbaRows(const Heron::Bitmap& bitmap)
{
    // The cast comes first so that the whole product is computed in size_t: 40000 x 30000 pixels
    // need 4,800,000,000 bytes, more than 32 bits hold. The bitmap must already be ARGB8888 with
    // no padding between rows, because one index serves source and result alike.
    std::vector<uint8_t> rgba(size_t(bitmap.width) * bitmap.height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // A pixel stored as 10, 20, 30, 40 (b, g, r, a) leaves as 30, 20, 10, 40; green and alpha
        // keep their places.
        rgba[i + 0] = bitmap.pixels[i + 2];
        rgba[i + 1] = bitmap.pixels[i + 1];
        rgba[i + 2] = bitmap.pixels[i + 0];
        rgba[i + 3] = bitmap.pixels[i + 3];
    }
    return rgba;
}

// Opening with "wb" empties an existing file at once, so a write that fails later does not bring
// the old contents back.
bool writePam(const char* path, const Heron::Bitmap& bitmap)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const std::vector<uint8_t> rgba = rgbaRows(bitmap);
    // The pixel bytes must follow directly after the newline of ENDHDR. DEPTH 4 and MAXVAL 255
    // match the four one-byte channels that rgbaRows yields.
    std::fprintf(file, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", bitmap.width,
                 bitmap.height);
    const bool ok = std::fwrite(rgba.data(), 1, rgba.size(), file) == rgba.size();
    // fclose stands on the left so that it runs even after a short write. Its result counts too:
    // buffered bytes may reach the disk only here, and a full disk then shows up only now.
    return std::fclose(file) == 0 && ok;
}

// Only libpng calls after the setjmp, so that nothing it could clobber lives
// in this frame.
bool encodePng(std::FILE* file, uint32_t width, uint32_t height, png_bytep* rows)
{
    // With null handlers libpng uses its default error handling, which prints the message and
    // jumps to the setjmp point below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // `info` stays null when `png` is null, so the one test that follows covers both failures.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // The first pass returns 0 and goes on; an error in one of the calls below comes back here
    // with a nonzero value. It must therefore stand ahead of them, and the cleanup has to free
    // both structures.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // Eight bits and RGBA mean 4 bytes per pixel, the same row stride writePng uses for its
    // pointers; changing one without the other would make libpng read the wrong bytes.
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Reads `height` row pointers, each to `width` * 4 bytes.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The vectors live here and not in encodePng, because a longjmp does not run the destructors of
// the frame it leaves. They are also built before the file is opened, so running out of memory
// neither leaks the handle nor empties an existing file.
bool writePng(const char* path, const Heron::Bitmap& bitmap)
{
    std::vector<uint8_t> rgba = rgbaRows(bitmap);
    std::vector<png_bytep> rows(bitmap.height);
    // The pointers lead into `rgba`, which must not be resized until encoding is over. At a width
    // of 100, row 2 starts at byte 800.
    for (uint32_t y = 0; y < bitmap.height; ++y)
        rows[y] = rgba.data() + size_t(y) * bitmap.width * 4;
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool ok = encodePng(file, bitmap.width, bitmap.height, rows.data());
    return std::fclose(file) == 0 && ok;
}

// Reads the file separately from the decoding, just for what --info prints. An open failure is
// thrown as the engine's exception with the path in it, so main reports it like a failed lookup.
Heron::PictureInfo inspect(const std::string& path)
{
    Heron::FileStream file;
    // The "%s" keeps a percent sign in the path from being read as a format; snprintf also bounds
    // the copy to the name field and ends it with a zero.
    std::snprintf(file.name, sizeof file.name, "%s", path.c_str());
    file.mode = Heron::FileStream::ModeRead | Heron::FileStream::ModeBinary;
    if (!file.open())
        throw Heron::Exception(Heron::Exception::Category::FileManager, Heron::Exception::Code::FileNotOpened,
                               path.c_str());
    const std::string extension = Heron::Platform::splitPath(path).extension;
    if (Heron::Platform::sameNameIgnoringCase(extension, ".bmp"))
        return Heron::BMP::inspect(file);
    if (Heron::Platform::sameNameIgnoringCase(extension, ".pcx"))
        return Heron::PCX::inspect(file);
    // Everything that is neither .bmp nor .pcx lands here, so the path has to come from the
    // picture lookup, which limits the extensions.
    return Heron::TGA::inspect(file);
}

// Returns the exit code so that main can report and leave in one statement.
int wrongUse(const std::string& what)
{
    std::fprintf(stderr, "heron-picture: %s\n\n%s", what.c_str(), usage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool info = false;
    std::vector<const char*> operands;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        // A lone "-" is an operand, not an option.
        if (!std::strcmp(argv[i], "--info"))
            info = true;
        else if (argv[i][0] == '-' && argv[i][1] != '\0' && std::strcmp(argv[i], "--") != 0)
            return wrongUse(std::string("unknown option ") + argv[i]);
        else if (std::strcmp(argv[i], "--") != 0)
            operands.push_back(argv[i]);
    }
    if (operands.empty())
        return wrongUse("the picture NAME is missing");
    if (operands.size() > 2)
        return wrongUse(std::string("only NAME and OUT, not also ") + operands[2]);
    if (!info && operands.size() != 2)
        return wrongUse("the output file OUT is missing (or ask for --info)");
    const char* name = operands[0];
    const char* out = operands.size() == 2 ? operands[1] : nullptr;
    // The ending is settled before anything is loaded, so a wrong OUT exits with 2 and leaves the
    // disk untouched.
    const bool pam = out && endsWith(out, ".pam");
    if (out && !pam && !endsWith(out, ".png"))
        return wrongUse(std::string("OUT must end in .png or .pam: ") + out);

    try {
        Heron::initTables();
        Heron::FileManager files;
        Heron::Bitmap picture;
        if (info) {
            // Loading precedes the printing, so a picture that fails to decode leaves stdout
            // empty. The size and "decodes to" come from the decoded bitmap, the format and bit
            // depth from the inspected file.
            const std::string path = files.locatePicture(name);
            const Heron::PictureInfo about = inspect(path);
            files.loadPicture(name, picture);
            std::printf("file: %s\nformat: %s (%s)\nsize: %u x %u\nbit depth: %u\n"
                        "decodes to: %s (0x%02X)\n",
                        path.c_str(), about.format.c_str(), about.variant.c_str(), picture.width, picture.height,
                        about.bitDepth, formatName(picture.format.code), static_cast<unsigned>(picture.format.code));
        } else {
            files.loadPicture(name, picture);
        }
        if (!out)
            return 0;
        // Nothing to write: an empty PNG is not a picture, and an empty PAM
        // would hide the fault.
        if (picture.width == 0 || picture.height == 0) {
            std::fprintf(stderr, "heron-picture: %s has no pixels (%u x %u): nothing to write\n",
                         files.locatePicture(name).c_str(), picture.width, picture.height);
            return 1;
        }
        // Must come after the --info output, which shows the format before conversion, and before
        // either writer, since both read the pixels as ARGB8888.
        picture.convert(Heron::ARGB8888);
        // False stands for a failed open, write, encode or close alike; the message names just the
        // output file.
        const bool written = pam ? writePam(out, picture) : writePng(out, picture);
        if (!written) {
            std::fprintf(stderr, "heron-picture: cannot write %s\n", out);
            return 1;
        }
    } catch (const Heron::Exception& failure) {
        // The extensions are those the picture lookup accepts; they end up in the message when the
        // engine only says "File not supported".
        std::fprintf(stderr, "%s\n", ToolText::describe(failure, name, {".BMP", ".PCX", ".TGA"}).c_str());
        return 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", ToolText::describe(failure).c_str());
        return 1;
    }
    return 0;
}
