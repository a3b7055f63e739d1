// The render driver's operations (all but primitive assembly) and the table
// that holds them in slot order.
#include "raster/render_driver.h"

#include "foundation/exception.h"
#include "math/math3d.h"
#include "pixels/bitmap.h"
#include "raster/pipeline.h"
#include "raster/render_state.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace Heron {

namespace {

RenderState& state() { return renderState; }

// ---- Textures ---------------------------------------------------------------

void genTexture(uint32_t* id)
{
    RenderState& s = state();
    const uint32_t next = s.lastTextureId + 1; // wraps from 0xFFFFFFFF to 0
    // The table has a fixed number of entries; an id past it could never be
    // registered or bound.
    if (next >= RenderState::TextureCapacity)
        throw Exception(Exception::Category::None, Exception::Code::TooBig, "RenderDriver::genTexture()");
    s.lastTextureId = next;
    *id = next;
}

void texImage(uint32_t id, Bitmap* image)
{
    RenderState& s = state();
    if (id >= RenderState::TextureCapacity)
        throw Exception(Exception::Category::None, Exception::Code::TooBig, "RenderDriver::texImage()");
    s.textures[id] = image;
    if (image == nullptr || s.frame == nullptr)
        return;

    // Textures are kept in the frame's pixel family so the span functions
    // read them without converting; indexed ones keep their indices and get
    // a palette in the frame's pixel format.
    const bool indexed = (image->format.code & 0x10) != 0; // indexed or Grey8
    int target = 0;
    switch (s.frame->format.code) {
    case RGB565: target = indexed ? Indexed8Pal16 : RGB565; break;
    case ARGB8888: target = indexed ? Indexed8Pal32 : ARGB8888; break;
    default: return;
    }
    if (image->format.code != target)
        image->convert(target);
}

// Detail of the failed binding: the scene was never prepared for the Screen.
// 0xF3 is the o with acute accent in the single-byte Latin-1 character set.
constexpr const char* notPreparedDetail = "haz un scene.prepare(Screen), mel\xF3n! =)\n";

Bitmap* registeredTexture(uint32_t id)
{
    const RenderState& s = state();
    // Before the first genTexture every id passes the first test; the second
    // keeps such an id inside the table.
    if (id > s.lastTextureId || id >= RenderState::TextureCapacity)
        throw Exception(Exception::Category::None, Exception::Code::None, notPreparedDetail);
    return s.textures[id];
}

void bindTexture(uint32_t id) { state().texture = registeredTexture(id); }
void bindEnvTexture(uint32_t id) { state().envTexture = registeredTexture(id); }

// ---- Matrices ---------------------------------------------------------------

void matrixMode(int mode)
{
    RenderState& s = state();
    switch (mode) {
    case MatrixModelView: s.currentMatrix = s.modelViewTop; break;
    case MatrixProjection: s.currentMatrix = s.projectionTop; break;
    case MatrixSpare: s.currentMatrix = s.spareTop; break;
    default: break; // unknown modes keep the current selection
    }
    s.currentMode = mode;
}

void loadIdentity()
{
    state().current().identity();
    state().invalidateDerived();
}

void loadMatrix(const Matrix4* m)
{
    state().current() = *m;
    state().invalidateDerived();
}

void multMatrix(const Matrix4* m)
{
    state().current().multiply(*m);
    state().invalidateDerived();
}

void translate(float x, float y, float z)
{
    state().current().translate(x, y, z);
    state().invalidateDerived();
}

Vector3 unitVector(double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    return Vector3(float(x / length), float(y / length), float(z / length));
}

void setPlane(Plane& plane, const Vector3& normal, float d, const Vector3& point)
{
    plane.normal = normal;
    plane.d = d;
    plane.point = point;
}

void perspective(float fovDegrees, float zNear, float zFar)
{
    RenderState& s = state();
    const float a = float(double(fovDegrees) * 0.5 * double(radiansPerDegree));
    const float t = float(std::sin(double(a)) / std::cos(double(a)));
    const float ty = float(0.75 * double(t)); // the frame's 4:3 aspect

    const double n = zNear, f = zFar;
    Matrix4 p;
    for (int i = 0; i < 16; ++i)
        p[i] = 0.0f;
    p.at(0, 0) = float(n / double(t));
    p.at(1, 1) = float(n / double(ty));
    p.at(2, 2) = float(-(f + n) / (f - n));
    p.at(2, 3) = -1.0f;
    p.at(3, 2) = float(-2.0 * f * n / (f - n));
    p.at(3, 3) = 0.0f;
    s.current().multiply(p);
    s.invalidateDerived();

    // Eye space looks along -z; a positive signed distance lies outside.
    // The side planes pass through the eye, so their d is exactly 0.
    setPlane(s.planes[PlaneNear], Vector3(0, 0, 1), zNear, Vector3(0, 0, -zNear));
    setPlane(s.planes[PlaneFar], Vector3(0, 0, -1), -zFar, Vector3(0, 0, -zFar));
    setPlane(s.planes[PlaneTop], unitVector(0, n, ty), 0.0f, Vector3(0, ty, -zNear));
    setPlane(s.planes[PlaneBottom], unitVector(0, -n, ty), 0.0f, Vector3(0, -ty, -zNear));
    setPlane(s.planes[PlaneLeft], unitVector(-n, 0, t), 0.0f, Vector3(-t, 0, -zNear));
    setPlane(s.planes[PlaneRight], unitVector(n, 0, t), 0.0f, Vector3(t, 0, -zNear));
}

void end() { }

// ---- Viewport and frame -----------------------------------------------------

float clampUnit(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// Truncation toward zero that saturates instead of overflowing.
int truncToInt(double value)
{
    if (!(value == value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

void viewport(float x, float y, float w, float h)
{
    RenderState& s = state();
    const float frameWidth = s.frame ? float(s.frame->width) : 0.0f;
    const float frameHeight = s.frame ? float(s.frame->height) : 0.0f;
    const float left = frameWidth * clampUnit(x);
    const float top = frameHeight * clampUnit(y);
    const float width = frameWidth * clampUnit(w);
    const float height = frameHeight * clampUnit(h);

    s.clipLeft = left;
    s.clipTop = top;
    s.clipRight = left + width;
    s.clipBottom = top + height;

    // The projection window is the smallest 4:3 rectangle that covers the
    // viewport, centred on it.
    if (double(width) * 3.0 * 0.25 > double(height)) {
        s.projWidth = truncToInt(width);
        s.projHeight = truncToInt(double(width) * 3.0 * 0.25);
    } else {
        s.projWidth = truncToInt(double(height) * 4.0 * double(0.33333334f));
        s.projHeight = truncToInt(height);
    }
    s.centerX = truncToInt(double(left) + double(width) / 2.0);
    s.centerY = truncToInt(double(top) + double(height) / 2.0);
}

void clear(uint32_t flags)
{
    RenderState& s = state();
    if (s.frame == nullptr)
        return;
    s.frame->resetDirty();
    if (flags & ClearColorBuffer)
        s.frame->clear(s.clearColorValue);
    if (flags & ClearDepthBuffer) {
        if (s.depthBase >= RenderState::DepthStep) {
            s.depthBase -= RenderState::DepthStep;
        } else {
            // The base cannot go lower: start again from the top with a
            // buffer that holds only the farthest value.
            std::fill_n(s.depthBuffer.get(), size_t(s.depthWidth) * s.depthHeight, RenderState::DepthFar);
            s.depthBase = RenderState::DepthBaseStart;
        }
    }
}

void setClearColor(const Color* rgb) { state().clearColorValue = *rgb; }

void setAuxValue(int32_t value) { state().auxValue = value; }

// ---- Vertex arrays and visibility tests -------------------------------------

void loadVertexArray(int count, const float* xyz)
{
    RenderState& s = state();
    for (int i = 0; i < count; ++i) {
        const size_t at = size_t(i) * 3;
        float x = xyz[at], y = xyz[at + 1], z = xyz[at + 2], w = 1.0f;
        s.combined.transformHomogeneous(x, y, z, w);
        s.positionCache[at + 2] = z; // the highest index first: grows once
        s.positionCache[at] = x;
        s.positionCache[at + 1] = y;
    }
    s.positionCount = std::max(count, 0);
}

void loadNormalArray(int count, const float* xyz)
{
    RenderState& s = state();
    for (int i = 0; i < count; ++i) {
        const size_t at = size_t(i) * 3;
        // Normals are directions: w = 0, so the translation does not move them.
        float x = xyz[at], y = xyz[at + 1], z = xyz[at + 2], w = 0.0f;
        s.modelView().transformHomogeneous(x, y, z, w);
        s.normalCache[at + 2] = z;
        s.normalCache[at] = x;
        s.normalCache[at + 1] = y;
    }
    s.normalCount = std::max(count, 0);
}

bool facesViewer(Vector3* normal, Vector3* point)
{
    RenderState& s = state();
    s.normalMatrix.transformDirection(*normal);
    s.modelView().transformPoint(*point);
    return facesEye(*normal, *point);
}

uint32_t pointOutcode(Vector3* p)
{
    RenderState& s = state();
    s.modelView().transformPoint(*p);
    uint32_t code = 0;
    for (int i = 0; i < PlaneCount; ++i)
        if (s.planes[i].distance(*p) >= 0.0f) // on the plane counts as beyond
            code |= 1u << i;
    return code;
}

int32_t sphereOutcode(float* sphere)
{
    RenderState& s = state();
    Vector3 center(sphere[0], sphere[1], sphere[2]);
    s.modelView().transformPoint(center);
    sphere[0] = center.x;
    sphere[1] = center.y;
    sphere[2] = center.z;

    if (!s.sphereScaleValid) {
        const Matrix4& m = s.normalMatrix;
        float largest = 0.0f;
        for (int row = 0; row < 3; ++row) {
            const float length = Vector3(m[3 * row], m[3 * row + 1], m[3 * row + 2]).length();
            largest = std::max(largest, length);
        }
        s.sphereScale = largest;
        s.sphereScaleValid = true;
    }
    const float radius = s.sphereScale * sphere[3];

    for (int i = 0; i < PlaneCount; ++i)
        if (s.planes[i].distance(center) > radius)
            return -1; // wholly outside this plane
    int32_t code = 0;
    for (int i = 0; i < PlaneCount; ++i)
        if (s.planes[i].distance(center) >= -radius)
            code |= int32_t(1) << i;
    return code;
}

void setClipMask(uint32_t mask) { state().clipMask = mask; }

// ---- Colours ----------------------------------------------------------------

// Channels are expected in 0..1 and are not clamped; the packed forms are
// made once here, not per pixel.
void packColor(const Color& c, int& r, int& g, int& b, uint32_t& rgb32, uint32_t& rgb16)
{
    r = truncToInt(double(c.r) * 255.0);
    g = truncToInt(double(c.g) * 255.0);
    b = truncToInt(double(c.b) * 255.0);
    const uint32_t ur = uint32_t(r), ug = uint32_t(g), ub = uint32_t(b);
    rgb32 = (ur << 16) | (ug << 8) | ub;
    rgb16 = ((ur & ~7u) << 8) | ((ug & ~3u) << 3) | (ub >> 3); // 5-6-5
}

void color(const Color* rgb)
{
    RenderState& s = state();
    packColor(*rgb, s.flatR, s.flatG, s.flatB, s.flat32, s.flat16);
}

void secondaryColor(const Color* rgb)
{
    RenderState& s = state();
    packColor(*rgb, s.secondaryR, s.secondaryG, s.secondaryB, s.secondary32, s.secondary16);
}

// ---- Vertices and caps ------------------------------------------------------

void resetVertices()
{
    RenderState& s = state();
    s.pendingCount = 0;
    s.positionCount = 0;
    s.normalCount = 0;
}

// The state bit of a cap code; 0 for codes that switch nothing (15, 16 and
// every unknown value).
uint32_t capBit(int cap)
{
    switch (cap) {
    case CapWireframe: return CapBitWireframe;
    case CapSolid: return CapBitSolid;
    case CapTexture: return CapBitTexture;
    case CapSphereMap: return CapBitSphereMap;
    case CapDepth: return CapBitDepth;
    case CapDepthPair: return CapBitDepthPair;
    case CapColorKey: return CapBitColorKey;
    default: return 0;
    }
}

void enable(int cap) { state().caps |= capBit(cap); }
void disable(int cap) { state().caps &= ~capBit(cap); }

} // namespace

bool isStandardDriver(const RenderDriver& d)
{
    static const RenderDriver standard = [] {
        RenderDriver table;
        fillRenderDriver(table);
        return table;
    }();
    return std::memcmp(&d, &standard, sizeof(RenderDriver)) == 0;
}

void fillRenderDriver(RenderDriver& d)
{
    d.genTexture = genTexture;
    d.texImage = texImage;
    d.bindTexture = bindTexture;
    d.bindEnvTexture = bindEnvTexture;
    d.matrixMode = matrixMode;
    d.loadIdentity = loadIdentity;
    d.loadMatrix = loadMatrix;
    d.multMatrix = multMatrix;
    d.translate = translate;
    d.begin = Raster::begin;
    d.perspective = perspective;
    d.end = end;
    d.viewport = viewport;
    d.clear = clear;
    d.setClearColor = setClearColor;
    d.setAuxValue = setAuxValue;
    d.loadVertexArray = loadVertexArray;
    d.loadNormalArray = loadNormalArray;
    d.facesViewer = facesViewer;
    d.vertex = Raster::vertex;
    d.arrayVertex = Raster::arrayVertex;
    d.arrayVertexNormal = Raster::arrayVertexNormal;
    d.pointOutcode = pointOutcode;
    d.sphereOutcode = sphereOutcode;
    d.setClipMask = setClipMask;
    d.color = color;
    d.secondaryColor = secondaryColor;
    d.resetVertices = resetVertices;
    d.enable = enable;
    d.disable = disable;
}

} // namespace Heron
