/*
 * Keeps a part's triangles in a CGAL surface mesh with a box tree over its faces, and tells
 * whether other triangles meet that surface. buildMeshTree stores the full mesh and builds the
 * tree at once; simplifyMesh stores a reduced copy whose tree is built at the first query. Both
 * empty the part first and leave it without a tree on failure, which hasTree reveals. Queries work
 * in the part's own coordinates, with an exact kernel so that rounding does not decide a near
 * miss.
 */
#include "view3d/partmesh.h"

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/triangulate_faces.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Count_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Edge_length_cost.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Midpoint_placement.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>
#include <CGAL/boost/graph/helpers.h>

#include <mutex>

namespace {

using Kernel = CGAL::Epeck;
using Point3 = Kernel::Point_3;
using Triangle3 = Kernel::Triangle_3;
using Mesh = CGAL::Surface_mesh<Point3>;
using Primitive = CGAL::AABB_face_graph_triangle_primitive<Mesh>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;
using VertexIndex = Mesh::Vertex_index;

// Widening float to double is lossless, so the exact kernel starts from the very values given.
Point3 exactPoint(const QVector3D &v) { return Point3(double(v.x()), double(v.y()), double(v.z())); }

bool wholeTriples(const QVector<QVector3D> &vertices, const QVector<int> &indices)
{
    return !vertices.isEmpty() && !indices.isEmpty() && indices.size() % 3 == 0;
}

// Steps shared by both fills: vertices in list order, unmerged; one face per triple whose
// indices are in range and that the mesh accepts.
int addFaces(const QVector<QVector3D> &vertices, const QVector<int> &indices, Mesh &mesh)
{
    std::vector<VertexIndex> added;
    added.reserve(vertices.size());
    for (const QVector3D &v : vertices)
        added.push_back(mesh.add_vertex(exactPoint(v)));
    int faces = 0;
    const unsigned count = unsigned(vertices.size());
    for (int k = 0; k + 2 < indices.size(); k += 3) {
        const unsigned a = unsigned(indices[k]);
        const unsigned b = unsigned(indices[k + 1]);
        const unsigned c = unsigned(indices[k + 2]);
        if (a >= count || b >= count || c >= count)
            continue;
        // The mesh refuses a face that would break its topology, such as a third one on the same
        // edge. That triangle is left out and the rest carry on.
        if (mesh.add_face(added[a], added[b], added[c]) != Mesh::null_face())
            ++faces;
    }
    return faces;
}

} // namespace

// The tree refers to the faces of mesh, so mesh must not change or go away while the tree exists.
// Being declared later, the tree is also destroyed first.
struct PartMesh::Data {
    Mesh mesh;
    std::unique_ptr<Tree> tree;
    mutable std::mutex buildMutex;  // the deferred build of the tree's hierarchy
    mutable bool built = false;

    void clear()
    {
        // The tree goes before the mesh it refers to.
        tree.reset();
        mesh.clear();
        built = false;
    }
    void makeTree(bool buildNow)
    {
        tree = std::make_unique<Tree>(faces(mesh).first, faces(mesh).second, mesh);
        built = buildNow;
        if (buildNow)
            tree->build();
    }
    // Finishes a deferred build on first use. It is const for the queries, hence the mutable
    // members.
    const Tree *builtTree() const
    {
        if (!tree)
            return nullptr;
        // Held during the whole build, so a second thread waits for the finished tree instead of
        // building it again.
        std::lock_guard<std::mutex> lock(buildMutex);
        if (!built) {
            tree->build();
            built = true;
        }
        return tree.get();
    }
};

PartMesh::PartMesh() : d(std::make_unique<Data>()) {}
PartMesh::~PartMesh() = default;

// Also true for a tree whose hierarchy is still to be built.
bool PartMesh::hasTree() const { return d->tree != nullptr; }
int PartMesh::faceCount() const { return int(d->mesh.number_of_faces()); }
int PartMesh::edgeCount() const { return int(d->mesh.number_of_edges()); }

bool buildMeshTree(const QVector<QVector3D> &vertices, const QVector<int> &indices, PartMesh &part)
{
    PartMesh::Data &d = *part.d;
    d.clear();
    if (!wholeTriples(vertices, indices))
        return false;
    if (addFaces(vertices, indices, d.mesh) == 0) {
        // Removes the vertices that were added before it turned out that no face was usable.
        d.clear();
        return false;
    }
    d.makeTree(true);
    return true;
}

bool simplifyMesh(const QVector<QVector3D> &vertices, const QVector<int> &indices, double ratio, PartMesh &part)
{
    PartMesh::Data &d = *part.d;
    d.clear();
    // Written as a negated range so that a NaN ratio is rejected too.
    if (!wholeTriples(vertices, indices) || !(ratio > 0.0 && ratio <= 1.0))
        return false;
    Mesh work;
    if (addFaces(vertices, indices, work) == 0)
        return false;
    // The edge count at which collapsing stops, so ratio is the share to remove: 0.2 on 1000 edges
    // gives 800.
    const auto threshold = static_cast<std::size_t>((1.0 - ratio) * double(work.number_of_edges()));
    // Unsuitable meshes and errors thrown by CGAL end the same way, with an empty part and false;
    // the collision check then falls back to the full mesh.
    try {
        if (!CGAL::is_valid_polygon_mesh(work) || !CGAL::is_triangle_mesh(work))
            throw std::runtime_error("not a valid triangle mesh");
        namespace SMS = CGAL::Surface_mesh_simplification;
        // Shortest edge first, collapsed to its midpoint: the default policies take square
        // roots, which the exact kernel's numbers do not have.
        SMS::Count_stop_predicate<Mesh> stop(threshold);
        SMS::edge_collapse(work, stop,
                           CGAL::parameters::get_cost(SMS::Edge_length_cost<Kernel>())
                               .get_placement(SMS::Midpoint_placement<Kernel>()));
    } catch (...) {
        d.clear();
        return false;
    }
    // Collapsing leaves gaps in the vertex numbering, so survivors get consecutive positions:
    // vertices 0, 2 and 5 become 0, 1 and 2.
    auto newIndex = work.add_property_map<VertexIndex, int>("v:new", -1).first;
    std::vector<VertexIndex> added;
    for (const VertexIndex v : work.vertices()) {
        const Point3 &p = work.point(v);
        newIndex[v] = int(added.size());
        // Midpoints are exact numbers that carry the steps of their construction; rounding to
        // double gives the copy plain coordinates.
        added.push_back(d.mesh.add_vertex(
            Point3(CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z()))));
    }
    int faces = 0;
    for (const auto f : work.faces()) {
        std::vector<VertexIndex> corners;
        for (const VertexIndex v : CGAL::vertices_around_face(work.halfedge(f), work))
            corners.push_back(added[std::size_t(newIndex[v])]);
        if (corners.size() == 3 && d.mesh.add_face(corners[0], corners[1], corners[2]) != Mesh::null_face())
            ++faces;
    }
    if (faces == 0) {
        d.clear();
        return false;
    }
    // Deferred because a coarse mesh may not be needed until two parts are near enough to test.
    d.makeTree(false);
    return true;
}

namespace {

Triangle3 exactTriangle(const MeshTriangle &t)
{
    return Triangle3(Point3(t.p[0][0], t.p[0][1], t.p[0][2]), Point3(t.p[1][0], t.p[1][1], t.p[1][2]),
                     Point3(t.p[2][0], t.p[2][1], t.p[2][2]));
}

} // namespace

// Tests against the surface only: a triangle lying wholly inside a closed part without touching a
// face gives no hit. Stops at the first triangle that meets the tree.
bool trianglesIntersect(const PartMesh &part, const std::vector<MeshTriangle> &triangles)
{
    if (triangles.empty())
        return false;
    const Tree *tree = part.d->builtTree();
    if (!tree || tree->empty())
        return false;
    for (const MeshTriangle &t : triangles) {
        const Triangle3 triangle = exactTriangle(t);
        if (triangle.is_degenerate()) {
            // Collinear corners: the triangle is its longest side; one point meets nothing.
            const Point3 c[3] = {triangle[0], triangle[1], triangle[2]};
            int a = 0;
            int b = 1;
            // Starts with side 0-1 and switches when another is strictly longer. Corners at x 0,
            // 1, 3 give squared lengths 1, 4 and 9, so side 0-2 is kept.
            for (const auto &pair : {std::make_pair(1, 2), std::make_pair(0, 2)})
                if (CGAL::compare_squared_distance(c[pair.first], c[pair.second], CGAL::squared_distance(c[a], c[b])) ==
                    CGAL::LARGER)
                    a = pair.first, b = pair.second;
            // Equal ends after picking the longest side mean all three corners coincide.
            if (c[a] != c[b] && tree->do_intersect(Kernel::Segment_3(c[a], c[b])))
                return true;
            continue;
        }
        if (tree->do_intersect(triangle))
            return true;
    }
    return false;
}

// The matrix has to map the given vertices into this part's coordinates. The mapped triangles then
// go through trianglesIntersect, so a deferred tree is built here as well.
bool PartMesh::meshIntersectsTransformed(const QMatrix4x4 &matrix, const QVector<QVector3D> &vertices,
                                         const QVector<int> &indices) const
{
    if (!d->tree || !wholeTriples(vertices, indices))
        return false;
    std::vector<MeshTriangle> triangles;
    const unsigned count = unsigned(vertices.size());
    for (int k = 0; k + 2 < indices.size(); k += 3) {
        MeshTriangle t;
        bool valid = true;
        for (int c = 0; c < 3 && valid; ++c) {
            const unsigned index = unsigned(indices[k + c]);
            // One bad index, negative ones included after the cast, drops its triple and leaves
            // the others in.
            if (index >= count) {
                valid = false;
                break;
            }
            const QVector4D mapped = matrix * QVector4D(vertices[int(index)], 1.0f);
            const float w = mapped.w();
            t.p[c][0] = w != 0.0f ? mapped.x() / w : mapped.x();
            t.p[c][1] = w != 0.0f ? mapped.y() / w : mapped.y();
            t.p[c][2] = w != 0.0f ? mapped.z() / w : mapped.z();
        }
        if (!valid)
            continue;
        const auto same = [&t](int a, int b) {
            return t.p[a][0] == t.p[b][0] && t.p[a][1] == t.p[b][1] && t.p[a][2] == t.p[b][2];
        };
        // Compared after mapping, since rounding or a flattening matrix can bring distinct corners
        // together.
        if (same(0, 1) || same(1, 2) || same(0, 2))
            continue;
        triangles.push_back(t);
    }
    return trianglesIntersect(*this, triangles);
}
