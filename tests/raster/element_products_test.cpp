// The matrix products read the elements once into tables; they must give
// the element-by-element results (and the transforms Matrix4's and
// Matrix34's own) bit for bit, for matrices of every magnitude and for a
// matrix multiplied by itself.
#include "math/math3d.h"
#include "raster/pipeline.h"
#include "raster/render_state.h"
#include "wild_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

using namespace Heron;
using Raster::ElementTransform;
using Raster::MatrixElements;

struct Values {
    std::mt19937 random {20261221};
    float next() { return WildValues::value(random); }
    Matrix4 matrix() { return WildValues::matrix(random); }
};

bool same(const Matrix4& a, const Matrix4& b) { return std::memcmp(&a, &b, sizeof(Matrix4)) == 0; }
bool same(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// The product element by element through at(): s = 0, then s += a(r, k)
// b(k, c) for k = 0 .. 3 in double precision, rounded to float.
Matrix4 productByElements(const Matrix4& a, const Matrix4& b)
{
    Matrix4 p;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += double(a.at(r, k)) * b.at(k, c);
            p.at(r, c) = float(s);
        }
    return p;
}

TEST(ElementProducts, MultiplyIsTheElementProductIncludingOnItself)
{
    Values values;
    for (int i = 0; i < 2000; ++i) {
        const Matrix4 a = values.matrix(), b = values.matrix();
        Matrix4 got = a;
        got.multiply(b);
        ASSERT_TRUE(same(productByElements(a, b), got)) << "product " << i;
        Matrix4 squared = a;
        squared.multiply(squared);
        ASSERT_TRUE(same(productByElements(a, a), squared)) << "square " << i;
    }
}

TEST(ElementProducts, TransformsAreTheMatrixTransforms)
{
    Values values;
    for (int i = 0; i < 2000; ++i) {
        const Matrix4 a = values.matrix();
        const MatrixElements elements(a);
        const ElementTransform transform(a);
        float x = values.next(), y = values.next(), z = values.next(), w = values.next();
        float ex = x, ey = y, ez = z, ew = w;
        a.transformHomogeneous(ex, ey, ez, ew);
        elements.transform(x, y, z, w);
        ASSERT_TRUE(same(ex, x) && same(ey, y) && same(ez, z) && same(ew, w)) << "homogeneous " << i;

        const Vector3 p(values.next(), values.next(), values.next());
        Vector3 expectedPoint = p, point = p, expectedDirection = p, direction = p;
        a.transformPoint(expectedPoint);
        transform.point(point);
        a.transformDirection(expectedDirection);
        transform.direction(direction);
        ASSERT_TRUE(same(expectedPoint.x, point.x) && same(expectedPoint.y, point.y) && same(expectedPoint.z, point.z))
            << "point " << i;
        ASSERT_TRUE(same(expectedDirection.x, direction.x) && same(expectedDirection.y, direction.y) &&
                    same(expectedDirection.z, direction.z))
            << "direction " << i;
    }
}

// The sphere-mapped mesh path takes a flat face's environment coordinates
// two corners at a time: each must be the one-corner form's, for view
// directions and normals near unit length and of every magnitude.
TEST(ElementProducts, TwoCornerEnvironmentCoordinatesAreTheOneCornerOnes)
{
    Values values;
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    RenderState& s = renderState;
    s.envScaleS = 255.0f;
    s.envScaleT = 255.0f;
    auto pick = [&](int i) { return i % 3 == 0 ? values.next() : unit(values.random); };
    auto sameOrBothNan = [](float a, float b) { return same(a, b) || (std::isnan(a) && std::isnan(b)); };
    for (int i = 0; i < 4000; ++i) {
        Raster::MeshVertex a {}, b {};
        for (float* view : {&a.viewX, &a.viewY, &a.viewZ})
            *view = pick(i);
        for (float* view : {&b.viewX, &b.viewY, &b.viewZ})
            *view = pick(i + 1);
        const Vector3 normal(pick(i + 2), pick(i + 2), pick(i + 2));
        RasterVertex expectedA, expectedB, gotA, gotB;
        Raster::environmentCoordinatesAt(a, normal, expectedA);
        Raster::environmentCoordinatesAt(b, normal, expectedB);
        Raster::environmentCoordinatesAt(a, b, normal, gotA, gotB);
        ASSERT_TRUE(sameOrBothNan(expectedA.s, gotA.s) && sameOrBothNan(expectedA.t, gotA.t) &&
                    sameOrBothNan(expectedB.s, gotB.s) && sameOrBothNan(expectedB.t, gotB.t))
            << "corners " << i;
    }
    resetRenderState();
}

} // namespace
