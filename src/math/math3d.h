// The geometric vocabulary of the 3D engine: a three-float vector, three
// matrix levels (3x3 rotation, 3x4 rigid transform, 4x4 transform), a plane,
// an axis-aligned box with its six face planes, a sphere, and the bounding
// volume every scene node carries. Plain value types, no heap, no virtuals.
//
// Matrices act on column vectors and every matrix operation post-multiplies
// (this = this x other, so `other` is applied to a point first). Storage order
// is part of the contract with the render driver and the scene reader:
//   m[0..8]   the 3x3 block, row-major: element (r, c) is m[3r + c]
//   m[9..11]  the translation column (tx, ty, tz)
//   m[12..14] the bottom row's first three entries, m[15] the bottom-right
// Every level is reached with operator[] by that index.
#pragma once

#include <cstdint>

namespace Heron {

// 3.141592 as a float (bits 0x40490FD8), deliberately not the correctly
// rounded pi: the angle factors below are derived from it.
inline constexpr float PI = 3.141592f;
inline constexpr float degreesPerRadian = 360.0f / (PI + PI);
// 1/360 is taken as the float 0.0027777778 before the product.
inline constexpr float radiansPerDegree = (PI + PI) * 0.0027777778f;

class Vector3 {
public:
    Vector3() = default;
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) { }

    void set(float x_, float y_, float z_)
    {
        x = x_;
        y = y_;
        z = z_;
    }
    // b - a.
    static Vector3 difference(const Vector3& a, const Vector3& b) { return Vector3(b.x - a.x, b.y - a.y, b.z - a.z); }
    void add(const Vector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
    }
    void scale(float s)
    {
        x *= s;
        y *= s;
        z *= s;
    }
    float length() const;

    float x = 0, y = 0, z = 0;
};
static_assert(sizeof(Vector3) == 12, "three floats, no fourth component");

float dot(const Vector3& a, const Vector3& b);
Vector3 cross(const Vector3& a, const Vector3& b);

class Matrix3 {
public:
    Matrix3() { identity(); }

    // The 3x3 block becomes the identity (the other levels add their parts).
    void identity();

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }

    // d = M.d, in place.
    void transformDirection(Vector3& d) const;
    // Swaps m[1]<->m[3], m[2]<->m[6], m[5]<->m[7].
    void transpose();
    // Rows become (row0, row2, -row1).
    void swapRowsYZ();
    // Length of column c (0..2) of the 3x3 block.
    float columnLength(int c) const;
    // The largest of the three column lengths: how much the block can
    // stretch a distance.
    float largestColumnLength() const;

    float m[9];
};

class Matrix34 : public Matrix3 {
public:
    Matrix34() { identity(); }

    void identity()
    {
        Matrix3::identity();
        t.set(0, 0, 0);
    }

    // Index 0..11: the 3x3 block, then tx, ty, tz.
    float& operator[](int i) { return i < 9 ? m[i] : (i == 9 ? t.x : (i == 10 ? t.y : t.z)); }
    float operator[](int i) const { return i < 9 ? m[i] : (i == 9 ? t.x : (i == 10 ? t.y : t.z)); }

    // p = M.p + t, in place.
    void transformPoint(Vector3& p) const;
    // The scene file's order of a 3x4 transform: each group of four floats is
    // one column of the 3x3 block followed by one translation component.
    void fromFileOrder(const float f[12]);

    Vector3 t;
};

class Matrix4 : public Matrix34 {
public:
    Matrix4() { identity(); }
    // `a` with the bottom row (0, 0, 0, 1).
    explicit Matrix4(const Matrix34& a);

    void identity()
    {
        Matrix34::identity();
        bottom[0] = bottom[1] = bottom[2] = 0;
        corner = 1;
    }

    // Index 0..15 in the storage order above.
    float& operator[](int i) { return i < 12 ? Matrix34::operator[](i) : (i < 15 ? bottom[i - 12] : corner); }
    float operator[](int i) const { return i < 12 ? Matrix34::operator[](i) : (i < 15 ? bottom[i - 12] : corner); }
    // Element (row, column) of the 4x4 matrix.
    float& at(int row, int column);
    float at(int row, int column) const;
    // Every element by row and column, as doubles, read once (without the
    // storage look-up of at()).
    void readElements(double e[4][4]) const;

    // this = this x b (b applied first). Safe when b is this matrix.
    void multiply(const Matrix4& b);
    // this = this x S, S = diag(sx, sy, sz, 1).
    void scale(float sx, float sy, float sz);
    // this = this x T, T the identity with translation (tx, ty, tz).
    void translate(float tx, float ty, float tz);
    // The full 4x4 product on (x, y, z, w), in place.
    void transformHomogeneous(float& x, float& y, float& z, float& w) const;

    float bottom[3];
    float corner;
};
static_assert(sizeof(Matrix4) == 16 * sizeof(float), "sixteen floats in storage order");

class Plane {
public:
    // Stores both and keeps d = -(normal . point).
    void set(const Vector3& normal_, const Vector3& point_);
    // Signed distance: positive on the side the normal points to.
    float distance(const Vector3& q) const;

    Vector3 normal;
    float d = 0;
    Vector3 point;
};

// Axis-aligned box; planes are its outward faces in the order +y, -y, +x,
// -x, +z, -z, the + planes through max and the - planes through min.
class BoundingBox {
public:
    enum : int { PlaneTop = 0, PlaneBottom, PlaneRight, PlaneLeft, PlaneFront, PlaneBack };

    BoundingBox() { init(Vector3()); }

    // A box holding only p.
    void init(const Vector3& p);
    // Strict comparisons: a coordinate equal to a bound changes nothing.
    void grow(const Vector3& p);
    void merge(const BoundingBox& other);
    // Corner i = 1..8 (bit pattern: x max for 2, 3, 6, 7; y max for 3, 4,
    // 7, 8; z max for 5..8). Any other i leaves `out` untouched.
    void corner(int i, Vector3& out) const;

    Vector3 min;
    Vector3 max;
    Plane planes[6];

private:
    // Moves max up to `high` and min down to `low` where they pass them.
    void stretch(const Vector3& high, const Vector3& low);
};

class BoundingSphere {
public:
    // Grows this sphere to hold `other` as well.
    void merge(const BoundingSphere& other);

    Vector3 center;
    float radius = 0;
};

class BoundingVolume {
public:
    enum : int32_t { ShapeUnknown = -1, ShapeBox = 0, ShapeCube = 1 };

    // The volume of the same geometry after `a`: box rebuilt from the eight
    // transformed corners, centre transformed, radius scaled by the largest
    // column length, shape kept.
    void transform(const Matrix34& a);

    BoundingBox box;
    BoundingSphere sphere;
    int32_t shape = ShapeUnknown;
};

} // namespace Heron
