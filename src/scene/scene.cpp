// Scene graph structure: linking nodes, owning them, array sizes, and the
// pose of an animated mesh for a frame.
#include "scene/scene.h"

#include "scene/node_walk.h"

#include <cmath>
#include <cstring>

namespace Heron {

void SceneNode::addChild(SceneNode* n)
{
    n->parent = this;
    n->next = nullptr;
    if (!firstChild) {
        firstChild = n;
        return;
    }
    SceneNode* tail = firstChild;
    while (tail->next)
        tail = tail->next;
    tail->next = n;
}

void SceneNode::addSibling(SceneNode* n)
{
    n->parent = parent;
    n->next = nullptr;
    SceneNode* tail = this;
    while (tail->next)
        tail = tail->next;
    tail->next = n;
}

uint64_t SceneNode::rootSteps = 0;

SceneNode* SceneNode::root()
{
    SceneNode* node = this;
    while (node->parent) {
        node = node->parent;
        ++rootSteps;
    }
    return node;
}

void SceneNode::setName(const char* text)
{
    std::strncpy(name, text, NameSize - 1);
    name[NameSize - 1] = '\0';
}

int32_t trackIndex(int32_t frame, int32_t firstFrame, int32_t lastFrame)
{
    const int64_t span = int64_t(lastFrame) - firstFrame;
    if (span <= 0)
        return -1;
    int64_t f = frame;
    if (f < firstFrame)
        f = firstFrame;
    if (f >= lastFrame) {
        // The remainder of the frame itself, so tracks that start at frame 0
        // loop plainly; where that lands outside the track (a frame below 0
        // with a track that ends at or below 0) the offset from the first
        // frame is wrapped instead.
        f = firstFrame + f % span;
        if (f < firstFrame || f >= lastFrame) {
            int64_t offset = (int64_t(frame) - firstFrame) % span;
            if (offset < 0)
                offset += span;
            f = firstFrame + offset;
        }
    }
    return int32_t(f - firstFrame);
}

void Mesh::setVertexCount(uint32_t count)
{
    vertexCount = count;
    vertices.assign(count, Vector3());
}

void Mesh::setFaceCount(uint32_t count)
{
    faceCount = count;
    faces.assign(count, Face {{0, 0, 0}});
    edgeVisible.assign(size_t(count) * 3, 0);
    faceNormals.assign(count, Vector3());
    cornerNormals.assign(count, CornerNormals());
}

void Mesh::setTexVertexCount(uint32_t count)
{
    texVertexCount = count;
    texVertices.assign(count, TexVertex {0, 0});
    texFaces.assign(count > 0 ? faceCount : 0, Face {{0, 0, 0}});
}

namespace {

// 1 / s, or 1 where the pose has squashed an axis flat (or is not a
// number): that axis is then left unscaled instead of blowing up.
float inverseScale(float s)
{
    if (!(s > 0) || !std::isfinite(s))
        return 1.0f;
    return float(1.0 / s);
}

} // namespace

void AnimatedMesh::update(int frame)
{
    transform.identity();
    const int32_t index = trackIndex(frame, firstFrame, lastFrame);
    if (index < 0 || size_t(index) >= frames.size())
        return;

    Matrix4 current(frames[size_t(index)]);
    Matrix4 first(frames[0]);

    // Divide out the first pose's scale, so the transform carries only the
    // change of scale from the first frame.
    const float sx = inverseScale(first.columnLength(0));
    const float sy = inverseScale(first.columnLength(1));
    const float sz = inverseScale(first.columnLength(2));
    current.scale(sx, sy, sz);
    first.scale(sx, sy, sz);
    // The rotation of the first pose, inverted.
    first.transpose();

    const Vector3 tc = current.t;
    const Vector3 tp = first.t;
    current.t.set(0, 0, 0);
    first.t.set(0, 0, 0);

    transform.translate(tc.x, tc.y, tc.z);
    transform.multiply(current);
    transform.multiply(first);
    transform.translate(-tp.x, -tp.y, -tp.z);
}

Scene::~Scene()
{
    visitNodes(firstChild, [](SceneNode* node) { delete node; });
    firstChild = nullptr;
}

void Scene::setMaterialCount(uint32_t count)
{
    materials.reset(count > 0 ? new Material[count] : nullptr);
    materialCount = int32_t(count);
}

} // namespace Heron
