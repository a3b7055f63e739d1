// Mesh drawing: one mesh's faces (or edges) streamed through the render
// driver with its material's mode, after the facing test, then the debug
// overlays (normals, bounds) as black lines.
#include "display/screen.h"
#include "raster/mesh_kernels.h"
#include "raster/render_driver.h"
#include "scene/scene.h"

namespace Heron {

namespace {

constexpr float oneThird = 0.33333334f;

void setPosition(RasterVertex& r, const Vector3& p)
{
    r.x = p.x;
    r.y = p.y;
    r.z = p.z;
}

void setNormal(RasterVertex& r, const Vector3& n)
{
    r.nx = n.x;
    r.ny = n.y;
    r.nz = n.z;
}

Vector3 offset(const Vector3& p, const Vector3& direction, float length)
{
    return Vector3(float(double(p.x) + double(direction.x) * length), float(double(p.y) + double(direction.y) * length),
                   float(double(p.z) + double(direction.z) * length));
}

// Streams one line of PrimLines; the records are rebuilt for every line
// because the driver transforms them in place.
void submitLine(const RenderDriver& d, const Vector3& a, const Vector3& b)
{
    RasterVertex ra, rb;
    setPosition(ra, a);
    setPosition(rb, b);
    d.vertex(&ra);
    d.vertex(&rb);
}

class MeshDrawing {
public:
    MeshDrawing(Mesh& mesh_, SceneNode& root_, const RenderDriver& driver_) : mesh(mesh_), root(root_), d(driver_) { }

    void draw(uint32_t mode);

private:
    // Index checks keep a mesh built without its tables (or a malformed
    // one) from reading outside them; a missing entry reads as zero.
    Vector3 position(uint32_t index) const { return index < mesh.vertices.size() ? mesh.vertices[index] : Vector3(); }
    bool facesViewer(uint32_t face);
    void setFillCaps(uint32_t mode);
    void drawWireframe();
    void drawFilled(uint32_t mode);
    bool drawPrepared(uint32_t mode);
    void drawOverlays();
    void overlayPrelude();
    void drawFaceNormals();
    void drawCornerNormals();
    void drawBoundingBox();
    void drawBoundingOctahedron();

    Mesh& mesh;
    SceneNode& root;
    const RenderDriver& d;
};

// The driver's facing test on scratch copies of the face normal and the
// first corner, which it overwrites.
bool MeshDrawing::facesViewer(uint32_t face)
{
    Vector3 n = face < mesh.faceNormals.size() ? mesh.faceNormals[face] : Vector3();
    Vector3 p = position(mesh.faces[face].v[0]);
    return d.facesViewer(&n, &p);
}

void MeshDrawing::setFillCaps(uint32_t mode)
{
    const int wanted = mode == ModeWireframe ? CapWireframe
        : mode == ModeSolid                  ? CapSolid
        : mode == ModeTexture                ? CapTexture
                                             : CapSphereMap;
    for (int cap : {int(CapWireframe), int(CapSolid), int(CapTexture), int(CapSphereMap)})
        if (cap != wanted)
            d.disable(cap);
    d.enable(wanted);
}

void MeshDrawing::drawWireframe()
{
    if (mesh.edgeCount > 0) {
        d.begin(PrimLines);
        for (uint32_t e = 0; e < mesh.edgeCount; ++e) {
            // Reading never grows the array: entries past it read as 0.
            const uint32_t a = mesh.edges.get(size_t(e) * 2);
            const uint32_t b = mesh.edges.get(size_t(e) * 2 + 1);
            submitLine(d, position(a), position(b));
        }
        return;
    }
    // Every face, without a facing test: hidden edges are drawn too.
    d.begin(PrimTriangles);
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        RasterVertex r[3];
        for (int k = 0; k < 3; ++k) {
            setPosition(r[k], position(mesh.faces[f].v[k]));
            r[k].edgeVisible = mesh.edgeVisible[size_t(f) * 3 + size_t(k)];
        }
        for (RasterVertex& v : r)
            d.vertex(&v);
    }
}

// The faster forms draw the faces from the mesh's arrays at once; false
// when their path does not apply.
bool MeshDrawing::drawPrepared(uint32_t mode)
{
    const uint32_t kind = mode & 0xFFFF;
    const Raster::MeshRecords records = kind == ModeTexture ? Raster::MeshRecords::Texture
        : kind == ModeSphereFlat                            ? Raster::MeshRecords::SphereFlat
        : kind == ModeSphereSmooth                          ? Raster::MeshRecords::SphereSmooth
                                                            : Raster::MeshRecords::Solid;
    Raster::MeshArrays arrays;
    arrays.vertices = mesh.vertices.data();
    arrays.vertexCount = mesh.vertices.size();
    arrays.faces = mesh.faces.data();
    arrays.faceTableSize = mesh.faces.size();
    arrays.faceCount = mesh.faceCount;
    arrays.faceNormals = mesh.faceNormals.data();
    arrays.faceNormalCount = mesh.faceNormals.size();
    arrays.texFaces = mesh.texFaces.data();
    arrays.texFaceCount = mesh.texFaces.size();
    arrays.texVertices = mesh.texVertices.data();
    arrays.texVertexCount = mesh.texVertices.size();
    arrays.cornerNormals = mesh.cornerNormals.data();
    arrays.cornerNormalCount = mesh.cornerNormals.size();
    return Raster::drawPreparedMesh(d, arrays, records, (mode & ModeTwoSided) != 0);
}

void MeshDrawing::drawFilled(uint32_t mode)
{
    const uint32_t kind = mode & 0xFFFF;
    const bool twoSided = (mode & ModeTwoSided) != 0;
    const bool haveTexFaces = mesh.texFaces.size() >= mesh.faceCount;
    d.begin(PrimTriangles);
    if (drawPrepared(mode))
        return;
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        // Faces turned away are rejected before any record is built.
        const bool front = facesViewer(f);
        if (!front && !twoSided)
            continue;
        RasterVertex r[3];
        for (int k = 0; k < 3; ++k)
            setPosition(r[k], position(mesh.faces[f].v[k]));
        switch (kind) {
        case ModeTexture:
            for (int k = 0; k < 3; ++k) {
                const uint32_t t = haveTexFaces ? mesh.texFaces[f].v[k] : 0xFFFFFFFFu;
                const bool known = t < mesh.texVertices.size();
                r[k].u = known ? mesh.texVertices[t].u : 0.0f;
                r[k].v = known ? mesh.texVertices[t].v : 0.0f;
            }
            break;
        case ModeSphereFlat:
            for (RasterVertex& v : r)
                setNormal(v, mesh.faceNormals[f]);
            break;
        case ModeSphereSmooth:
            for (int k = 0; k < 3; ++k)
                setNormal(r[k], mesh.cornerNormals[f].n[k]);
            break;
        default: break;
        }
        // A face turned away from a two-sided material is reversed, so that
        // it runs counter-clockwise on the screen like a front face.
        d.vertex(&r[0]);
        d.vertex(front ? &r[1] : &r[2]);
        d.vertex(front ? &r[2] : &r[1]);
    }
}

void MeshDrawing::overlayPrelude()
{
    d.disable(CapWireframe);
    d.disable(CapSolid);
    d.disable(CapTexture);
    d.disable(CapSphereMap);
    const Color black(0, 0, 0);
    d.color(&black);
    d.begin(PrimLines);
}

void MeshDrawing::drawFaceNormals()
{
    overlayPrelude();
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        if (!facesViewer(f))
            continue;
        const Vector3 p0 = position(mesh.faces[f].v[0]);
        const Vector3 p1 = position(mesh.faces[f].v[1]);
        const Vector3 p2 = position(mesh.faces[f].v[2]);
        const Vector3 centre(float((double(p2.x) + p1.x + p0.x) * oneThird),
                             float((double(p2.y) + p1.y + p0.y) * oneThird),
                             float((double(p2.z) + p1.z + p0.z) * oneThird));
        submitLine(d, centre, offset(centre, mesh.faceNormals[f], mesh.faceNormalLength));
    }
    d.resetVertices();
}

void MeshDrawing::drawCornerNormals()
{
    overlayPrelude();
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        if (!facesViewer(f))
            continue;
        for (int k = 0; k < 3; ++k) {
            const Vector3 p = position(mesh.faces[f].v[k]);
            submitLine(d, p, offset(p, mesh.cornerNormals[f].n[k], mesh.cornerNormalLength));
        }
    }
    d.resetVertices();
}

void MeshDrawing::drawBoundingBox()
{
    overlayPrelude();
    const Vector3& lo = mesh.bounds.box.min;
    const Vector3& hi = mesh.bounds.box.max;
    // The four corners of a face of constant z, in ring order.
    const float ring[4][2] = {{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
    auto point = [&](int i, float z) { return Vector3(ring[i][0], ring[i][1], z); };
    for (int i = 0; i < 4; ++i)
        submitLine(d, point(i, lo.z), point((i + 1) % 4, lo.z));
    for (int i = 0; i < 4; ++i)
        submitLine(d, point(i, lo.z), point(i, hi.z));
    for (int i = 0; i < 4; ++i)
        submitLine(d, point(i, hi.z), point((i + 1) % 4, hi.z));
    d.resetVertices();
}

void MeshDrawing::drawBoundingOctahedron()
{
    overlayPrelude();
    const Vector3& c = mesh.bounds.sphere.center;
    const float r = mesh.bounds.sphere.radius;
    auto at = [&](float x, float y, float z) { return Vector3(c.x + x, c.y + y, c.z + z); };
    const Vector3 ring[4] = {at(0, 0, -r), at(-r, 0, 0), at(0, 0, r), at(r, 0, 0)};
    const Vector3 top = at(0, r, 0);
    const Vector3 bottom(c.x, c.y - r, c.z);
    for (const Vector3& p : ring)
        submitLine(d, top, p);
    for (int i = 0; i < 4; ++i)
        submitLine(d, ring[i], ring[(i + 1) % 4]);
    for (const Vector3& p : ring)
        submitLine(d, bottom, p);
    d.resetVertices();
}

void MeshDrawing::drawOverlays()
{
    if (mesh.showFaceNormals)
        drawFaceNormals();
    if (mesh.showCornerNormals)
        drawCornerNormals();
    if (mesh.showBounds && mesh.localBounds.shape == BoundingVolume::ShapeBox)
        drawBoundingBox();
    if (mesh.showBounds && mesh.localBounds.shape == BoundingVolume::ShapeCube)
        drawBoundingOctahedron();
}

void MeshDrawing::draw(uint32_t mode)
{
    d.matrixMode(MatrixModelView);
    d.loadIdentity();
    d.multMatrix(&root.transform);
    d.multMatrix(&root.placement);
    d.multMatrix(&mesh.placement);
    d.multMatrix(&mesh.transform);

    if (mesh.depthFlags & 1)
        d.enable(CapDepth);
    else
        d.disable(CapDepth);
    if (mesh.depthFlags & 2)
        d.enable(CapDepthPair);
    else
        d.disable(CapDepthPair);
    if (mode & ModeColorKey)
        d.enable(CapColorKey);
    else
        d.disable(CapColorKey);

    const uint32_t kind = mode & 0xFFFF;
    switch (kind) {
    case ModeWireframe:
        setFillCaps(kind);
        drawWireframe();
        d.resetVertices();
        break;
    case ModeSolid:
    case ModeTexture:
    case ModeSphereFlat:
    case ModeSphereSmooth:
        setFillCaps(kind);
        drawFilled(mode);
        d.resetVertices();
        break;
    default: break; // no mode: nothing drawn, nothing to reset
    }
    drawOverlays();
}

} // namespace

void Mesh::draw(Screen& screen)
{
    if (visible)
        draw(screen, *root());
}

void Mesh::draw(Screen& screen, SceneNode& top)
{
    if (!visible)
        return;
    // The material comes from the root Scene; a mesh outside a Scene, or
    // one whose material number the Scene does not have, binds nothing and
    // draws only its overlays.
    uint32_t mode = 0;
    if (top.kind == KindScene) {
        Scene& scene = static_cast<Scene&>(top);
        if (materialIndex >= 0 && materialIndex < scene.materialCount && scene.materials)
            mode = scene.materials[materialIndex].bind(screen);
    }
    MeshDrawing(*this, top, screen.renderDriver).draw(mode);
}

} // namespace Heron
