// The rasterizer beside a software OpenGL: four workloads on a 320 x 200
// frame, drawn through our render driver and through OSMesa (Mesa's
// llvmpipe, one rasterizer thread, LP_NUM_THREADS=1), in the same run and
// pinned to one core. Every frame clears colour and depth. The GL side gets
// the same object-space geometry and a projection built from our own
// combined matrix (with the half-pixel shift between our sample points and
// GL's pixel centres), nearest filtering and GL_REPLACE, so both cover
// nearly the same pixels; the coverage of one frame of each side is printed.
//
// After the runs: ours, theirs, the ratio and its target per workload, a
// line "raster-peer WORKLOAD ratio R target T met" (or "missed") each, and
// for information the best llvmpipe time with several threads (measured in
// child processes of this program, which is the only way to give llvmpipe
// another thread count).
#include "draw_setup.h"
#include "fastest_times.h"
#include "math/math3d.h"
#include "pin_core.h"
#include "pixels/bitmap.h"
#include "pixels/tables.h"
#include "raster/raster_form.h"
#include "raster/render_driver.h"
#include "raster/render_state.h"

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern char** environ;

using namespace Heron;

namespace {

constexpr int Width = 320, Height = 200;
constexpr int TextureSize = 256;

enum Workload : int { SmallTextured, FullscreenTextured, SmallSolid, AaLines, WorkloadCount };
const char* const workloadNames[WorkloadCount] = {"small-textured", "fullscreen-textured", "small-solid", "aa-lines"};
const double targets[WorkloadCount] = {0.30, 0.30, 0.30, 0.10};

// One workload's geometry in object (= eye) space: triangles or line pairs.
struct Geometry {
    bool lines = false;
    bool textured = false;
    std::vector<RasterVertex> vertices;
};

RasterVertex makeVertex(float x, float y, float z, float u, float v)
{
    RasterVertex r {};
    r.x = x;
    r.y = y;
    r.z = z;
    r.u = u;
    r.v = v;
    return r;
}

// 500 triangles of about 75 pixels each, at eye distances 8 to 30, tilted
// in depth (perspective) and wholly inside the view.
Geometry smallTriangles(bool textured)
{
    Geometry g;
    g.textured = textured;
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 500; ++i) {
        const float d = 8.0f + 22.0f * unit(random);
        const float cx = (unit(random) - 0.5f) * 0.95f * d, cy = (unit(random) - 0.5f) * 0.68f * d;
        const float r = 0.035f * d; // about 10 pixels
        const float turn = 6.2831853f * unit(random);
        const float u0 = unit(random), v0 = unit(random);
        for (int k = 0; k < 3; ++k) {
            const float a = turn + 2.0943951f * float(k) + 0.4f * (unit(random) - 0.5f);
            const float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
            const float z = -d + 0.6f * r * (unit(random) - 0.5f);
            g.vertices.push_back(makeVertex(x, y, z, u0 + 0.12f * std::cos(a), v0 + 0.12f * std::sin(a)));
        }
    }
    return g;
}

// Two triangles of one slanted quad reaching past every edge of the view
// (depth 4 at the bottom, 7 at the top); the texture repeats four times.
Geometry fullscreenQuad()
{
    Geometry g;
    g.textured = true;
    const RasterVertex a = makeVertex(-9, -4, -4, 0, 4), b = makeVertex(9, -4, -4, 4, 4);
    const RasterVertex c = makeVertex(9, 6, -7, 4, 0), e = makeVertex(-9, 6, -7, 0, 0);
    g.vertices = {a, b, c, a, c, e};
    return g;
}

// 1000 lines between random points at eye distance 10; some cross the
// edges of the view.
Geometry randomLines()
{
    Geometry g;
    g.lines = true;
    std::mt19937 random(99);
    std::uniform_real_distribution<float> x(-6.5f, 6.5f), y(-4.6f, 4.6f);
    for (int i = 0; i < 2000; ++i)
        g.vertices.push_back(makeVertex(x(random), y(random), -10.0f, 0, 0));
    return g;
}

Geometry geometryOf(Workload w)
{
    switch (w) {
    case SmallTextured: return smallTriangles(true);
    case FullscreenTextured: return fullscreenQuad();
    case SmallSolid: return smallTriangles(false);
    case AaLines: return randomLines();
    default: return {};
    }
}

// A 256 x 256 texture without black texels, alpha 255.
std::vector<uint32_t> texturePixels()
{
    std::mt19937 random(7);
    std::vector<uint32_t> texels(size_t(TextureSize) * TextureSize);
    for (uint32_t& t : texels)
        t = 0xFF000000u | ((random() | 0x010101u) & 0xFFFFFFu);
    return texels;
}

constexpr float SolidR = 0.2f, SolidG = 0.6f, SolidB = 0.9f;
constexpr float LineR = 0.9f, LineG = 0.8f, LineB = 0.3f;

// --- Our side: the render driver on a bare 320 x 200 ARGB8888 frame.

struct Ours {
    Bitmap frame;
    Bitmap texture;
    RenderDriver d {};
    Geometry geometry[WorkloadCount];
    std::vector<RasterVertex> work;

    Ours()
    {
        initTables();
        frame.create(Width, Height, ARGB8888);
        DrawSetup::startDriver(d, frame);
        texture.create(TextureSize, TextureSize, ARGB8888);
        const std::vector<uint32_t> texels = texturePixels();
        std::memcpy(texture.pixels, texels.data(), texels.size() * 4);
        uint32_t id = 0;
        d.genTexture(&id);
        d.texImage(id, &texture);
        d.bindTexture(id);
        for (int w = 0; w < WorkloadCount; ++w)
            geometry[w] = geometryOf(Workload(w));
        orientTriangles();
    }

    ~Ours() { resetRenderState(); }

    // Our fillers draw only triangles that run one way round on the screen
    // (single-sided faces); GL draws both. Turn every triangle that way.
    void orientTriangles()
    {
        refreshDerivedMatrices();
        for (int w = 0; w < WorkloadCount; ++w) {
            Geometry& g = geometry[w];
            if (g.lines)
                continue;
            for (size_t i = 0; i + 2 < g.vertices.size(); i += 3) {
                if (screenArea(&g.vertices[i]) > 0)
                    std::swap(g.vertices[i + 1], g.vertices[i + 2]);
            }
        }
    }

    static double screenArea(const RasterVertex* t)
    {
        double sx[3], sy[3];
        for (int k = 0; k < 3; ++k) {
            float x = t[k].x, y = t[k].y, z = t[k].z, w = 1;
            renderState.combined.transformHomogeneous(x, y, z, w);
            sx[k] = x / z;
            sy[k] = -y / z;
        }
        return (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    }

    void draw(Workload w)
    {
        const Geometry& g = geometry[w];
        d.disable(CapTexture);
        d.disable(CapSolid);
        d.disable(CapWireframe);
        d.disable(CapDepth);
        d.disable(CapDepthPair);
        d.clear(ClearColorBuffer | ClearDepthBuffer);
        if (g.lines) {
            const Color c(LineR, LineG, LineB);
            d.color(&c);
            d.enable(CapWireframe);
        } else {
            d.enable(g.textured ? CapTexture : CapSolid);
            d.enable(CapDepth);
            d.enable(CapDepthPair);
            const Color c(SolidR, SolidG, SolidB);
            d.color(&c);
        }
        work = g.vertices; // the driver rewrites the records it is given
        d.begin(g.lines ? PrimLines : PrimTriangles);
        for (RasterVertex& v : work)
            d.vertex(&v);
        d.end();
    }

    const uint32_t* pixels() const { return reinterpret_cast<const uint32_t*>(frame.pixels); }

    // Our combined matrix, row by row.
    void combined(double m[4][4]) const
    {
        refreshDerivedMatrices();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = renderState.combined.at(r, c);
    }
};

// --- Their side: OSMesa into a BGRA buffer (little-endian ARGB, like ours),
// top row first.

struct Theirs {
    OSMesaContext context = nullptr;
    std::vector<uint32_t> buffer = std::vector<uint32_t>(size_t(Width) * Height);
    GLuint texture = 0;
    std::vector<float> positions[WorkloadCount], texCoords[WorkloadCount];
    bool lines[WorkloadCount] = {}, textured[WorkloadCount] = {};

    Theirs(const Ours& ours)
    {
        context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
        if (context == nullptr || !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, Width, Height)) {
            std::fprintf(stderr, "raster_peer_bench: cannot create an OSMesa context\n");
            std::exit(1);
        }
        OSMesaPixelStore(OSMESA_Y_UP, 0);
        glViewport(0, 0, Width, Height);

        // GL clip coordinates from ours: x and y move from our sample points
        // (whole pixels, y down) to GL's pixel centres (half pixels, y up);
        // w is our divisor (clip z); depth is 1 - 2 / (clip z), linear on
        // the screen, -1 at our near cut z = 1.
        double c[4][4];
        ours.combined(c);
        const RenderState& s = renderState;
        const double hw = s.projWidth / 2, hh = s.projHeight / 2;
        const double halfX = Width / 2.0, halfY = Height / 2.0;
        double m[4][4];
        for (int k = 0; k < 4; ++k) {
            m[0][k] = (hw * c[0][k] + (s.centerX + 0.5 - halfX) * c[2][k]) / halfX;
            m[1][k] = (hh * c[1][k] + (halfY - 0.5 - s.centerY) * c[2][k]) / halfY;
            m[2][k] = c[2][k] - (k == 3 ? 2.0 : 0.0);
            m[3][k] = c[2][k];
        }
        double columnMajor[16];
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                columnMajor[k * 4 + r] = m[r][k];
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(columnMajor);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();

        const std::vector<uint32_t> texels = texturePixels();
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TextureSize, TextureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glShadeModel(GL_FLAT);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DITHER);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glDepthFunc(GL_LESS);
        glLineWidth(1.0f);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        // Our texel coordinate is u x (size - 1); GL's nearest texel is
        // floor(s x size).
        const float texelScale = float(TextureSize - 1) / float(TextureSize);
        for (int w = 0; w < WorkloadCount; ++w) {
            const Geometry& g = ours.geometry[w];
            lines[w] = g.lines;
            textured[w] = g.textured;
            for (const RasterVertex& v : g.vertices) {
                positions[w].insert(positions[w].end(), {v.x, v.y, v.z});
                texCoords[w].insert(texCoords[w].end(), {v.u * texelScale, v.v * texelScale});
            }
        }
        glEnableClientState(GL_VERTEX_ARRAY);
    }

    ~Theirs()
    {
        if (context != nullptr)
            OSMesaDestroyContext(context);
    }

    void draw(Workload w)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glVertexPointer(3, GL_FLOAT, 0, positions[w].data());
        if (lines[w]) {
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_TEXTURE_2D);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glEnable(GL_LINE_SMOOTH);
            glEnable(GL_BLEND);
            glColor3ub(GLubyte(LineR * 255), GLubyte(LineG * 255), GLubyte(LineB * 255));
            glDrawArrays(GL_LINES, 0, GLsizei(positions[w].size() / 3));
        } else {
            glDisable(GL_LINE_SMOOTH);
            glDisable(GL_BLEND);
            glEnable(GL_DEPTH_TEST);
            if (textured[w]) {
                glEnable(GL_TEXTURE_2D);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, 0, texCoords[w].data());
            } else {
                glDisable(GL_TEXTURE_2D);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                glColor3ub(GLubyte(SolidR * 255), GLubyte(SolidG * 255), GLubyte(SolidB * 255));
            }
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(positions[w].size() / 3));
        }
        glFinish();
    }

    const uint32_t* pixels() const { return buffer.data(); }
};

Ours* ours = nullptr;
Theirs* theirs = nullptr;

void runOurs(benchmark::State& state, Workload w, CpuForm form)
{
    Raster::setRasterForm(form);
    for (auto _ : state) {
        ours->draw(w);
        benchmark::ClobberMemory();
    }
}

void runTheirs(benchmark::State& state, Workload w)
{
    for (auto _ : state) {
        theirs->draw(w);
        benchmark::ClobberMemory();
    }
}

// One frame of each side: pixels drawn (not black), pixels drawn by one side
// only, and for the filled workloads how many pixels both drew alike.
void printCoverage()
{
    std::printf("coverage of one frame (pixels drawn):\n");
    for (int w = 0; w < WorkloadCount; ++w) {
        ours->draw(Workload(w));
        theirs->draw(Workload(w));
        const uint32_t *a = ours->pixels(), *b = theirs->pixels();
        int drawnA = 0, drawnB = 0, onlyOne = 0, same = 0;
        for (int i = 0; i < Width * Height; ++i) {
            const bool da = (a[i] & 0xFFFFFF) != 0, db = (b[i] & 0xFFFFFF) != 0;
            drawnA += da;
            drawnB += db;
            onlyOne += da != db;
            same += da && db && (a[i] & 0xFFFFFF) == (b[i] & 0xFFFFFF);
        }
        std::printf("  %-20s ours %6d  theirs %6d  (ours/theirs %.3f)  drawn by one side only %5d  alike %6d\n",
                    workloadNames[w], drawnA, drawnB, drawnB ? double(drawnA) / drawnB : 0.0, onlyOne, same);
    }
}

// Best seconds per frame of `w` over a few batches (for the child processes).
double timeFrames(Workload w)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int batch = 0; batch < 7; ++batch) {
        int frames = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        do {
            theirs->draw(w);
            ++frames;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < 0.1);
        best = std::min(best, elapsed / frames);
    }
    return best;
}

// Child mode: llvmpipe with the thread count of LP_NUM_THREADS, each
// workload's best frame time in microseconds, one line each.
int runThreadedChild()
{
    Ours o;
    ours = &o;
    Theirs t(o);
    theirs = &t;
    for (int w = 0; w < WorkloadCount; ++w)
        std::printf("%s %.3f\n", workloadNames[w], timeFrames(Workload(w)) * 1e6);
    return 0;
}

// Runs this program again with LP_NUM_THREADS=threads on every core and
// reads its figures; false when that fails.
bool threadedFigures(int threads, double figures[WorkloadCount])
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return false;
    self[length] = 0;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "LP_NUM_THREADS=", 15) != 0)
            environment.emplace_back(*e);
    environment.push_back("LP_NUM_THREADS=" + std::to_string(threads));
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char flag[] = "--llvmpipe-child";
    char* argv[] = {self, flag, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return false;
    }
    std::string text;
    char chunk[512];
    for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    int found = 0;
    for (int w = 0; w < WorkloadCount; ++w) {
        const std::string key = std::string(workloadNames[w]) + " ";
        const size_t at = text.find(key);
        if (at != std::string::npos) {
            figures[w] = std::atof(text.c_str() + at + key.size());
            ++found;
        }
    }
    return found == WorkloadCount;
}

class PeerReporter : public FastestTimesReporter {
public:
    void printSummary() const
    {
        std::printf("\n%-20s %12s %16s %7s %7s\n", "workload (320x200)", "ours (us)", "llvmpipe 1t (us)", "ratio",
                    "target");
        double ratios[WorkloadCount] = {};
        bool known[WorkloadCount] = {};
        for (int w = 0; w < WorkloadCount; ++w) {
            const auto a = times.find(std::string("Ours/") + workloadNames[w]);
            const auto b = times.find(std::string("Theirs/") + workloadNames[w]);
            if (a == times.end() || b == times.end())
                continue;
            known[w] = true;
            ratios[w] = a->second / b->second;
            std::printf("%-20s %12.1f %16.1f %7.3f %7.2f\n", workloadNames[w], a->second, b->second, ratios[w],
                        targets[w]);
        }
        std::printf("\nour forms (us): %s is the one measured above\n", cpuFormName(Raster::widestRasterForm()));
        for (int w = 0; w < WorkloadCount; ++w) {
            std::printf("  %-20s", workloadNames[w]);
            for (const char* form : {"OursPlain/", "OursSse2/", "Ours/"}) {
                const auto t = times.find(std::string(form) + workloadNames[w]);
                if (t != times.end())
                    std::printf("  %s %.1f", form, t->second);
            }
            std::printf("\n");
        }
        std::printf("\n");
        for (int w = 0; w < WorkloadCount; ++w)
            if (known[w])
                std::printf("raster-peer %s ratio %.3f target %.2f %s\n", workloadNames[w], ratios[w], targets[w],
                            ratios[w] <= targets[w] ? "met" : "missed");
    }
};

void printThreaded()
{
    const int cores = int(std::max(2L, sysconf(_SC_NPROCESSORS_ONLN)));
    double best[WorkloadCount];
    int bestThreads[WorkloadCount] = {};
    std::fill(best, best + WorkloadCount, 1e30);
    for (int threads : {2, 4, std::min(cores, 16)}) {
        double figures[WorkloadCount];
        if (!threadedFigures(threads, figures))
            continue;
        for (int w = 0; w < WorkloadCount; ++w)
            if (figures[w] < best[w]) {
                best[w] = figures[w];
                bestThreads[w] = threads;
            }
    }
    std::printf("\nfor information, llvmpipe with several threads (any core, best of 2, 4, %d threads):\n",
                std::min(cores, 16));
    for (int w = 0; w < WorkloadCount; ++w) {
        if (bestThreads[w] == 0)
            std::printf("  %-20s not measured\n", workloadNames[w]);
        else
            std::printf("  %-20s %10.1f us (%d threads)\n", workloadNames[w], best[w], bestThreads[w]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--llvmpipe-child") == 0)
        return runThreadedChild();
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: raster_peer_bench [benchmark options]\n"
                    "Draws four workloads through the render driver and through OSMesa (llvmpipe, one\n"
                    "thread) in one run and prints the times, their ratios and the targets.\n");
        benchmark::PrintDefaultHelp();
        return 0;
    }
    // llvmpipe reads its thread count when the first context is made.
    setenv("LP_NUM_THREADS", "1", 1);
    pinToOneCore();

    // Repetitions of all benchmarks run interleaved in random order, so a
    // busy spell of the machine falls on both sides alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char minTime[] = "--benchmark_min_time=0.1";
    args.insert(args.begin() + 1, {interleave, minTime});
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    Ours o;
    ours = &o;
    Theirs t(o);
    theirs = &t;
    std::printf("llvmpipe: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    printCoverage();

    for (int w = 0; w < WorkloadCount; ++w) {
        const CpuForm widest = Raster::widestRasterForm();
        benchmark::RegisterBenchmark((std::string("Ours/") + workloadNames[w]).c_str(),
                                     [w, widest](benchmark::State& s) { runOurs(s, Workload(w), widest); })
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(12);
        for (CpuForm form : {CpuForm::Plain, CpuForm::Sse2}) {
            if (form == widest)
                continue;
            const std::string name =
                std::string(form == CpuForm::Plain ? "OursPlain/" : "OursSse2/") + workloadNames[w];
            benchmark::RegisterBenchmark(name.c_str(),
                                         [w, form](benchmark::State& s) { runOurs(s, Workload(w), form); })
                ->Unit(benchmark::kMicrosecond)
                ->Repetitions(12);
        }
        benchmark::RegisterBenchmark((std::string("Theirs/") + workloadNames[w]).c_str(),
                                     [w](benchmark::State& s) { runTheirs(s, Workload(w)); })
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(12);
    }
    PeerReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    printThreaded();
    benchmark::Shutdown();
    return 0;
}
