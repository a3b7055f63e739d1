// Runs heron-curve and heron-scene on files written here and checks what
// they print and how they exit.
#include "scene_file_builder.h"
#include "shell_command.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <utility>

using namespace SceneFiles;

namespace {

// Runs the two built command-line tools as child processes and compares their printed text and
// exit codes with literal expectations. The fixture gives each test a fresh folder under /tmp; a
// test writes its inputs there and passes their paths, without extension, to run(), which goes
// through the shell and returns a ToolRun. Exit code 0 stands for success, 1 for a file that could
// not be loaded and 2 for a wrong command line. Scene inputs are assembled record by record with
// SceneFile.
struct ToolRun {
    int status;
    std::string output; // standard output and error together
};

// The arguments reach the shell as they stand, so spaces separate words and nothing is quoted; the
// fixture's folder name needs no quoting. Status -1 means that no exit code was obtained: the pipe
// could not be opened or the command did not exit normally.
ToolRun run(const std::string& tool, const std::string& arguments)
{
    // Bounded: a tool that waits on its input is killed, not waited for.
    const std::string command = "timeout -s KILL 60 " + std::string(HERON_BINARY_DIR) + "/tools/" + tool + "/heron-" +
        tool + " " + arguments + " 2>&1";
    ToolRun result {-1, ""};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got;
    // The output is read to its end before pclose, so a tool that prints more than the pipe holds
    // is not blocked. Appending by length keeps zero bytes.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class SceneTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/heron-scene-tools-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void write(const std::string& file, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(folder + "/" + file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void write(const std::string& file, const std::string& text)
    {
        write(file, std::vector<uint8_t>(text.begin(), text.end()));
    }

    std::string folder;
};

} // namespace

TEST_F(SceneTools, HelpAnswersOnBothTools)
{
    for (const char* tool : {"curve", "scene"}) {
        const ToolRun r = run(tool, "--help");
        EXPECT_EQ(r.status, 0) << tool;
        // rfind with position 0 can match only at the start, so the usage text must come first.
        EXPECT_EQ(r.output.rfind(std::string("usage: heron-") + tool, 0), 0u) << r.output;
    }
}

TEST_F(SceneTools, CurvePrintsValuesAndInfo)
{
    // The file ends in upper-case .TCV and is asked for as plain fx, so the lookup has to add the
    // extension and ignore its case.
    write("fx.TCV", "dim 2\ninterp linear\nwrapping clamp\n0 0 100\n1000 10 200\n");
    // -7 must be read as a time, not as an option. Time 250 is a quarter of the way from 0 to
    // 1000, giving 0 + 0.25 * 10 = 2.5 and 100 + 0.25 * 100 = 125; -7 and 5000 lie outside the
    // keys and clamp to the first and the last.
    const ToolRun r = run("curve", folder + "/fx --info 0 250 -7 5000");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output,
              "dimension: 2\n"
              "interpolation: linear\n"
              "end mode: clamp\n"
              "keys: 2\n"
              "first time: 0\n"
              "last time: 1000\n"
              "0 0 100\n"
              "250 2.5 125\n"
              "-7 0 100\n"
              "5000 10 200\n");
}

TEST_F(SceneTools, CurveWithoutTimesPrintsItsSummary)
{
    write("fx.tcv", "dim 1\ninterp step\nwrapping loop\n5 1\n40 2\n90 3\n");
    const std::string summary = "dimension: 1\n"
                                "interpolation: step\n"
                                "end mode: wrap\n"
                                "keys: 3\n"
                                "first time: 5\n"
                                "last time: 90\n";
    const ToolRun bare = run("curve", folder + "/fx");
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.output, summary);
    EXPECT_EQ(run("curve", "--info " + folder + "/fx").output, summary);
}

TEST_F(SceneTools, CurveNamesATimeOutOfRange)
{
    write("fx.tcv", "dim 1\n0 1\n");
    // One above and one below the 32-bit range, then a number too long even for 64 bits: an
    // overflow while parsing must not pass for a valid time.
    for (const char* time : {"2147483648", "-2147483649", "99999999999999999999999"}) {
        const ToolRun r = run("curve", folder + "/fx " + time);
        EXPECT_EQ(r.status, 2) << time;
        EXPECT_EQ(r.output.rfind(std::string("heron-curve: the time ") + time +
                                     " is out of range (-2147483648 to 2147483647 ms)\n",
                                 0),
                  0u)
            << r.output;
    }
    const ToolRun edge = run("curve", folder + "/fx 2147483647 -2147483648");
    EXPECT_EQ(edge.status, 0) << edge.output;
}

TEST_F(SceneTools, AFileOfAnotherKindIsNamedWithTheExtensionLookedFor)
{
    write("fx.txt", "dim 1\n0 1\n");
    write("world.obj", "o world\n");
    const ToolRun curve = run("curve", folder + "/fx 0");
    EXPECT_EQ(curve.status, 1);
    // A file of the right name exists, so the message names it and the extension wanted, unlike
    // the "not found" text for a name with no file at all.
    EXPECT_EQ(curve.output, "heron-curve: FileManager: File not supported: " + folder + "/fx.txt (looked for .TCV)\n");
    const ToolRun scene = run("scene", folder + "/world");
    EXPECT_EQ(scene.status, 1);
    EXPECT_EQ(scene.output,
              "heron-scene: FileManager: File not supported: " + folder + "/world.obj (looked for .TSC)\n");
}

// 400,000 keys (5 MB of text) under a 40 MB address-space limit: the tool
// says it ran out of memory and exits with 1 instead of aborting; without the
// limit the same file loads.
TEST_F(SceneTools, CurveRunningOutOfMemoryIsToldAndEndsWithOne)
{
#ifdef HERON_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
#else
    std::string text = "dim 3\n";
    for (int key = 0; key < 400000; ++key)
        text += std::to_string(key * 10) + " 1 2 3\n";
    write("long.tcv", text);
    const test_support::ShellRun r = test_support::runUnderAddressLimit(
        40000, std::string(HERON_BINARY_DIR) + "/tools/curve/heron-curve " + folder + "/long 5");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("heron-curve: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Not enough memory\n"), std::string::npos) << r.output;
    // Time 5 lies between the keys at 0 and 10, which hold the same values, so step and linear
    // interpolation both give 1 2 3. This shows that the file is valid and that the limit caused
    // the failure.
    EXPECT_EQ(run("curve", folder + "/long 5").output, "5 1 2 3\n");
#endif
}

TEST_F(SceneTools, FailuresExitOneWithTheEngineMessage)
{
    // The header promises two values a key, but this key has only one after its time.
    write("broken.tcv", "dim 2\n0 1\n");
    write("bad.tsc", "HERON Scene v9.99");
    // FIFOs are refused at once, not waited on.
    ASSERT_EQ(mkfifo((folder + "/pipe.tcv").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder + "/pipe.tsc").c_str(), 0600), 0);
    struct Case {
        const char* tool;
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"curve", folder + "/missing 0", "heron-curve: FileManager: File: " + folder + "/missing.* not found\n"},
        {"curve", folder + "/broken 0", "heron-curve: TCV: Bad file data format: " + folder + "/broken.tcv\n"},
        {"scene", folder + "/bad", "heron-scene: TSC: Bad file data format: " + folder + "/bad.tsc\n"},
        {"scene", folder + "/none", "heron-scene: FileManager: File: " + folder + "/none.* not found\n"},
        {"curve", folder + "/pipe 0",
         "heron-curve: FileManager: File: " + folder + "/pipe.tcv could not be opened: " + folder +
             "/pipe.tcv: a FIFO, not a regular file\n"},
        {"scene", folder + "/pipe",
         "heron-scene: FileManager: File: " + folder + "/pipe.tsc could not be opened: " + folder +
             "/pipe.tsc: a FIFO, not a regular file\n"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.tool, c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments;
        // The whole output is compared, so no usage text may follow a load failure.
        EXPECT_EQ(r.output, c.message);
    }
}

TEST_F(SceneTools, WrongUsageExitsTwo)
{
    // bad.tsc is not written in this test: exit code 2 instead of 1 shows that the unknown option
    // is reported rather than the missing file. In 12x the trailing letter makes the time invalid.
    const std::pair<const char*, std::string> cases[] = {
        {"curve", ""},        {"curve", "--bogus"}, {"curve", "name 12x"},
        {"scene", ""},        {"scene", "--info"},  {"scene", folder + "/bad --bogus"},
        {"scene", "one two"},
    };
    for (const auto& [tool, arguments] : cases) {
        const ToolRun r = run(tool, arguments);
        EXPECT_EQ(r.status, 2) << tool << " " << arguments;
        EXPECT_NE(r.output.find(std::string("usage: heron-") + tool), std::string::npos) << r.output;
    }
}

TEST_F(SceneTools, ScenePrintsTheTreeAndMaterials)
{
    // A 1 x 1 true-colour TGA picture.
    write("stone.tga", std::vector<uint8_t> {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0x20, 9, 9, 9});
    SceneFile file(30, "world");
    MaterialRecord m;
    // This entry is printed as map 3 with amount 1. The picture is named without folder or
    // extension and is found beside the scene as stone.tga.
    m.maps = {{1, 3, "stone"}};
    file.materials({m});
    file.mesh(triangle("ground", 1));
    // Depth 2 right after a record of depth 1 makes the rock a child of the ground. The last
    // argument places it at x = 5 .. 6.
    MeshRecord rock = triangle("rock", 2, 5);
    rock.animated = true;
    rock.lastFrame = 1;
    // The number of frames equals lastFrame minus firstFrame, here 1 - 0 = 1.
    rock.frames = {moved(0, 0, 0)};
    file.mesh(rock);
    CameraRecord camera;
    camera.frames = {moved(0, 0, 0)};
    camera.lens = {{0, 0, 1}};
    file.camera(camera);
    write("world.tsc", file.bytes.data);

    const ToolRun r = run("scene", folder + "/world");
    EXPECT_EQ(r.status, 0) << r.output;
    // Each level is indented by two more spaces. The ground's box includes its child, so it
    // reaches x = 6. Its sphere is centred on that box at (3, 0.5, 0) and encloses the rock's
    // sphere: the centres are 2.5 apart and the rock's radius is 0.707107, together 3.20711.
    const std::string expected = "scene \"world\" depth=0 frame-rate=30 materials=1 bounds=[0 0 0 .. 6 1 0] sphere=(3 "
                                 "0.5 0 r 3.20711) shape=box\n"
                                 "  mesh \"ground\" depth=1 vertices=3 faces=1 material=0 bounds=[0 0 0 .. 6 1 0] "
                                 "sphere=(3 0.5 0 r 3.20711) shape=box\n"
                                 "    animated-mesh \"rock\" depth=2 vertices=3 faces=1 frames=1 (0..1) material=0 "
                                 "bounds=[5 0 0 .. 6 1 0] sphere=(5.5 0.5 0 r 0.707107) shape=box\n"
                                 "    camera \"camera\" depth=2 frames=1 (0..1) bounds=none\n"
                                 "materials: 1\n"
                                 "  material 0 color=(1 0.5 0.25) sphere-mapping=0\n"
                                 "    map 3 amount=1 picture=\"" +
        folder + "/stone.tga\" 1x1 format=0x41\n";
    EXPECT_EQ(r.output, expected);
}

TEST_F(SceneTools, SceneInfoSummarisesTheFile)
{
    SceneFile file(25, "summary");
    MaterialRecord m;
    file.materials({m, m});
    file.mesh(triangle("ground", 1));
    MeshRecord rock = triangle("rock", 2, 5);
    rock.animated = true;
    rock.firstFrame = 3;
    rock.lastFrame = 5;
    // Two frames for the range 3 .. 5. The bounds expected below equal those of the tree test, so
    // the second frame does not widen them.
    rock.frames = {moved(0, 0, 0), moved(1, 0, 0)};
    file.mesh(rock);
    CameraRecord camera;
    camera.lastFrame = 2;
    camera.frames = {moved(0, 0, 0), moved(0, 0, 0)};
    camera.lens = {{0, 0, 1}, {0, 0, 1}};
    file.camera(camera);
    write("summary.tsc", file.bytes.data);

    const ToolRun r = run("scene", "--info " + folder + "/summary");
    EXPECT_EQ(r.status, 0) << r.output;
    // The animated rock is counted apart from the plain mesh, but vertices and faces add up over
    // both: 3 + 3 and 1 + 1. The range 0..5 spans the camera's 0 .. 2 and the rock's 3 .. 5.
    EXPECT_EQ(r.output,
              "name: summary\n"
              "frame rate: 25\n"
              "meshes: 1\n"
              "animated meshes: 1\n"
              "cameras: 1\n"
              "levels: 2\n"
              "vertices: 6\n"
              "faces: 2\n"
              "frames: 0..5\n"
              "materials: 2\n"
              "texture maps: 0\n"
              "bounds: [0 0 0 .. 6 1 0] sphere=(3 0.5 0 r 3.20711) shape=box\n");
}
