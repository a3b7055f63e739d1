// Lines of the wireframe path: the visible edges of polygons and the pairs of
// PrimLines, in the flat colour, antialiased over two pixels across the line
// (Wu's manner) and blended with the frame through the gamma tables
// gammaDecode16 / gammaEncode16. Lines never touch the depth buffer.
//
// Installing (what `begin` does for the wireframe path):
//   installLinePath();                 // runs by the frame's pixel size
//   PrimLines:  polygonEntry = polygonEdges, lineEntry = line3D
//   otherwise:  polygonEntry = the near stage, afterNear = polygonOutline
// Every line is cut to the clip rectangle one pixel inside at the top and
// left and two at the bottom and right (a run touches two pixels), and the
// clip rectangle itself to the frame; non-finite end points draw nothing.
#pragma once

#include "raster/raster_setup.h"

namespace Heron {
namespace Raster {

// Builds the faster runs' blend tables for the flat colour `color` (as the
// driver's `color` packs it) now, for a colour that will draw many lines (a
// scene's wireframe material): its lines take the tables from their first
// step instead of building them in the middle of a frame. The tables give
// the plain run's pixels, so no pixel changes; colours whose channels fall
// outside 0..255 are left alone. The tables hold one colour at a time.
void prepareLineColour(const Color& color);

// Installs line2D, lineRaster, runX and runY: the 16-bit runs when the frame
// format code has bit 0x20 set (RGB565), the 32-bit runs otherwise.
void installLinePath();

// afterNear slot: the visible edges of a polygon after near clipping and
// projection; edge i runs from vertex i to the next and is drawn when
// vertices[i]->edgeVisible is non-zero.
void polygonOutline(int count, RasterVertex** vertices);
// polygonEntry slot while PrimLines is open: the same walk on clip-space
// end points, each edge through renderState.lineEntry.
void polygonEdges(int count, RasterVertex** vertices);
// lineEntry slot: a clip-space line, cut at z = 1 and z = 65535, projected
// like polygon vertices, then drawn by line2D.
void line3D(float x0, float y0, float z0, float x1, float y1, float z1);
// line2D slot: Cohen-Sutherland clipping, then rasterSetup.lineRaster.
void line2D(float x0, float y0, float x1, float y1);
// lineRaster slot: a clipped screen-space line; the columns (or rows) from
// trunc(start + 0.9999999) up to, not including, trunc(end + 0.9999999).
void lineRaster(float x0, float y0, float x1, float y1);

// runX / runY members: shallow runs blend the pixel and the one below it,
// steep runs the pixel and the one to its right.
struct RunMember {
    const char* name;
    bool steep;
    bool frame16;
    RunFunction function;
    RunFunction fast; // the faster forms' run (Sse2 and Avx2 alike)
};
constexpr int RunMemberCount = 4;
extern const RunMember runMembers[RunMemberCount];

// The run a form installs (RasterKernels::lineRun): the plain one, or the
// faster one of the other forms, which writes the same pixels.
RunFunction plainLineRun(const RunMember& member);
RunFunction tabledLineRun(const RunMember& member);

// Whether the faster runs blend the colour r, g, b (0..255) through their
// combined tables yet: they build them once a colour has drawn enough steps
// without them.
bool lineTablesFit(int r, int g, int b);

} // namespace Raster
} // namespace Heron
