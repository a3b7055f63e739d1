// One frame of the scene: time to animation frame, the camera's projection
// and view, the depth-first walk that draws every mesh, and the material
// binding that picks a mesh's drawing mode.
#include "display/screen.h"
#include "raster/render_driver.h"
#include "scene/scene.h"

namespace Heron {

namespace {

// frame = frameRate x time / 1000, truncated toward zero, in 32 bits (the
// product is taken wide so that it cannot overflow on the way).
int32_t frameAt(int32_t frameRate, int time) { return int32_t(int64_t(frameRate) * time / 1000); }

// The walks below follow parent links instead of recursing, so a deep graph
// cannot exhaust the stack, and they allocate nothing. `listParent` is the
// parent of the list a walk started from; climbing back to it ends the walk.

// The node after `node` once its subtree is done: its next sibling, or the
// next sibling of the nearest ancestor that has one.
SceneNode* afterSubtree(SceneNode* node, const SceneNode* listParent)
{
    while (node->next == nullptr) {
        node = node->parent;
        if (node == nullptr || node == listParent)
            return nullptr;
    }
    return node->next;
}

// The node after the rest of `node`'s sibling list has been skipped.
SceneNode* afterList(SceneNode* node, const SceneNode* listParent)
{
    SceneNode* parent = node->parent;
    if (parent == nullptr || parent == listParent)
        return nullptr;
    return afterSubtree(parent, listParent);
}

} // namespace

uint32_t Material::bind(Screen& screen)
{
    const RenderDriver& d = screen.renderDriver;
    const uint32_t flags = twoSided ? uint32_t(ModeTwoSided) : 0u;
    if (wireframe) {
        d.color(&color);
        return flags | ModeWireframe;
    }
    if (maps[SlotColorKeyed].used()) {
        d.bindTexture(maps[SlotColorKeyed].texture.handle);
        return flags | ModeColorKey | ModeTexture;
    }
    if (maps[SlotTexture].used()) {
        d.bindTexture(maps[SlotTexture].texture.handle);
        return flags | ModeTexture;
    }
    if (maps[SlotSphereMap].used()) {
        d.bindEnvTexture(maps[SlotSphereMap].texture.handle);
        return flags | (sphereMapping == 1 ? ModeSphereFlat : ModeSphereSmooth);
    }
    d.color(&color);
    return flags | ModeSolid;
}

void Camera::apply(Scene& scene, Screen& screen, int frame)
{
    // A track without frames leaves the projection and the view as they are.
    const int32_t i = trackIndex(frame, firstFrame, lastFrame);
    if (i < 0 || size_t(i) >= frames.size() || size_t(i) >= lens.size())
        return;
    const RenderDriver& d = screen.renderDriver;
    d.matrixMode(MatrixProjection);
    d.loadIdentity();
    // The lens is a field of view in radians.
    d.perspective(float(double(lens[size_t(i)].z) * double(degreesPerRadian)), 1.0f, 10000.0f);
    scene.transform = Matrix4(frames[size_t(i)]);
}

void Scene::findCamera(SceneNode* first)
{
    if (first == nullptr)
        return;
    const SceneNode* listParent = first->parent;
    SceneNode* node = first;
    while (node != nullptr) {
        if (node->kind == KindCamera) {
            // A camera ends the walk of its own list only; a later camera in
            // an enclosing list replaces it.
            camera = node;
            node = afterList(node, listParent);
        } else if (node->firstChild != nullptr) {
            node = node->firstChild;
        } else {
            node = afterSubtree(node, listParent);
        }
    }
}

void Scene::drawNodes(SceneNode* first, int time)
{
    if (first == nullptr || screen == nullptr)
        return;
    const int32_t frame = frameAt(frameRate, time);
    const SceneNode* listParent = first->parent;
    // Every node of the walk shares the root of `first`: found once here,
    // not per mesh, which would climb a deep hierarchy again for each level.
    SceneNode& top = *first->root();
    SceneNode* node = first;
    while (node != nullptr) {
        // A node before its children, its children before its next sibling;
        // cameras draw nothing.
        if (node->kind == KindMesh) {
            static_cast<Mesh*>(node)->draw(*screen, top);
        } else if (node->kind == KindAnimatedMesh) {
            auto* mesh = static_cast<AnimatedMesh*>(node);
            mesh->update(frame);
            mesh->draw(*screen, top);
        }
        node = node->firstChild != nullptr ? node->firstChild : afterSubtree(node, listParent);
    }
}

void Scene::draw(int time)
{
    // Nothing to draw into before prepare() gave the Scene its Screen.
    if (screen == nullptr)
        return;
    if (camera == nullptr)
        findCamera(firstChild);
    if (camera != nullptr)
        static_cast<Camera*>(camera)->apply(*this, *screen, frameAt(frameRate, time));
    drawNodes(firstChild, time);
}

} // namespace Heron
