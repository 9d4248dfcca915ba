/*
 * Builds small meshes from vertex and index lists and checks which faces survive, what counts as
 * an intersection and how far simplification reduces the edges. buildMeshTree() or simplifyMesh()
 * has to succeed before a mesh can be queried, which is why those calls are asserted. Loose
 * triangles are tested against a built mesh either directly or after a matrix has moved them.
 */
#include "view3d/partmesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QVector<QVector3D> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

MeshTriangle triangle(QVector3D a, QVector3D b, QVector3D c)
{
    MeshTriangle t;
    const QVector3D corners[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            t.p[i][k] = corners[i][k];
    return t;
}

// A closed sphere-like mesh: a UV grid with poles.
void sphere(int rings, int segments, QVector<QVector3D> &vertices, QVector<int> &indices)
{
    // The order is north pole, then rings - 1 rings of segments vertices, then south pole. For 26
    // rings and 40 segments that gives 25 * 40 + 2 = 1002 vertices.
    vertices = {{0, 0, 1}};
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const double t = M_PI * r / rings;
            const double p = 2 * M_PI * s / segments;
            vertices << QVector3D(float(std::sin(t) * std::cos(p)), float(std::sin(t) * std::sin(p)), float(std::cos(t)));
        }
    vertices << QVector3D(0, 0, -1);
    const int south = vertices.size() - 1;
    // The modulo closes each ring: with 40 segments at(1, 40) is vertex 1 again, and at(2, 0) is
    // 41. Without it the seam would stay open.
    const auto at = [segments](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
    for (int s = 0; s < segments; ++s)
        indices << 0 << at(1, s) << at(1, s + 1);
    for (int r = 1; r < rings - 1; ++r)
        for (int s = 0; s < segments; ++s)
            indices << at(r, s) << at(r + 1, s) << at(r + 1, s + 1) << at(r, s) << at(r + 1, s + 1) << at(r, s + 1);
    // The order of the two ring vertices is reversed compared with the north fan, so that the
    // faces still point outwards and neighbours run along their shared edge in opposite
    // directions.
    for (int s = 0; s < segments; ++s)
        indices << south << at(rings - 1, s + 1) << at(rings - 1, s);
}

} // namespace

TEST(PartMeshTest, FillsKeepOnlyTheFacesTheMeshAccepts)
{
    // A list that is not a multiple of three or has an index out of range is refused as a whole,
    // while a repeated face is only skipped and the build still succeeds.
    struct Case {
        const char *name;
        QVector<QVector3D> vertices;
        QVector<int> indices;
        bool built;
        int faces;
    } cases[] = {
        {"two faces", kSquare, {0, 1, 2, 0, 2, 3}, true, 2},
        {"seven indices", kSquare, {0, 1, 2, 0, 2, 3, 1}, false, 0},
        {"index out of range", kSquare.mid(0, 3), {0, 1, 5}, false, 0},
        {"same face twice", kSquare, {0, 1, 2, 0, 1, 2}, true, 1},
        {"no vertices", {}, {0, 1, 2}, false, 0},
        {"no indices", kSquare, {}, false, 0},
    };
    for (const Case &c : cases) {
        PartMesh mesh;
        EXPECT_EQ(buildMeshTree(c.vertices, c.indices, mesh), c.built) << c.name;
        EXPECT_EQ(mesh.faceCount(), c.faces) << c.name;
        EXPECT_EQ(mesh.hasTree(), c.built) << c.name;
    }
}

TEST(PartMeshTest, TouchingCountsAsIntersecting)
{
    PartMesh mesh;
    ASSERT_TRUE(buildMeshTree(kSquare, {0, 1, 2, 0, 2, 3}, mesh));
    EXPECT_FALSE(trianglesIntersect(mesh, {}));
    EXPECT_TRUE(trianglesIntersect(mesh, {triangle({1, 1, 0}, {2, 1, 1}, {1, 2, 1})}));  // one shared corner
    // Only 0.001 above the square and still a miss, so touching comes without any tolerance.
    EXPECT_FALSE(trianglesIntersect(mesh, {triangle({0, 0, 0.001f}, {1, 0, 0.001f}, {1, 1, 0.001f})}));
    // The first triangle misses on its own; the second passes through the plane inside the square,
    // and one hit in the list is enough.
    EXPECT_TRUE(trianglesIntersect(mesh, {triangle({0, 0, 0.001f}, {1, 0, 0.001f}, {1, 1, 0.001f}),
                                          triangle({0.5f, 0.5f, -1}, {0.6f, 0.5f, 1}, {0.5f, 0.6f, 1})}));
    // A collinear triangle is its longest side.
    EXPECT_TRUE(trianglesIntersect(mesh, {triangle({0.5f, 0.5f, -1}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 1})}));
    // Moved by a matrix: a unit square lifted by 1 misses, lifted by 0 touches.
    QMatrix4x4 lift;
    lift.translate(0, 0, 1);
    EXPECT_FALSE(mesh.meshIntersectsTransformed(lift, kSquare, {0, 1, 2}));
    // Lying in the same plane counts as touching. The additional face 0, 0, 1 has a repeated
    // corner and must not upset the result.
    EXPECT_TRUE(mesh.meshIntersectsTransformed(QMatrix4x4(), kSquare, {0, 1, 2, 0, 0, 1}));
}

TEST(PartMeshTest, SimplifyStopsBelowTheEdgeThreshold)
{
    QVector<QVector3D> vertices;
    QVector<int> indices;
    sphere(26, 40, vertices, indices);  // 2000 faces, 3000 edges
    PartMesh full;
    ASSERT_TRUE(buildMeshTree(vertices, indices, full));
    const int edges = full.edgeCount();
    ASSERT_GT(edges, 2000);
    PartMesh simple;
    // A ratio must lie above 0 and must not exceed 1 by this much; a refused call leaves the
    // target mesh without a tree.
    for (double ratio : {0.0, 1.5, -0.1})
        EXPECT_FALSE(simplifyMesh(vertices, indices, ratio, simple)) << ratio;
    EXPECT_FALSE(simple.hasTree());
    // The ratio is the share of edges to remove: 0.2 of 3000 leaves just under 2400, and the lower
    // bound of 2100 catches a reduction that runs on too far.
    ASSERT_TRUE(simplifyMesh(vertices, indices, 0.2, simple));
    EXPECT_LT(simple.edgeCount(), int(0.8 * edges));
    EXPECT_GT(simple.edgeCount(), int(0.7 * edges));
    // The simplified sphere still meets a triangle crossing its surface and misses one inside.
    EXPECT_TRUE(trianglesIntersect(simple, {triangle({0, 0, 0}, {2, 0, 0.1f}, {2, 0.1f, 0})}));
    // Only the surface is tested, not the volume, so a triangle fully inside the sphere does not
    // count.
    EXPECT_FALSE(trianglesIntersect(simple, {triangle({0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0})}));
}
