// heron-scene [--info] NAME: loads the scene file NAME (found by base name,
// as the intro finds "escenita", textures beside it) and prints its graph as
// an indented tree, then its materials; with --info a short summary instead.
#include "assets/file_manager.h"
#include "foundation/exception.h"
#include "scene/scene.h"

#include "../failure_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

using namespace Heron;

namespace {

// Help asked for goes to stdout, help after a mistake to stderr, so a redirected tree or summary
// is not mixed with it.
void usage(std::FILE* out)
{
    std::fputs("usage: heron-scene [--info] NAME\n"
               "\n"
               "Loads the scene file NAME (a .TSC file found by its base name, any\n"
               "extension given is ignored; its texture pictures are looked up beside it)\n"
               "and prints the scene graph as an indented tree, one node per line: kind,\n"
               "name, depth, vertex, face and frame counts, material and bounds. Then the\n"
               "materials with their used texture maps and pictures.\n"
               "\n"
               "  --info   print a summary instead: name, frame rate, node counts by\n"
               "           kind, vertex and face totals, frame range, materials and\n"
               "           used texture maps, and the bounds of the whole scene\n"
               "  --help   show this text\n"
               "\n"
               "Exits 1 with the engine's message when the scene cannot be loaded, 2 on\n"
               "wrong usage.\n",
               out);
}

// Kinds without a case of their own are shown as "node", so the tree still has a line for them.
const char* kindName(int32_t kind)
{
    switch (kind) {
    case SceneNode::KindScene: return "scene";
    case SceneNode::KindMesh: return "mesh";
    case SceneNode::KindAnimatedMesh: return "animated-mesh";
    case SceneNode::KindCamera: return "camera";
    default: return "node";
    }
}

// `lead` fits the text to its place: the default continues a tree line, while printSummary passes
// "bounds: ". No newline is written; the caller ends the line. When the node's bounds are not
// valid they are not read, and "none" is printed in their place.
void printBounds(const SceneNode& node, const char* lead = " bounds=")
{
    if (!node.boundsValid) {
        std::printf("%snone", lead);
        return;
    }
    const BoundingVolume& b = node.bounds;
    std::printf("%s[%g %g %g .. %g %g %g] sphere=(%g %g %g r %g) shape=%s", lead, double(b.box.min.x),
                double(b.box.min.y), double(b.box.min.z), double(b.box.max.x), double(b.box.max.y), double(b.box.max.z),
                double(b.sphere.center.x), double(b.sphere.center.y), double(b.sphere.center.z),
                double(b.sphere.radius),
                b.shape == BoundingVolume::ShapeCube      ? "cube"
                    : b.shape == BoundingVolume::ShapeBox ? "box"
                                                          : "none");
}

// The parameters match what walk passes to its visitor, so printTree can hand over this function
// as it is.
void printNode(const SceneNode& node, int depth)
{
    // "%*s" with an empty string pads to the given width: depth 3 gives 6 spaces, depth 0 none.
    std::printf("%*s%s \"%s\" depth=%d", depth * 2, "", kindName(node.kind), node.name, depth);
    if (node.kind == SceneNode::KindMesh || node.kind == SceneNode::KindAnimatedMesh) {
        // `kind` alone decides which type the node is cast to, and static_cast checks nothing at
        // run time. A new kind must be added here only with the type it really has.
        const auto& mesh = static_cast<const Mesh&>(node);
        std::printf(" vertices=%u faces=%u", mesh.vertexCount, mesh.faceCount);
        if (mesh.texVertexCount > 0)
            std::printf(" tex-vertices=%u", mesh.texVertexCount);
        if (node.kind == SceneNode::KindAnimatedMesh) {
            // An animated mesh first gets the plain mesh output above and then this part, which
            // keeps the shared fields in the same order for both kinds.
            const auto& animated = static_cast<const AnimatedMesh&>(node);
            std::printf(" frames=%zu (%d..%d)", animated.frames.size(), animated.firstFrame, animated.lastFrame);
        }
        std::printf(" material=%d", mesh.materialIndex);
    } else if (node.kind == SceneNode::KindCamera) {
        const auto& camera = static_cast<const Camera&>(node);
        std::printf(" frames=%zu (%d..%d)", camera.frames.size(), camera.firstFrame, camera.lastFrame);
    } else if (node.kind == SceneNode::KindScene) {
        const auto& scene = static_cast<const Scene&>(node);
        std::printf(" frame-rate=%d materials=%d", scene.frameRate, scene.materialCount);
    }
    printBounds(node);
    std::printf("\n");
}

// Calls visit(node, level) depth first, without recursion: a node, its
// children, its next sibling. The Scene itself is level 0.
template <typename Visit>
void walk(const Scene& scene, Visit visit)
{
    // The scene is visited on its own and only its children are followed, not a sibling of the
    // scene.
    visit(static_cast<const SceneNode&>(scene), 0);
    std::vector<std::pair<const SceneNode*, int>> pending;
    if (scene.firstChild)
        pending.emplace_back(scene.firstChild, 1);
    while (!pending.empty()) {
        // This has to be a copy: pop_back destroys the stack entry, and the emplace_back calls
        // below may move the storage.
        auto [node, level] = pending.back();
        pending.pop_back();
        visit(*node, level);
        // The sibling is pushed before the child because the last entry pushed is the first one
        // popped. For A with child B and sibling C the stack holds C, then B, so the order is A,
        // B, C. Swapped, the tree would print C before B, and B would seem to hang under C.
        if (node->next)
            pending.emplace_back(node->next, level);
        if (node->firstChild)
            pending.emplace_back(node->firstChild, level + 1);
    }
}

void printTree(const Scene& scene) { walk(scene, printNode); }

// One walk gathers all node figures; nothing is printed until it is over, since the totals are
// known only then.
void printSummary(const Scene& scene)
{
    unsigned meshes = 0, animated = 0, cameras = 0;
    // The totals are 64 bits wide so that the sum over many meshes does not wrap where a 32-bit
    // one could.
    uint64_t vertices = 0, faces = 0;
    int levels = 0;
    bool anyTrack = false;
    int32_t firstFrame = 0, lastFrame = 0;
    // Widens the common frame range. The first track is taken as it is, otherwise the initial
    // zeros would count: 10..50 alone would come out as 0..50. A second track 0..30 after 10..50
    // gives 0..50. `anyTrack` is set last because both lines above it still need its old value.
    auto track = [&](int32_t first, int32_t last) {
        firstFrame = anyTrack && firstFrame < first ? firstFrame : first;
        lastFrame = anyTrack && lastFrame > last ? lastFrame : last;
        anyTrack = true;
    };
    // `levels` ends as the deepest level reached. The scene is level 0, so a scene without
    // children reports 0, and one with a child and a grandchild reports 2.
    walk(scene, [&](const SceneNode& node, int level) {
        levels = level > levels ? level : levels;
        if (node.kind == SceneNode::KindMesh || node.kind == SceneNode::KindAnimatedMesh) {
            const auto& mesh = static_cast<const Mesh&>(node);
            vertices += mesh.vertexCount;
            faces += mesh.faceCount;
            if (node.kind == SceneNode::KindMesh) {
                ++meshes;
            } else {
                // Animated meshes are counted apart from plain ones, though their vertices and
                // faces join the same totals. They also carry a frame range, which plain meshes do
                // not add.
                ++animated;
                const auto& a = static_cast<const AnimatedMesh&>(node);
                track(a.firstFrame, a.lastFrame);
            }
        } else if (node.kind == SceneNode::KindCamera) {
            ++cameras;
            const auto& c = static_cast<const Camera&>(node);
            // Camera tracks widen the range too, so it may run beyond the last mesh frame.
            track(c.firstFrame, c.lastFrame);
        }
    });
    unsigned maps = 0;
    // Counts used map slots over all materials, so one material can add several. With a count of
    // zero the array is not touched.
    for (int32_t i = 0; i < scene.materialCount; ++i)
        for (const TextureMap& map : scene.materials[i].maps)
            maps += map.used() ? 1 : 0;

    std::printf("name: %s\n", scene.name);
    std::printf("frame rate: %d\n", scene.frameRate);
    std::printf("meshes: %u\nanimated meshes: %u\ncameras: %u\nlevels: %d\n", meshes, animated, cameras, levels);
    // uint64_t may be unsigned long or unsigned long long depending on the platform; the cast
    // makes it fit "%llu" on each.
    std::printf("vertices: %llu\nfaces: %llu\n", static_cast<unsigned long long>(vertices),
                static_cast<unsigned long long>(faces));
    // The flag tells a scene without tracks from one whose range really is 0..0.
    if (anyTrack)
        std::printf("frames: %d..%d\n", firstFrame, lastFrame);
    else
        std::printf("frames: none\n");
    std::printf("materials: %d\ntexture maps: %u\n", scene.materialCount, maps);
    printBounds(scene, "bounds: ");
    std::printf("\n");
}

// The number printed for a material is its index in the scene's array, counted from 0.
void printMaterials(const Scene& scene)
{
    std::printf("materials: %d\n", scene.materialCount);
    for (int32_t i = 0; i < scene.materialCount; ++i) {
        const Material& m = scene.materials[i];
        std::printf("  material %d color=(%g %g %g) sphere-mapping=%d%s%s\n", i, double(m.color.r), double(m.color.g),
                    double(m.color.b), m.sphereMapping, m.twoSided ? " two-sided" : "",
                    m.wireframe ? " wireframe" : "");
        // Runs by index because the slot number is printed. Unused slots are skipped but not
        // renumbered, so a material may list map 0 and then map 3.
        for (int slot = 0; slot < Material::MapCount; ++slot) {
            const TextureMap& map = m.maps[slot];
            if (!map.used())
                continue;
            std::printf("    map %d amount=%g picture=\"%s\" %ux%u format=0x%02X\n", slot, double(map.amount),
                        map.texture.name, map.texture.width, map.texture.height, unsigned(map.texture.format.code));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* name = nullptr;
    bool info = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--info") == 0) {
            info = true;
            continue;
        }
        // Options are handled above, so what still starts with "-" is unknown, a lone "-"
        // included. A second name is refused as well.
        if (name || argv[i][0] == '-') {
            std::fprintf(stderr, "heron-scene: unexpected argument \"%s\"\n\n", argv[i]);
            usage(stderr);
            return 2;
        }
        name = argv[i];
    }
    if (!name) {
        std::fputs("heron-scene: the scene file NAME is missing\n\n", stderr);
        usage(stderr);
        return 2;
    }

    Scene scene;
    try {
        FileManager files;
        // Nothing is printed before the load has succeeded, so on a failed load stdout stays empty
        // and the message goes to stderr.
        files.loadScene(name, scene);
        if (info) {
            printSummary(scene);
            return 0;
        }
        printTree(scene);
        printMaterials(scene);
    } catch (const Exception& e) {
        // The extension is used only to explain a lookup that found files of this name but none it
        // accepts.
        std::fprintf(stderr, "heron-scene: %s\n", ToolText::describe(e, name, {".TSC"}).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "heron-scene: %s\n", ToolText::describe(e).c_str());
        return 1;
    }
    return 0;
}
