/*
 * Checks the matrix, plane, bounding volume and vector arithmetic on small inputs whose results
 * can be worked out by hand. Matrix storage order comes first, because the later tests set
 * elements by index and rely on it. Results that involve rounding are compared within a tolerance,
 * while operations that must restore or preserve a value are compared bit for bit. The box tests
 * follow both the min and max corners and the six planes, which have to move together when a box
 * grows or merges. The volume test then combines matrix, box and sphere.
 */
#include "math/math3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Heron;

namespace {

// A tolerance of 0 asks for equal values, though 0 and -0 still count as equal here; sameBits
// tells them apart.
void expectNear(const Vector3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Stricter than ==: 0.0 and -0.0 differ. Whole objects are compared, so any padding bytes inside
// them would count too.
bool sameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// The sixteen values are all different and nonzero (0.25, -1, 0.75, -2, ...), so a swapped, lost
// or wrongly signed element shows up. They are exact in binary, which lets the tests compare bits.
Matrix4 sample()
{
    Matrix4 m;
    for (int i = 0; i < 16; ++i)
        m[i] = float(i + 1) * (i % 2 ? -0.5f : 0.25f);
    return m;
}

} // namespace

TEST(AngleConstants, DeriveFromTheShortPi)
{
    uint32_t bits;
    std::memcpy(&bits, &PI, sizeof bits);
    // Three steps below the float nearest to pi, 0x40490FDB. Both conversion factors are derived
    // from this value, so replacing it with a more exact pi would change them as well.
    EXPECT_EQ(bits, 0x40490FD8u);
    EXPECT_EQ(degreesPerRadian, 360.0f / (PI + PI));
    EXPECT_EQ(radiansPerDegree, (PI + PI) * 0.0027777778f);
    EXPECT_NEAR(degreesPerRadian * radiansPerDegree, 1.0f, 1e-6f);
}

TEST(MatrixStorage, IndicesFollowTheBlockTranslationBottomOrder)
{
    // A default matrix is the identity. Its ones sit at 0, 4 and 8, the diagonal of the 3x3 block,
    // and at 15, the corner of the bottom row.
    Matrix4 m;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], (i == 0 || i == 4 || i == 8 || i == 15) ? 1.0f : 0.0f) << i;
    for (int i = 0; i < 16; ++i)
        m[i] = float(i);
    // The 4x4 view of the same storage.
    const int expected[4][4] = {{0, 1, 2, 9}, {3, 4, 5, 10}, {6, 7, 8, 11}, {12, 13, 14, 15}};
    // The block fills 0 to 8 row by row, the translation 9 to 11 and the bottom row 12 to 15.
    // Hence at(1, 3), the y translation, is element 10 and not 7 as in a plain row-by-row 4x4
    // array.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.at(r, c), float(expected[r][c])) << r << "," << c;
    EXPECT_EQ(m.t.x, 9.0f);
    EXPECT_EQ(m.t.z, 11.0f);
    float raw[16];
    // Copying from the start of the object shows that the sixteen floats are contiguous and in
    // index order.
    std::memcpy(raw, &m, sizeof raw);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(raw[i], float(i));
}

TEST(MatrixStorage, FileOrderHoldsColumnsWithTheirTranslationComponent)
{
    float f[12];
    for (int i = 0; i < 12; ++i)
        f[i] = float(100 + i);
    Matrix34 m;
    m.fromFileOrder(f);
    // The file holds groups of four: three elements of a column, then one translation component.
    // The second group, 104 to 107, goes to elements 1, 4 and 7 and to t.y, which is element 10.
    const int fileIndex[12] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(m[i], float(100 + fileIndex[i])) << i;
}

TEST(MatrixOps, TransposeAndRowSwapRestoreAfterTheirPeriod)
{
    const Matrix4 original = sample();
    Matrix4 m = original;
    m.transpose();
    EXPECT_EQ(m[1], original[3]);
    EXPECT_EQ(m[6], original[2]);
    // Transposing affects the 3x3 block and leaves the translation where it was.
    EXPECT_EQ(m[9], original[9]);
    m.transpose();
    EXPECT_TRUE(sameBits(&m, &original, sizeof m));

    m.swapRowsYZ();
    // Row y takes the old row z, and row z takes the old row y negated. This is a quarter turn, so
    // the translation and bottom row checked below keep their values.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(m[c], original[c]);
        EXPECT_EQ(m[3 + c], original[6 + c]);
        EXPECT_EQ(m[6 + c], -original[3 + c]);
    }
    for (int i = 9; i < 16; ++i)
        EXPECT_EQ(m[i], original[i]);
    // With the call above this makes four. Rows (y, z) become (z, -y), (-y, -z), (-z, y) and then
    // (y, z) again; two calls would leave both rows negated.
    m.swapRowsYZ();
    m.swapRowsYZ();
    m.swapRowsYZ();
    EXPECT_TRUE(sameBits(&m, &original, sizeof m));
}

TEST(MatrixOps, ProductsPostMultiply)
{
    Matrix4 m = sample();
    const Matrix4 before = m;
    m.multiply(Matrix4());
    EXPECT_TRUE(sameBits(&m, &before, sizeof m));

    Matrix4 moved;
    moved.translate(1, 2, 3);
    Vector3 origin;
    moved.transformPoint(origin);
    expectNear(origin, 1, 2, 3);

    // The translation applies first, then the scale.
    Matrix4 scaled;
    // The origin goes to (1, 0, 0) and is then doubled to (2, 0, 0). In the other order the result
    // would be (1, 0, 0).
    scaled.scale(2, 2, 2);
    scaled.translate(1, 0, 0);
    Vector3 p;
    scaled.transformPoint(p);
    expectNear(p, 2, 0, 0);

    // this = this x b: b acts on the point first.
    Matrix4 rotate; // 90 degrees about z
    rotate[0] = 0;
    rotate[1] = -1;
    rotate[3] = 1;
    rotate[4] = 0;
    Matrix4 shift;
    shift.translate(5, 0, 0);
    // The shift takes the origin to (5, 0, 0) and the rotation turns that to (0, 5, 0).
    // Multiplying the other way round would rotate the origin onto itself and end at (5, 0, 0).
    Matrix4 combined = rotate;
    combined.multiply(shift);
    Vector3 q;
    combined.transformPoint(q);
    expectNear(q, 0, 5, 0);
}

TEST(MatrixOps, SquaringUsesTheOldValues)
{
    Matrix4 a = sample();
    Matrix4 copy = a;
    Matrix4 expected = a;
    expected.multiply(copy);
    // The argument is the matrix being written. A product stored element by element would read
    // entries it had already replaced, so the result must match the one computed from a separate
    // copy.
    a.multiply(a);
    EXPECT_TRUE(sameBits(&a, &expected, sizeof a));
}

TEST(MatrixOps, HomogeneousProductUsesTheBottomRow)
{
    Matrix4 m;
    m.translate(1, 2, 3);
    m[12] = 0;
    m[13] = 0;
    m[14] = -1; // w' = -z
    m[15] = 0;
    // The four arguments are both input and output. w' must come from the old z: -1 x 4 = -4,
    // whereas the updated z of 7 would give -7.
    float x = 1, y = 1, z = 4, w = 1;
    m.transformHomogeneous(x, y, z, w);
    EXPECT_FLOAT_EQ(x, 2);
    EXPECT_FLOAT_EQ(y, 3);
    EXPECT_FLOAT_EQ(z, 7);
    EXPECT_FLOAT_EQ(w, -4);

    Matrix3 r;
    r[1] = 2; // x' = x + 2y
    Vector3 d(1, 1, 1);
    r.transformDirection(d);
    expectNear(d, 3, 1, 1);
}

TEST(Planes, DistanceIsSigned)
{
    Plane plane;
    // d is minus the dot product of normal and point, here 2, and the distance is normal . p + d.
    // For (0, 0, -3) that is -3 + 2 = -1, the side the normal points away from.
    plane.set(Vector3(0, 0, 1), Vector3(0, 0, -2));
    EXPECT_FLOAT_EQ(plane.d, 2);
    EXPECT_FLOAT_EQ(plane.distance(Vector3(5, 5, 0)), 2);
    EXPECT_FLOAT_EQ(plane.distance(Vector3(0, 0, -3)), -1);
}

TEST(BoxBounds, OnePointBoxHasSixPlanesThroughIt)
{
    BoundingBox box;
    const Vector3 p(1, -2, 3);
    box.init(p);
    // The order is that of the plane indices: +y, -y, +x, -x, +z, -z. The comparison is by bits,
    // so zero components must be +0; negating a whole normal would produce -0 and fail.
    const Vector3 normals[6] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(box.planes[i].distance(p), 0.0f) << i;
        EXPECT_TRUE(sameBits(&box.planes[i].normal, &normals[i], sizeof(Vector3))) << i;
    }
    expectNear(box.min, 1, -2, 3, 0);
    expectNear(box.max, 1, -2, 3, 0);
}

TEST(BoxBounds, GrowMovesOnlyTheFacesItPasses)
{
    BoundingBox box;
    box.init(Vector3(0, 0, 0));
    box.grow(Vector3(2, 2, 2));
    const BoundingBox before = box;
    box.grow(Vector3(1, 1, 1));
    box.grow(Vector3(2, 0, 1)); // on the bounds: strict comparisons
    // The box spans 0 to 2, so (2, 0, 1) touches max x and min y. Treating that as growth would
    // keep the same bounds but replace the point stored in those planes, which the bit comparison
    // catches.
    EXPECT_TRUE(sameBits(&box, &before, sizeof box));

    box.grow(Vector3(3, 1, -1));
    expectNear(box.max, 3, 2, 2, 0);
    expectNear(box.min, 0, 0, -1, 0);
    // +x plane moved to the new max, -z plane to the new min; others stay.
    EXPECT_FLOAT_EQ(box.planes[BoundingBox::PlaneRight].distance(Vector3(3, 0, 0)), 0);
    EXPECT_FLOAT_EQ(box.planes[BoundingBox::PlaneBack].distance(Vector3(0, 0, -1)), 0);
    EXPECT_TRUE(sameBits(&box.planes[BoundingBox::PlaneTop], &before.planes[BoundingBox::PlaneTop], sizeof(Plane)));
    EXPECT_TRUE(sameBits(&box.planes[BoundingBox::PlaneLeft], &before.planes[BoundingBox::PlaneLeft], sizeof(Plane)));

    // This box spans -5..1, 1..9 and 1..1. Merged with 0..3, 0..2 and -1..2, it extends min x and
    // max y and leaves the other four bounds alone.
    BoundingBox other;
    other.init(Vector3(-5, 1, 1));
    other.grow(Vector3(1, 9, 1));
    box.merge(other);
    expectNear(box.min, -5, 0, -1, 0);
    expectNear(box.max, 3, 9, 2, 0);
    EXPECT_FLOAT_EQ(box.planes[BoundingBox::PlaneTop].distance(Vector3(0, 9, 0)), 0);
    EXPECT_FLOAT_EQ(box.planes[BoundingBox::PlaneLeft].distance(Vector3(-5, 0, 0)), 0);
}

TEST(BoxBounds, MovedPlanesPassThroughTheNewCorner)
{
    // A point beyond the box on several axes at once: every plane that moves
    // takes the final corner as its point, whatever the order of the axes.
    BoundingBox box;
    box.init(Vector3(0, 0, 0));
    box.grow(Vector3(5, 6, 7));
    // The point has to be taken after all axes are updated. Stored during the update, the x plane
    // could hold (5, 0, 0), which lies on the same plane but is not the corner.
    for (int plane : {BoundingBox::PlaneTop, BoundingBox::PlaneRight, BoundingBox::PlaneFront})
        expectNear(box.planes[plane].point, 5, 6, 7, 0);

    BoundingBox other;
    other.init(Vector3(-1, -2, -3));
    other.grow(Vector3(9, 1, 1));
    // The maximum becomes (9, 6, 7): x from the other box, y and z from this one. The plane that
    // moves takes this combined corner and not the other box's own (9, 1, 1).
    box.merge(other);
    expectNear(box.planes[BoundingBox::PlaneRight].point, 9, 6, 7, 0);
    for (int plane : {BoundingBox::PlaneBottom, BoundingBox::PlaneLeft, BoundingBox::PlaneBack})
        expectNear(box.planes[plane].point, -1, -2, -3, 0);
    // The +y and +z planes did not move and keep their point.
    expectNear(box.planes[BoundingBox::PlaneTop].point, 5, 6, 7, 0);
}

TEST(BoxBounds, CornersAreNumberedOneToEight)
{
    BoundingBox box;
    box.init(Vector3(-1, -2, -3));
    box.grow(Vector3(1, 2, 3));
    // Corners 1 to 4 go round the min z face and 5 to 8 round the max z face in the same order, so
    // corner i + 4 differs from corner i in z alone.
    const Vector3 expected[8] = {{-1, -2, -3}, {1, -2, -3}, {1, 2, -3}, {-1, 2, -3},
                                 {-1, -2, 3},  {1, -2, 3},  {1, 2, 3},  {-1, 2, 3}};
    for (int i = 1; i <= 8; ++i) {
        Vector3 c;
        box.corner(i, c);
        expectNear(c, expected[i - 1].x, expected[i - 1].y, expected[i - 1].z, 0);
    }
    // A number outside 1 to 8 leaves the output as it was, so a caller has to set it beforehand if
    // such numbers can occur.
    for (int outside : {0, 9, -1}) {
        Vector3 untouched(7, 7, 7);
        box.corner(outside, untouched);
        expectNear(untouched, 7, 7, 7, 0);
    }
}

TEST(SphereBounds, MergeCoversBothSpheres)
{
    struct Case {
        const char* what;
        Vector3 center;
        float radius;
        Vector3 otherCenter;
        float otherRadius;
        Vector3 expectedCenter;
        float expectedRadius;
    };
    // When neither sphere holds the other, the new diameter spans both along the line of centres.
    // In the overlapping case y runs from -3 to 6, giving radius 4.5 and centre 1.5. When one
    // sphere contains the other, touching included, the larger is the result.
    const Case cases[] = {
        {"other inside", {0, 0, 0}, 5, {1, 0, 0}, 2, {0, 0, 0}, 5},
        {"other touching inside", {0, 0, 0}, 5, {3, 0, 0}, 2, {0, 0, 0}, 5},
        {"apart", {0, 0, 0}, 1, {4, 0, 0}, 1, {2, 0, 0}, 3},
        // Spans -2..7 along x: the centre moves toward the smaller sphere.
        {"apart, unequal", {0, 0, 0}, 2, {6, 0, 0}, 1, {2.5f, 0, 0}, 4.5f},
        {"overlapping", {0, 0, 0}, 3, {0, 4, 0}, 2, {0, 1.5f, 0}, 4.5f},
        {"this inside other", {1, 0, 0}, 1, {0, 0, 0}, 5, {0, 0, 0}, 5},
        {"same centre, other larger", {2, 2, 2}, 1, {2, 2, 2}, 3, {2, 2, 2}, 3},
        {"same centre, other smaller", {2, 2, 2}, 3, {2, 2, 2}, 1, {2, 2, 2}, 3},
    };
    for (const Case& c : cases) {
        BoundingSphere sphere {c.center, c.radius};
        sphere.merge(BoundingSphere {c.otherCenter, c.otherRadius});
        SCOPED_TRACE(c.what);
        expectNear(sphere.center, c.expectedCenter.x, c.expectedCenter.y, c.expectedCenter.z);
        EXPECT_NEAR(sphere.radius, c.expectedRadius, 1e-5f);
        // Equal centres have distance 0 and so no direction to move along; dividing by that
        // distance would give an infinity or NaN.
        EXPECT_TRUE(std::isfinite(sphere.radius));
    }
}

TEST(VolumeTransform, RebuildsTheBoxAndScalesTheRadius)
{
    BoundingVolume volume;
    volume.box.init(Vector3(0, 0, 0));
    volume.box.grow(Vector3(2, 1, 1));
    volume.sphere = BoundingSphere {Vector3(1, 0.5f, 0.5f), 1.5f};
    volume.shape = 1;

    // Maps (x, y, z) to (10 - y, 3x, z). The box 0..2, 0..1, 0..1 becomes 9..10, 0..6, 0..1. The
    // new min x comes from the old max y, so transforming just the two extreme corners and keeping
    // their roles would be wrong.
    Matrix34 a; // 90 degrees about z, x scaled by 3, then moved by (10, 0, 0)
    a[0] = 0;
    a[1] = -1;
    a[3] = 3;
    a[4] = 0;
    a.t.set(10, 0, 0);
    volume.transform(a);
    expectNear(volume.box.min, 9, 0, 0);
    expectNear(volume.box.max, 10, 6, 1);
    expectNear(volume.sphere.center, 9.5f, 3, 0.5f);
    // 1.5 times the stretch of 3. The other two axes keep their length, so a radius scaled by an
    // average would no longer cover the stretched direction.
    EXPECT_FLOAT_EQ(volume.sphere.radius, 4.5f);
    EXPECT_EQ(volume.shape, 1);
    EXPECT_FLOAT_EQ(volume.box.planes[BoundingBox::PlaneTop].distance(Vector3(0, 6, 0)), 0);
}

TEST(VectorOps, DifferenceIsSecondMinusFirst)
{
    // Argument order matters: (4 - 1, 4 - 2, 4 - 3).
    const Vector3 d = Vector3::difference(Vector3(1, 2, 3), Vector3(4, 4, 4));
    expectNear(d, 3, 2, 1, 0);
    Vector3 v(3, 4, 0);
    EXPECT_FLOAT_EQ(v.length(), 5);
    v.add(Vector3(1, 1, 1));
    v.scale(2);
    expectNear(v, 8, 10, 2, 0);
    // x cross y gives +z, the right-handed convention; swapping the operands flips the sign.
    expectNear(cross(Vector3(1, 0, 0), Vector3(0, 1, 0)), 0, 0, 1, 0);
}
