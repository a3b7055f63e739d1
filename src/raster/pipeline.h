// Primitive assembly: `begin` chooses and installs the raster path for the
// current caps, `vertex` and the array forms collect the vertices of the open
// primitive and hand each complete one to the installed path.
#pragma once

#include "raster/clip.h"
#include "raster/render_driver.h"
#include "raster/render_state.h"

namespace Heron {
namespace Raster {

// The driver slots of this stage.
void begin(int primitive);
void vertex(RasterVertex* v);
void arrayVertex(RasterVertex* v, int index);
void arrayVertexNormal(RasterVertex* v, int index, int normalIndex);

// Installs the functions of `path` (not None) into the render state and
// takes the path's texture parameters. Throws Exception(None, None, name)
// when the texture the path reads has no pixels or, indexed, no palette; the
// functions are installed by then.
void installRasterPath(RasterPath path);

// The faster forms' mesh path: each vertex of a mesh is transformed and
// projected once for all the faces that use it, with the same operations
// that `vertex` and the near stage apply to every corner of every face.
// What completePolygon does to a vertex for the current caps:
enum class MeshFill : int {
    None, // the mesh path does not apply; stream the faces through the driver
    Position, // solid: clip position only
    TexCoords, // textured: clip position, texture coordinates scaled to texels
    EnvCoords, // sphere-mapped: clip position through eye space, environment coordinates
};

// Matrix34::transformPoint and Matrix3::transformDirection with the
// elements taken once, as doubles: the same products and sums in the same
// order, so the same results.
struct ElementTransform {
    double m[9], t[3];
    explicit ElementTransform(const Matrix34& a)
    {
        for (int i = 0; i < 9; ++i)
            m[i] = double(a.m[i]);
        t[0] = double(a.t.x);
        t[1] = double(a.t.y);
        t[2] = double(a.t.z);
    }
    void point(Vector3& p) const
    {
        const double x = p.x, y = p.y, z = p.z;
        p.x = float(m[0] * x + m[1] * y + m[2] * z + t[0]);
        p.y = float(m[3] * x + m[4] * y + m[5] * z + t[1]);
        p.z = float(m[6] * x + m[7] * y + m[8] * z + t[2]);
    }
    void direction(Vector3& d) const
    {
        const double x = d.x, y = d.y, z = d.z;
        d.x = float(m[0] * x + m[1] * y + m[2] * z);
        d.y = float(m[3] * x + m[4] * y + m[5] * z);
        d.z = float(m[6] * x + m[7] * y + m[8] * z);
    }
};

// A 4x4 matrix's elements by row and column, as doubles, for the products
// of Matrix4 without its element look-ups: the same products and sums in the
// same order, so the same results.
struct MatrixElements {
    double e[4][4];
    explicit MatrixElements(const Matrix4& a) { a.readElements(e); }
    // Matrix4::transformHomogeneous.
    void transform(float& x, float& y, float& z, float& w) const
    {
        const double in[4] = {x, y, z, w};
        double out[4];
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += e[r][k] * in[k];
            out[r] = sum;
        }
        x = float(out[0]);
        y = float(out[1]);
        z = float(out[2]);
        w = float(out[3]);
    }
};

// After `begin`: the vertex treatment of the installed path, or None unless
// the form is a faster one, `driver` is the standard table, the installed
// path is the one `begin` chose for these caps, a filled one, and its chain
// takes projected lists (projectedEntryReady).
MeshFill meshFillReady(const RenderDriver& driver);
// The prepared vertices of `count` positions, and one more for a missing
// vertex (the origin) at index `count`; valid until the next call. Null
// when there is no memory for them.
const MeshVertex* prepareMeshVertices(const Vector3* positions, size_t count, MeshFill fill);
// Sizes the arrays prepareMeshVertices and the environment memos use for
// meshes of up to `count` vertices, so that drawing them allocates nothing
// (a scene calls it when it is prepared); false when there is no memory for
// them, in which case drawing grows them (or draws the old way) as before.
bool reserveMeshVertices(size_t count);
// What the faster forms make ahead of a scene's first frame: the prepared
// vertices for meshes of up to `largestMesh` vertices (when not 0) and the
// line tables for `lineColour` (when not null). The plain form makes
// nothing ahead.
void prepareAhead(size_t largestMesh, const Color* lineColour);
// v.s and v.t of the sphere-mapped path for a corner at m with the
// eye-space normal `eyeNormal`.
void environmentCoordinatesAt(const MeshVertex& m, const Vector3& eyeNormal, RasterVertex& v);
// The same for two corners with one eye-space normal (a flat face's), a
// and b to va and vb.
void environmentCoordinatesAt(const MeshVertex& a, const MeshVertex& b, const Vector3& eyeNormal, RasterVertex& va,
                              RasterVertex& vb);
// The same for a corner normal `normal` before the normal transform
// `normals`, remembered per prepared vertex: the corners of a vertex that
// share their normal (smooth shading) take it once. m is an entry of
// `prepared`, whose memos forgetEnvironmentCoordinates(count) clears (false
// when there is no memory for them).
bool forgetEnvironmentCoordinates(size_t count);
void environmentCoordinatesOf(const MeshVertex* prepared, const MeshVertex& m, const Vector3& normal,
                              const ElementTransform& normals, RasterVertex& v);

} // namespace Raster
} // namespace Heron
