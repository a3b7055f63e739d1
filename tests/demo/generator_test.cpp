// The generated demo as the intro will meet it: the same bytes on every run
// (and the checksums below, so that any change to the content shows), every
// picture found and decoded by the engine, the decoder variants spread over
// the files, the scene with all its textures, and the picture-run curve.
#include "content/demo.h"
#include "content/song.h"

#include "assets/file_manager.h"
#include "pixels/bitmap.h"
#include "scene/curve.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

using namespace Demo;

namespace {

// Builds the demo once for all tests, writes it to a folder under /tmp and checks it from two
// sides: the bytes in memory, for repeatability, checksums and picture headers, and what the
// engine's loaders make of the files on disk. The fixture fills the shared file list and folder
// path before the first test and removes them after the last, so the tests only read them. Loads
// go through path() with base names, which leaves finding the actual file to the engine. The curve
// test also joins the picture keys with the row times of the song.
uint64_t fnv1a(const Bytes& b)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t c : b)
        h = (h ^ c) * 0x100000001B3ull;
    return h;
}

// These names carry no extension on purpose, since the engine has to find each file without it.
const char* const introPictures[] = {"kolibri", "pampa", "fast",  "cred1", "cred2",  "cred3",
                                     "cred4",   "bata1", "bata2", "gay",   "elite",  "globo",
                                     "globo2",  "tio1",  "tio2",  "tio3",  "titulo", "logo"};
const char* const credits[] = {"pampa", "fast", "cred1", "cred2", "cred3", "cred4"};

// Cuts at the last dot only: "a.b.tga" gives "a.b". Without a dot rfind returns npos, and substr
// then keeps the whole name.
std::string baseName(const std::string& file) { return file.substr(0, file.rfind('.')); }

class DemoGenerator : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        files = new std::vector<DemoFile>(buildDemo());
        // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
        // pointer to a literal. A folder per process keeps parallel runs apart.
        char pattern[] = "/tmp/heron-demo-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = new std::string(pattern);
        writeDemo(*folder, *files);
    }
    static void TearDownTestSuite()
    {
        // The folder goes first, while the string with its path still exists.
        std::filesystem::remove_all(*folder);
        delete folder;
        delete files;
    }
    static const DemoFile& file(const std::string& name)
    {
        for (const DemoFile& f : *files)
            if (f.name == name)
                return f;
        throw std::runtime_error("no file " + name);
    }
    static const DemoFile& picture(const std::string& base)
    {
        for (const DemoFile& f : *files)
            if (baseName(f.name) == base)
                return f;
        throw std::runtime_error("no picture " + base);
    }
    std::string path(const std::string& base) const { return *folder + "/" + base; }

    // GoogleTest makes a new fixture object for each test, so only static members let one build of
    // the demo serve them all.
    static std::vector<DemoFile>* files;
    static std::string* folder;
};
std::vector<DemoFile>* DemoGenerator::files = nullptr;
std::string* DemoGenerator::folder = nullptr;

} // namespace

TEST_F(DemoGenerator, WritesTheSameBytesOnEveryRun)
{
    // A second build in the same process also shows state left over from the first, such as a
    // random generator that is not seeded afresh.
    std::vector<DemoFile> again = buildDemo();
    // This has to stop the test, because the loop uses the same index for both lists.
    ASSERT_EQ(again.size(), files->size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].name, (*files)[i].name);
        // Comparing inside EXPECT_TRUE makes a failure name the file without printing the bytes.
        EXPECT_TRUE(again[i].bytes == (*files)[i].bytes) << again[i].name;
    }
}

TEST_F(DemoGenerator, FilesMatchTheirRecordedChecksums)
{
    // FNV-1a 64 of each file. A deliberate change to the content updates
    // this list; an accidental one fails here.
    const std::map<std::string, uint64_t> expected = {
#include "checksums.inc"
    };
    // Collected before any check, in the format of the included list, so a failure prints a
    // complete replacement for it.
    std::string actual;
    for (const DemoFile& f : *files) {
        // The fixed text takes 37 characters and the terminator one, which leaves room for names
        // of up to 58; snprintf cuts off what is longer.
        char line[96];
        std::snprintf(line, sizeof line, "        {\"%s\", 0x%016llxull},\n", f.name.c_str(),
                      static_cast<unsigned long long>(fnv1a(f.bytes)));
        actual += line;
    }
    // With equal counts and distinct names, finding every file below also proves that no recorded
    // name is left without a file.
    ASSERT_EQ(expected.size(), files->size()) << "the current list:\n" << actual;
    for (const DemoFile& f : *files) {
        auto it = expected.find(f.name);
        ASSERT_NE(it, expected.end()) << f.name << "; the current list:\n" << actual;
        EXPECT_EQ(it->second, fnv1a(f.bytes)) << f.name << "; the current list:\n" << actual;
    }
}

TEST_F(DemoGenerator, EveryPictureIsFoundByItsBaseNameAndDecodes)
{
    std::set<std::string> bases;
    // insert reports false for a name already in the set. Two files that differ only in extension
    // would leave it open which of them a base name means.
    for (const DemoFile& f : *files)
        EXPECT_TRUE(bases.insert(baseName(f.name)).second) << "two files named " << baseName(f.name);
    Heron::FileManager assets;
    int otherSizes = 0;
    for (const char* name : introPictures) {
        Heron::Bitmap b;
        assets.loadPicture(path(name).c_str(), b);
        b.convert(Heron::ARGB8888);
        // Multiplying crosswise tests the ratio without rounding: 320 x 200 gives 1600 on both
        // sides.
        EXPECT_EQ(b.width * 5, b.height * 8) << name << " is not 8:5";
        if (b.width != 320)
            ++otherSizes;
    }
    EXPECT_GE(otherSizes, 2) << "the scaled blits need pictures of other sizes";
}

TEST_F(DemoGenerator, CreditsAreMostlyBlackWithBrightLettering)
{
    Heron::FileManager assets;
    for (const char* name : credits) {
        Heron::Bitmap b;
        assets.loadPicture(path(name).c_str(), b);
        b.convert(Heron::ARGB8888);
        size_t black = 0, bright = 0, n = size_t(b.width) * b.height;
        for (size_t i = 0; i < n; ++i) {
            // After the conversion a pixel takes four bytes, of which the first three are the
            // colours. Only their sum is used, so their order does not matter.
            const uint8_t* p = b.pixels + 4 * i;
            int sum = p[0] + p[1] + p[2];
            // The sum goes up to 765: below 30 a channel averages under 10, above 360 over 120.
            // Pixels in between count as neither.
            if (sum < 30)
                ++black;
            if (sum > 360)
                ++bright;
        }
        // For 320 x 200 the bounds are 38400 black and 640 bright pixels. Multiplying before
        // dividing keeps the integer result exact.
        EXPECT_GT(black, n * 6 / 10) << name;
        EXPECT_GT(bright, n / 100) << name;
    }
}

TEST_F(DemoGenerator, PicturesSpreadOverEveryDecoderVariant)
{
    // The variant of each picture file, from its header.
    std::set<std::string> seen;
    // Orientation is gathered apart from type and depth, so it need not occur in every combination
    // with them.
    std::set<int> orientations;
    for (const DemoFile& f : *files) {
        const Bytes& b = f.bytes;
        std::string ext = f.name.substr(f.name.rfind('.') + 1);
        if (ext == "tga") {
            // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3, so the type alone tells
            // packed files from plain ones.
            seen.insert("tga type " + std::to_string(b[2]) + " depth " + std::to_string(b[16]));
            // The mask keeps the two bits that say at which corner the image starts. They can be
            // 0x00, 0x10, 0x20 or 0x30, hence the four expected below.
            orientations.insert(b[17] & 0x30);
        } else if (ext == "pcx") {
            seen.insert("pcx bits " + std::to_string(b[3]) + " planes " + std::to_string(b[65]));
        } else if (ext == "bmp") {
            // Both header fields are wider than a byte and stored lowest byte first, so one byte
            // is enough for values as small as these.
            seen.insert("bmp bits " + std::to_string(b[28]) + " compression " + std::to_string(b[30]));
        }
    }
    const char* const wanted[] = {
        "tga type 1 depth 8",       "tga type 9 depth 8",       "tga type 3 depth 8",       "tga type 11 depth 8",
        "tga type 2 depth 16",      "tga type 10 depth 16",     "tga type 2 depth 24",      "tga type 10 depth 24",
        "tga type 2 depth 32",      "tga type 10 depth 32",     "pcx bits 8 planes 1",      "pcx bits 8 planes 3",
        "pcx bits 1 planes 4",      "bmp bits 1 compression 0", "bmp bits 4 compression 0", "bmp bits 4 compression 2",
        "bmp bits 8 compression 0", "bmp bits 8 compression 1", "bmp bits 24 compression 0"};
    // Only presence is checked, so a variant outside the list does no harm.
    for (const char* w : wanted)
        EXPECT_TRUE(seen.count(w)) << w;
    EXPECT_EQ(orientations.size(), 4u) << "every storage orientation of TGA";
}

TEST_F(DemoGenerator, SceneLoadsWithTexturesForEveryRasterPath)
{
    Heron::FileManager assets;
    Heron::Scene scene;
    assets.loadScene(path("escenita").c_str(), scene);
    // The frame rate divides the frame counts below, so zero must end the test here.
    ASSERT_GT(scene.frameRate, 0);

    uint32_t faces = 0;
    int deepest = 0, animated = 0;
    bool cameraLongEnough = false;
    // A lambda can not simply call itself, so a local struct holds the recursive walk, and the
    // totals travel by reference.
    struct Walk {
        static void run(Heron::SceneNode* n, int depth, uint32_t& faces, int& deepest, int& animated, bool& camera,
                        int rate)
        {
            // Siblings are taken by the loop and children by recursion, with top-level nodes at
            // depth 1. A missing child list is null and ends its loop at once.
            for (; n; n = n->next) {
                deepest = std::max(deepest, depth);
                // static_cast checks nothing at run time, so the kind has to be tested before the
                // node is used as a mesh.
                if (n->kind == Heron::SceneNode::KindMesh || n->kind == Heron::SceneNode::KindAnimatedMesh)
                    faces += uint32_t(static_cast<Heron::Mesh*>(n)->faces.size());
                if (n->kind == Heron::SceneNode::KindAnimatedMesh) {
                    auto* a = static_cast<Heron::AnimatedMesh*>(n);
                    ++animated;
                    // Frames become milliseconds, multiplied first to keep precision: at 100
                    // frames a second, 2770 frames make exactly 27700.
                    EXPECT_GE((a->lastFrame - a->firstFrame) * 1000 / rate, 27700) << n->name;
                }
                if (n->kind == Heron::SceneNode::KindCamera) {
                    auto* c = static_cast<Heron::Camera*>(n);
                    camera = (c->lastFrame - c->firstFrame) * 1000 / rate >= 27700;
                }
                run(n->firstChild, depth + 1, faces, deepest, animated, camera, rate);
            }
        }
    };
    Walk::run(scene.firstChild, 1, faces, deepest, animated, cameraLongEnough, scene.frameRate);
    EXPECT_GE(faces, 300u);
    EXPECT_LE(faces, 5000u);
    EXPECT_GE(deepest, 3);
    EXPECT_GE(animated, 3);
    EXPECT_TRUE(cameraLongEnough) << "the camera flies for the whole of the 3D phases";

    // One material can add several names, for instance two-sided along with a texture, so the set
    // shows which paths the scene reaches and not how many materials use them.
    std::set<std::string> paths;
    for (int i = 0; i < scene.materialCount; ++i) {
        const Heron::Material& m = scene.materials[i];
        if (m.wireframe)
            paths.insert("wireframe");
        if (m.twoSided)
            paths.insert("two-sided");
        bool anyMap = false;
        // The names given below depend on the slot: 3 counts as a texture, 8 as a keyed one and 11
        // as a sphere map.
        for (int slot : {3, 8, 11}) {
            const Heron::TextureMap& map = m.maps[slot];
            if (!map.used())
                continue;
            anyMap = true;
            const Heron::Texture& t = map.texture;
            // Subtracting one flips the lowest set bit and all bits below it, so a power of two
            // shares none with its predecessor: 256 & 255 is 0, but 320 & 319 is 256.
            ASSERT_EQ(t.width & (t.width - 1), 0u) << "texture width not a power of two";
            ASSERT_EQ(t.height & (t.height - 1), 0u) << "texture height not a power of two";
            std::string kind = t.format.isIndexed() ? "indexed" : "direct";
            // Both sides must be 256 for the first name; 256 x 128 counts as other.
            std::string size = (t.width == 256 && t.height == 256) ? "256" : "other";
            // Sphere maps must be 256 x 256, so their name carries the mapping mode in place of
            // the size.
            if (slot == 11) {
                EXPECT_EQ(t.width, 256u);
                EXPECT_EQ(t.height, 256u);
                paths.insert(std::string("sphere ") + (m.sphereMapping == 1 ? "flat " : "smooth ") + kind);
            } else {
                paths.insert(std::string(slot == 8 ? "keyed " : "texture ") + size + " " + kind);
            }
        }
        if (!anyMap && !m.wireframe)
            paths.insert("solid");
    }
    const char* const wanted[] = {"wireframe",
                                  "two-sided",
                                  "solid",
                                  "texture 256 direct",
                                  "texture 256 indexed",
                                  "texture other direct",
                                  "texture other indexed",
                                  "keyed 256 direct",
                                  "keyed 256 indexed",
                                  "keyed other direct",
                                  "keyed other indexed",
                                  "sphere flat indexed",
                                  "sphere smooth direct"};
    for (const char* w : wanted)
        EXPECT_TRUE(paths.count(w)) << w;
}

TEST_F(DemoGenerator, PictureRunCurveShowsEveryKeyOnARowOfTheDrive)
{
    Heron::FileManager assets;
    Heron::Curve curve;
    assets.loadCurves(path("efectos").c_str(), curve);
    Song song = composeSong();
    std::set<int> rowTimes;
    // The end row is left out. Row times are rounded to whole milliseconds because the curve is
    // sampled at whole milliseconds below.
    for (size_t r = song.driveRow; r < size_t(song.endRow); ++r)
        rowTimes.insert(int(std::lround(song.rowTimesMs[r])));

    // Maps each curve value to its picture; a null picture marks a value that shows none.
    std::map<int, const char*> pictures;
    for (const PictureKey& k : pictureKeys())
        pictures[k.value] = k.picture;
    std::set<int> shown;
    bool blank = false;
    int previous = -1, changes = 0;
    // Sampling every millisecond, 25457 in all, finds the exact time of each change and misses no
    // short picture.
    for (int t = 28342; t < 53799; ++t) {
        int k = int(curve.value(t, 0));
        auto it = pictures.find(k);
        // A value between two keys, as a curve that blends them would give, is not in the map and
        // fails here, before the iterator is used.
        ASSERT_NE(it, pictures.end()) << "value " << k << " at " << t;
        if (it->second) {
            shown.insert(k);
        } else {
            blank = true;
        }
        // The initial -1 means that nothing has been sampled yet, so the first picture does not
        // count as a change.
        if (k != previous && previous >= 0) {
            ++changes;
            EXPECT_TRUE(rowTimes.count(t)) << "a picture changes off the rows at " << t;
        }
        previous = k;
    }
    // Keys without a picture are passed over here; the blank flag covers them together.
    for (const PictureKey& k : pictureKeys()) {
        if (k.picture) {
            EXPECT_TRUE(shown.count(k.value)) << k.picture << " never shown";
        }
    }
    EXPECT_TRUE(blank);
    EXPECT_GE(changes, 30);
    // 53798 is the last millisecond the loop samples.
    EXPECT_EQ(int(curve.value(53798, 0)), 60) << "the title closes the picture run";
}
