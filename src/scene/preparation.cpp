// What the scene file does not carry: per mesh its object-space bounds and
// its face and corner normals; for the graph the nested world-space bounds
// (built for frame 0); the textures registered with the render driver; and
// the faster raster forms' vertex arrays sized for the largest mesh and
// their line tables built for the wireframe colour.
#include "scene/scene.h"

#include "display/screen.h"
#include "foundation/exception.h"
#include "raster/pipeline.h"
#include "raster/render_driver.h"
#include "scene/node_walk.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Heron {

void Mesh::computeLocalBounds()
{
    localBounds.shape = BoundingVolume::ShapeBox;
    if (vertices.empty()) {
        // Nothing to bound: a point at the origin with no radius.
        localBounds.box.init(Vector3());
        localBounds.sphere.center = Vector3();
        localBounds.sphere.radius = 0;
        return;
    }

    BoundingBox& box = localBounds.box;
    box.init(vertices[0]);
    for (const Vector3& v : vertices)
        box.grow(v);

    BoundingSphere& sphere = localBounds.sphere;
    sphere.center.set(float((double(box.min.x) + box.max.x) * 0.5), float((double(box.min.y) + box.max.y) * 0.5),
                      float((double(box.min.z) + box.max.z) * 0.5));
    sphere.radius = 0;
    for (const Vector3& v : vertices) {
        const float distance = Vector3::difference(sphere.center, v).length();
        if (distance > sphere.radius)
            sphere.radius = distance;
    }

    // Nearly a cube (every pair of extents within a ratio of 0.8): the
    // sphere is then as good a fit as the box.
    const float extent[3] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    if (extent[0] == 0 || extent[1] == 0 || extent[2] == 0)
        return;
    static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pair : pairs) {
        float ratio = extent[pair[0]] / extent[pair[1]];
        if (ratio > 1)
            ratio = 1 / ratio;
        if (ratio < 0.8)
            return;
    }
    localBounds.shape = BoundingVolume::ShapeCube;
}

void Mesh::computeFaceNormals()
{
    const Vector3 fallback(1, 0, 0);
    for (uint32_t f = 0; f < faceCount; ++f) {
        const Face& face = faces[f];
        const Vector3& a = vertices[face.v[0]];
        const Vector3 e1 = Vector3::difference(a, vertices[face.v[1]]);
        const Vector3 e2 = Vector3::difference(a, vertices[face.v[2]]);
        if ((e1.x == 0 && e1.y == 0 && e1.z == 0) || (e2.x == 0 && e2.y == 0 && e2.z == 0)) {
            faceNormals[f] = fallback;
            continue;
        }
        Vector3 n = cross(e1, e2);
        const float length = n.length();
        // Collinear corners span no area: the same fallback as a face with
        // two coinciding corners.
        if (!(length > 0) || !std::isfinite(length)) {
            faceNormals[f] = fallback;
            continue;
        }
        n.scale(1 / length);
        faceNormals[f] = n;
    }
}

void Mesh::computeCornerNormals()
{
    // A 32-bit use count: a vertex shared by more than 255 faces still
    // averages correctly.
    std::vector<Vector3> sum(vertexCount);
    std::vector<uint32_t> uses(vertexCount, 0);
    for (uint32_t f = 0; f < faceCount; ++f)
        for (uint32_t vertex : faces[f].v) {
            sum[vertex].add(faceNormals[f]);
            ++uses[vertex];
        }
    for (uint32_t v = 0; v < vertexCount; ++v)
        if (uses[v] > 0) {
            const float count = float(uses[v]);
            sum[v].set(sum[v].x / count, sum[v].y / count, sum[v].z / count);
        }
    for (uint32_t f = 0; f < faceCount; ++f)
        for (int k = 0; k < 3; ++k)
            cornerNormals[f].n[k] = sum[faces[f].v[k]];
}

namespace {

// This node's own volume: a static mesh's object space is world space; an
// animated mesh is posed for the frame first; other kinds have none.
void ownBounds(SceneNode& node, int frame)
{
    if (node.kind == SceneNode::KindMesh) {
        node.bounds = static_cast<Mesh&>(node).localBounds;
        node.boundsValid = true;
    } else if (node.kind == SceneNode::KindAnimatedMesh) {
        auto& mesh = static_cast<AnimatedMesh&>(node);
        mesh.update(frame);
        mesh.bounds = mesh.localBounds;
        mesh.bounds.transform(mesh.transform);
        mesh.bounds.transform(mesh.placement);
        mesh.boundsValid = true;
    } else {
        node.boundsValid = false;
    }
}

void mergeInto(SceneNode& parent, const SceneNode& node)
{
    if (!node.boundsValid)
        return;
    if (parent.boundsValid) {
        parent.bounds.box.merge(node.bounds.box);
        parent.bounds.sphere.merge(node.bounds.sphere);
    } else {
        parent.bounds = node.bounds;
        parent.boundsValid = true;
    }
}

} // namespace

void SceneNode::updateBounds(SceneNode& parentNode, int frame)
{
    // Walks the graph without recursion, so a deep or long graph cannot
    // exhaust the stack. Every node gets its own volume in depth-first
    // order; the merges then run in reverse of that order, which merges a
    // node's children before the node and siblings in reverse list order.
    std::vector<std::pair<SceneNode*, SceneNode*>> order; // node, its parent
    std::vector<std::pair<SceneNode*, SceneNode*>> pending {{this, &parentNode}};
    while (!pending.empty()) {
        auto [node, parentOf] = pending.back();
        pending.pop_back();
        ownBounds(*node, frame);
        order.emplace_back(node, parentOf);
        if (node->next)
            pending.emplace_back(node->next, parentOf);
        if (node->firstChild)
            pending.emplace_back(node->firstChild, node);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        mergeInto(*it->second, *it->first);
}

void Scene::registerTextures(RenderDriver& driver)
{
    for (int32_t i = 0; i < materialCount; ++i)
        for (TextureMap& map : materials[i].maps) {
            if (!map.used())
                continue;
            if (!driver.genTexture || !driver.texImage)
                throw Exception(Exception::Category::Screen, "Scene::prepare(): the render driver is not set up");
            driver.genTexture(&map.texture.handle);
            driver.texImage(map.texture.handle, &map.texture);
        }
}

void Scene::prepare(Screen& target)
{
    registerTextures(target.renderDriver);
    // The faster raster forms prepare each mesh's vertices in arrays that
    // only grow, and blend lines through tables per colour: made here for
    // the largest mesh and the first wireframe material's colour, the first
    // frame does no more of that work than the others.
    size_t largest = 0;
    visitNodes(firstChild, [&largest](SceneNode* node) {
        if (node->kind == KindMesh || node->kind == KindAnimatedMesh)
            largest = std::max(largest, static_cast<Mesh*>(node)->vertices.size());
    });
    const Color* lineColour = nullptr;
    for (int32_t i = 0; i < materialCount && lineColour == nullptr; ++i)
        if (materials[i].wireframe)
            lineColour = &materials[i].color;
    Raster::prepareAhead(largest, lineColour);
    screen = &target;
}

} // namespace Heron
