// Vector, matrix and bounds arithmetic. Sums are carried in double and
// rounded to float where they are stored.
#include "math/math3d.h"

#include "foundation/simd.h"

#include <cmath>

namespace Heron {

float Vector3::length() const
{
    // Widening before squaring keeps a large component from overflowing; a float square already
    // does so near 1.8e19.
    double xx = x, yy = y, zz = z;
    return float(std::sqrt(xx * xx + yy * yy + zz * zz));
}

float dot(const Vector3& a, const Vector3& b)
{
    return float(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z);
}

Vector3 cross(const Vector3& a, const Vector3& b)
{
    // The product of two floats is exact in double, so nearly parallel vectors lose little in the
    // subtractions. The order is right-handed: x cross y gives +z.
    return Vector3(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                   float(double(a.x) * b.y - double(a.y) * b.x));
}

// --- Matrix3 ---------------------------------------------------------------

void Matrix3::identity()
{
    // Indices 0, 4 and 8 are the diagonal, since element (r, c) is m[3r + c].
    for (int i = 0; i < 9; ++i)
        m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

void Matrix3::transformDirection(Vector3& d) const
{
    // All three inputs are copied first because d is overwritten row by row while the later rows
    // still need the old x and y.
    double x = d.x, y = d.y, z = d.z;
    d.x = float(m[0] * x + m[1] * y + m[2] * z);
    d.y = float(m[3] * x + m[4] * y + m[5] * z);
    d.z = float(m[6] * x + m[7] * y + m[8] * z);
}

static void swapFloats(float& a, float& b)
{
    float k = a;
    a = b;
    b = k;
}

void Matrix3::transpose()
{
    swapFloats(m[1], m[3]);
    swapFloats(m[2], m[6]);
    swapFloats(m[5], m[7]);
}

// Acts on the left, unlike multiply(): the result is the old matrix followed by y' = z, z' = -y. A
// column (1, 2, 5) becomes (1, 5, -2). The minus sign keeps the determinant, so a rotation stays a
// rotation. A translation held by a derived level is not touched.
void Matrix3::swapRowsYZ()
{
    for (int c = 0; c < 3; ++c) {
        float row1 = m[3 + c];
        m[3 + c] = m[6 + c];
        m[6 + c] = -row1;
    }
}

float Matrix3::columnLength(int c) const
{
    // Entries of one column lie three apart in row-major storage.
    double a = m[c], b = m[3 + c], d = m[6 + c];
    return float(std::sqrt(a * a + b * b + d * d));
}

float Matrix3::largestColumnLength() const
{
    float best = columnLength(0);
    for (int c = 1; c < 3; ++c) {
        float l = columnLength(c);
        if (l > best)
            best = l;
    }
    return best;
}

// --- Matrix34 --------------------------------------------------------------

void Matrix34::transformPoint(Vector3& p) const
{
    double x = p.x, y = p.y, z = p.z;
    p.x = float(m[0] * x + m[1] * y + m[2] * z + t.x);
    p.y = float(m[3] * x + m[4] * y + m[5] * z + t.y);
    p.z = float(m[6] * x + m[7] * y + m[8] * z + t.z);
}

void Matrix34::fromFileOrder(const float f[12])
{
    // Here k is the file's group and i the row inside it, so f[1] lands in m[3] and f[4] in m[1].
    // Each group's fourth float, skipped by this loop, is a translation component.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            m[3 * i + k] = f[4 * k + i];
    t.set(f[3], f[7], f[11]);
}

// --- Matrix4 ---------------------------------------------------------------

Matrix4::Matrix4(const Matrix34& a)
{
    static_cast<Matrix34&>(*this) = a;
    bottom[0] = bottom[1] = bottom[2] = 0;
    corner = 1;
}

// Storage index of element (row, column): the 3x3 block, then the
// translation column, then the bottom row.
static int storageIndex(int row, int column)
{
    // The bottom row must be tested first: (3, 3) has to give 15, while the column test would turn
    // it into 12, the first bottom entry.
    if (row == 3)
        return 12 + column;
    if (column == 3)
        return 9 + row;
    return 3 * row + column;
}

float& Matrix4::at(int row, int column) { return (*this)[storageIndex(row, column)]; }

float Matrix4::at(int row, int column) const { return (*this)[storageIndex(row, column)]; }

void Matrix4::readElements(double e[4][4]) const
{
    // One pass fills row r and also entry r of the bottom row, which leaves only the corner.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            e[r][c] = double(m[3 * r + c]);
        e[r][3] = double(r == 0 ? t.x : r == 1 ? t.y : t.z);
        e[3][r] = double(bottom[r]);
    }
    e[3][3] = double(corner);
}

void Matrix4::multiply(const Matrix4& b)
{
    // Each element: s = 0, then s += a(r, k) b(k, c) for k = 0 .. 3 in
    // double precision, rounded to float. Both are read first: b may be this.
    double x[4][4], y[4][4];
    readElements(x);
    b.readElements(y);
    float product[4][4];
#if HERON_WASM_SIMD128
    // Two columns side by side in the lanes of doubles, each lane the sum
    // below in its order.
    for (int r = 0; r < 4; ++r) {
        // low gathers columns 0 and 1 of the result row, high columns 2 and 3.
        v128_t low = wasm_f64x2_splat(0.0), high = low;
        for (int k = 0; k < 4; ++k) {
            const v128_t a = wasm_f64x2_splat(x[r][k]);
            low = wasm_f64x2_add(low, wasm_f64x2_mul(a, wasm_v128_load(&y[k][0])));
            high = wasm_f64x2_add(high, wasm_f64x2_mul(a, wasm_v128_load(&y[k][2])));
        }
        // Each demotion leaves its two floats in lanes 0 and 1; shuffle indices 4 and 5 are those
        // lanes of the second operand, so the row is stored in column order.
        wasm_v128_store(product[r],
                        wasm_i32x4_shuffle(opaqueVector(wasm_f32x4_demote_f64x2_zero(low)),
                                           opaqueVector(wasm_f32x4_demote_f64x2_zero(high)), 0, 1, 4, 5));
    }
#else
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += x[r][k] * y[k][c];
            product[r][c] = float(sum);
        }
#endif
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m[3 * r + c] = product[r][c];
        bottom[r] = product[3][r];
    }
    t.set(product[0][3], product[1][3], product[2][3]);
    corner = product[3][3];
}

void Matrix4::scale(float sx, float sy, float sz)
{
    // Multiplying on the right scales the columns, so the existing translation stays as it was.
    Matrix4 s;
    s.m[0] = sx;
    s.m[4] = sy;
    s.m[8] = sz;
    multiply(s);
}

void Matrix4::translate(float tx, float ty, float tz)
{
    // The offset goes through the current matrix: after scale(2, 2, 2), translate(1, 0, 0) moves
    // the result by 2 along x.
    Matrix4 s;
    s.t.set(tx, ty, tz);
    multiply(s);
}

void Matrix4::transformHomogeneous(float& x, float& y, float& z, float& w) const
{
    // The result is not divided by w; that is left to the caller.
    const double in[4] = {x, y, z, w};
    double out[4];
    for (int r = 0; r < 4; ++r) {
        double s = 0;
        for (int k = 0; k < 4; ++k)
            s += at(r, k) * in[k];
        out[r] = s;
    }
    x = float(out[0]);
    y = float(out[1]);
    z = float(out[2]);
    w = float(out[3]);
}

// --- Plane -----------------------------------------------------------------

void Plane::set(const Vector3& normal_, const Vector3& point_)
{
    normal = normal_;
    point = point_;
    // For normal (0, 1, 0) through (0, 5, 0), d is -5, and distance() of (0, 7, 0) gives 2.
    d = -dot(normal, point);
}

float Plane::distance(const Vector3& q) const
{
    // This is a true distance only for a unit normal; set() does not normalize.
    return float(double(normal.x) * q.x + double(normal.y) * q.y + double(normal.z) * q.z + d);
}

// --- BoundingBox -----------------------------------------------------------

void BoundingBox::init(const Vector3& p)
{
    min = p;
    max = p;
    // The six normals are fixed here; stretch() passes them back unchanged and moves only the
    // points.
    planes[PlaneTop].set(Vector3(0, 1, 0), p);
    planes[PlaneBottom].set(Vector3(0, -1, 0), p);
    planes[PlaneRight].set(Vector3(1, 0, 0), p);
    planes[PlaneLeft].set(Vector3(-1, 0, 0), p);
    planes[PlaneFront].set(Vector3(0, 0, 1), p);
    planes[PlaneBack].set(Vector3(0, 0, -1), p);
}

// The bounds move first, axis by axis; then every face plane whose bound
// moved passes through the new corner (max for the + planes, min for the -
// planes), so a moved plane's point is the box's corner, not a half-updated
// one.
void BoundingBox::stretch(const Vector3& high, const Vector3& low)
{
    static float Vector3::*const axes[3] = {&Vector3::x, &Vector3::y, &Vector3::z};
    // These tables map axis x, y, z to its planes, because the plane enum starts with y.
    static const int maxPlanes[3] = {PlaneRight, PlaneTop, PlaneFront};
    static const int minPlanes[3] = {PlaneLeft, PlaneBottom, PlaneBack};
    bool maxMoved[3] = {}, minMoved[3] = {};
    for (int a = 0; a < 3; ++a) {
        float Vector3::*axis = axes[a];
        // A NaN coordinate fails both comparisons and leaves the bounds alone.
        if (high.*axis > max.*axis) {
            max.*axis = high.*axis;
            maxMoved[a] = true;
        }
        if (low.*axis < min.*axis) {
            min.*axis = low.*axis;
            minMoved[a] = true;
        }
    }
    // Growing a box from (0, 0, 0)-(1, 1, 1) by (2, 0.5, 3) resets the right and front planes
    // through (2, 1, 3). The top plane keeps its old point, which still lies on y = 1.
    for (int a = 0; a < 3; ++a) {
        if (maxMoved[a])
            planes[maxPlanes[a]].set(planes[maxPlanes[a]].normal, max);
        if (minMoved[a])
            planes[minPlanes[a]].set(planes[minPlanes[a]].normal, min);
    }
}

void BoundingBox::grow(const Vector3& p) { stretch(p, p); }

// A default-built box already holds the origin, so merging into one keeps the origin inside; start
// with init() or a copy to avoid that.
void BoundingBox::merge(const BoundingBox& other) { stretch(other.max, other.min); }

void BoundingBox::corner(int i, Vector3& out) const
{
    if (i < 1 || i > 8)
        return;
    // Corners run round the low-z face, then round the high-z face in the same order: corner 1 is
    // min and corner 7 is max.
    static const bool highX[8] = {false, true, true, false, false, true, true, false};
    static const bool highY[8] = {false, false, true, true, false, false, true, true};
    const bool highZ = i >= 5;
    out.set(highX[i - 1] ? max.x : min.x, highY[i - 1] ? max.y : min.y, highZ ? max.z : min.z);
}

// --- BoundingSphere --------------------------------------------------------

void BoundingSphere::merge(const BoundingSphere& other)
{
    const double dx = double(center.x) - other.center.x;
    const double dy = double(center.y) - other.center.y;
    const double dz = double(center.z) - other.center.z;
    const float d = float(std::sqrt(dx * dx + dy * dy + dz * dz));
    // The other sphere already lies inside this one. The negated test also returns when a NaN is
    // involved.
    if (!(double(d) + other.radius > radius))
        return;
    if (double(d) + radius <= other.radius) {
        // This sphere lies inside the other one (the same centre included):
        // the other one is the answer. The general formula below would
        // shrink it here, or divide by zero for coinciding centres.
        *this = other;
        return;
    }
    // The new diameter spans both far sides. With radius 1 at x = 0 and the other of radius 3 at x
    // = 4, reach is 4, k is 0.25 and the centre lands at x = 3, covering -1 to 7.
    const double reach = (double(d) + radius + other.radius) * 0.5;
    // d cannot be zero here: with equal centres one of the two returns above has been taken.
    const double k = (reach - other.radius) / d;
    center.set(float(other.center.x + dx * k), float(other.center.y + dy * k), float(other.center.z + dz * k));
    radius = float(reach);
}

// --- BoundingVolume --------------------------------------------------------

void BoundingVolume::transform(const Matrix34& a)
{
    // The corners must come from a copy, as init() and grow() overwrite box during the loop.
    const BoundingBox source = box;
    Vector3 p;
    source.corner(1, p);
    a.transformPoint(p);
    // Restarting from the first transformed corner drops the old extents. The box stays
    // axis-aligned, so repeated rotations can inflate it: a unit square turned by 45 degrees
    // becomes about 1.41 wide, and turning it back gives 2, not 1.
    box.init(p);
    for (int i = 2; i <= 8; ++i) {
        source.corner(i, p);
        a.transformPoint(p);
        box.grow(p);
    }
    a.transformPoint(sphere.center);
    // Under a scale of (1, 2, 3) a radius of 2 becomes 6, following the longest axis.
    sphere.radius = float(double(sphere.radius) * a.largestColumnLength());
}

} // namespace Heron
