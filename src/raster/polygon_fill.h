// Polygon fillers: the last stage of the polygon pipeline. A clipped,
// projected convex polygon (screen x, y; clip-space z; texel u, v or s, t)
// is turned into horizontal spans, one span-function call per scanline.
//
// Conventions shared by every scan converter:
// - rows trunc(top.y + 0.9999999) .. trunc(bottom.y + 0.9999999) - 1 are
//   drawn, and in each row the pixels trunc(xL + 0.9999999) .. trunc(xR +
//   0.9999999) - 1;
// - the left side follows increasing vertex indices from the top vertex, the
//   right side decreasing ones, so only polygons that run counter-clockwise
//   on the screen (x right, y down) produce pixels: this is the back-face
//   culling of single-sided materials;
// - every row and span is cut to the frame, whatever the coordinates (a
//   polygon reaching far outside, or one built from NaN, writes nothing
//   outside the frame); inside the frame the result is the same as unclipped.
//
// Installing (what `begin` does for a polygon path):
//   renderState.polygonFill = installFillPath(path);
//   ... the last clip stage calls it with the clipped, projected polygon.
// installFillPath takes the span member for the bound texture's size and
// kind, the frame's pixel size, the colour-key cap and depth, and the texel
// pointers and masks; it never throws. When the bound texture cannot be
// read safely by the member (no pixels or palette, texel or palette entries
// of another size than the frame's, a size its addressing would read past:
// not a power of two, or an environment texture smaller than 256 x 256 or
// not square and a power of two), the installed filler draws nothing. The
// sphere-mapped spans address 256 x 256 texels (wrapping every 256), which
// stay inside any larger square power-of-two texture.
//
// The functions installed come from rasterKernels() (raster_form.h): the plain
// ones below, or faster forms that give the same pixels and depth values.
#pragma once

#include "raster/raster_setup.h"
#include "raster/render_state.h"

namespace Heron {
namespace Raster {

// Installs triangleFill and spanFill of a polygon path (Solid, SolidDepth,
// Textured, TexturedDepth, SphereMapDepth) into rasterSetup and returns the
// path's polygonFill; for None and Wireframe installs nothing, returns null.
// Reads renderState.frame, texture, envTexture and the colour-key cap bit.
FillFunction installFillPath(RasterPath path);

// --- polygonFill slot functions: (count, vertices), screen-space records.

// Solid path: subdivides polygons whose longest edge exceeds 64 pixels (at
// most six levels), then the solid set-up and scan conversion. Midpoints are
// cut with the solid path's screen-edge intersection (intersectPositionAtX/Y:
// x, y, perspective-correct z).
void solidPolygonFill(int count, RasterVertex** vertices);
void solidDepthPolygonFill(int count, RasterVertex** vertices);
// Textured path (with or without depth: the installed triangleFill decides):
// u, v, z become u/z, v/z, 1/z for the scan, and are restored afterwards.
void texturedPolygonFill(int count, RasterVertex** vertices);
// Sphere-mapped path: the same on s, t.
void sphereMapPolygonFill(int count, RasterVertex** vertices);
// Draws nothing (installed for textures the spans cannot read safely).
void skipPolygon(int count, RasterVertex** vertices);

// --- triangleFill slot functions (any convex polygon): scan converters
// reading the set-up in rasterSetup and calling rasterSetup.spanFill.

// 16.16 integer edge walker; with depth one value per span, from the plane
// gradient of the set-up.
void solidTriangleFill(int count, RasterVertex** vertices);
void solidDepthTriangleFill(int count, RasterVertex** vertices);
// Floating-point edge walker on u/z, v/z, 1/z: perspective-correct at both
// span ends, linear between them.
void texturedTriangleFill(int count, RasterVertex** vertices);
void texturedDepthTriangleFill(int count, RasterVertex** vertices);
void sphereMapTriangleFill(int count, RasterVertex** vertices); // always depth

// --- Set-up steps, exposed for the tests.

// Top and bottom vertex, firstLine and endLine into rasterSetup.
void findTopAndBottom(int count, RasterVertex* const* vertices);
// The screen-space plane of z through vertices 0, 1, 2: dzdx, dzdy, dzdx16.
void solidDepthPlane(RasterVertex* const* vertices);

} // namespace Raster
} // namespace Heron
