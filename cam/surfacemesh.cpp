/*
 * Turns probed points into a triangle mesh and answers height queries by casting a vertical ray
 * into it. buildSurfaceMesh prepares mesh, search tree and border list without the lock, then
 * swaps them in as one object under surfaceMutex. surfaceHeightAt holds the same mutex for its
 * whole query, so the surface cannot be replaced while it is being read. Where the ray misses, the
 * border list tells a start below the surface from a place outside the probed area.
 */
#include "cam/surfacemesh.h"

#include "cam/texts.h"

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/boost/graph/Euler_operations.h>

#include <QtDebug>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Kernel = CGAL::Epeck;
using Point3 = Kernel::Point_3;
using Mesh = CGAL::Surface_mesh<Point3>;
using Primitive = CGAL::AABB_face_graph_triangle_primitive<Mesh>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<int, Kernel>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, Tds>;

// One border edge of the surface in doubles, for queries outside the probed area.
struct BorderEdge {
    double x0, y0, z0, x1, y1, z1;
};

// Mesh and tree are built aside and replaced together; the tree refers to the mesh.
struct Surface {
    // Declared before the tree so that it is destroyed after it.
    Mesh mesh;
    std::unique_ptr<Tree> tree;
    std::vector<BorderEdge> border;
};

std::mutex surfaceMutex;
// Starts as an empty surface and is only ever exchanged for another object, so readers need no
// null check.
std::shared_ptr<Surface> measuredSurface = std::make_shared<Surface>();
// Atomic because the reset writes it without taking surfaceMutex.
std::atomic<bool> outsideWarned{false};

Point3 exactPoint(const QVector3D &p)
{
    return Point3(double(p.x()), double(p.y()), double(p.z()));
}

Mesh triangulateMeasuredPoints(const QVector<QVector3D> &points)
{
    // The info of a vertex is the index of the first point at its (x, y): a later point at
    // the same place is located onto the existing vertex and adds nothing.
    Delaunay triangulation;
    // Each search starts from a face at the previous point, which is short when neighbouring
    // probes follow one another.
    Delaunay::Face_handle hint;
    for (int i = 0; i < points.size(); ++i) {
        const Kernel::Point_2 p(double(points[i].x()), double(points[i].y()));
        const std::size_t before = triangulation.number_of_vertices();
        const Delaunay::Vertex_handle v = triangulation.insert(p, hint);
        // A grown vertex count is the sign of a new location; without the test a repeated point
        // would overwrite the index of the first.
        if (triangulation.number_of_vertices() > before)
            v->info() = i;
        hint = v->face();
    }
    Mesh mesh;
    std::map<Delaunay::Vertex_handle, Mesh::Vertex_index> index;
    for (auto v = triangulation.finite_vertices_begin(); v != triangulation.finite_vertices_end(); ++v)
        index[v] = mesh.add_vertex(exactPoint(points[v->info()]));
    // Points on one line give dimension 1 and no faces; the mesh then has vertices only.
    if (triangulation.dimension() == 2) {
        // The triangulation lists each face counterclockwise, so neighbours run along their common
        // edge in opposite directions, as the mesh requires.
        for (auto f = triangulation.finite_faces_begin(); f != triangulation.finite_faces_end(); ++f)
            CGAL::Euler::add_face(std::vector<Mesh::Vertex_index>{index[f->vertex(0)], index[f->vertex(1)],
                                                                  index[f->vertex(2)]},
                                  mesh);
    }
    return mesh;
}

std::vector<BorderEdge> borderOf(const Mesh &mesh)
{
    std::vector<BorderEdge> border;
    for (const Mesh::Halfedge_index h : mesh.halfedges()) {
        // A border halfedge has no face on its side, so each outer edge is collected once.
        if (!mesh.is_border(h))
            continue;
        const Point3 &a = mesh.point(mesh.source(h));
        const Point3 &b = mesh.point(mesh.target(h));
        border.push_back({CGAL::to_double(a.x()), CGAL::to_double(a.y()), CGAL::to_double(a.z()),
                          CGAL::to_double(b.x()), CGAL::to_double(b.y()), CGAL::to_double(b.z())});
    }
    return border;
}

// Crossing count over the closed border loops.
bool insideBorder(const std::vector<BorderEdge> &border, double x, double y)
{
    bool inside = false;
    for (const BorderEdge &e : border) {
        // The half-open comparison counts a vertex at height y for one of two edges passing
        // through it and skips horizontal edges, so the divisor is never zero. In a square from
        // (0,0) to (4,4), the point (1,2) lies left of the edge x = 4 only: one crossing, inside.
        if ((e.y0 > y) != (e.y1 > y) && x < e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0))
            inside = !inside;
    }
    return inside;
}

double nearestBorderHeight(const std::vector<BorderEdge> &border, double x, double y)
{
    double best = std::numeric_limits<double>::infinity();
    double height = 0.0;
    for (const BorderEdge &e : border) {
        const double dx = e.x1 - e.x0;
        const double dy = e.y1 - e.y0;
        const double length2 = dx * dx + dy * dy;
        // t is the foot of the perpendicular along the edge, clamped to its ends. For an edge from
        // (0,0,1) to (10,0,3) and the query (5,-2), t is 0.5 and the height 2. An edge without
        // planar length uses its start.
        double t = length2 > 0.0 ? ((x - e.x0) * dx + (y - e.y0) * dy) / length2 : 0.0;
        t = std::min(1.0, std::max(0.0, t));
        const double px = e.x0 + t * dx - x;
        const double py = e.y0 + t * dy - y;
        const double distance2 = px * px + py * py;
        if (distance2 < best) {
            best = distance2;
            height = e.z0 + t * (e.z1 - e.z0);
        }
    }
    return height;
}

} // namespace

void buildSurfaceMesh(const QVector<QVector3D> &points)
{
    auto surface = std::make_shared<Surface>();
    surface->mesh = triangulateMeasuredPoints(points);
    if (surface->mesh.number_of_faces() > 0) {
        surface->tree = std::make_unique<Tree>(faces(surface->mesh).first, faces(surface->mesh).second,
                                               surface->mesh);
        // Built now because the tree would otherwise be built by the first query, which holds the
        // lock.
        surface->tree->build();
        surface->border = borderOf(surface->mesh);
    }
    std::shared_ptr<Surface> old;
    {
        std::lock_guard<std::mutex> lock(surfaceMutex);
        old = std::move(measuredSurface);
        measuredSurface = std::move(surface);
    }
    // The old surface is released here, outside the lock.
}

double surfaceHeightAt(double x, double y, double z)
{
    // The exact number type has no NaN or infinity.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return 0.0;
    std::lock_guard<std::mutex> lock(surfaceMutex);
    const Surface &surface = *measuredSurface;
    if (!surface.tree)
        return 0.0;
    const Kernel::Ray_3 ray(Point3(x, y, z), Kernel::Direction_3(0, 0, -1));
    // Only the part of the surface at or below z can be hit: over a surface at height 5, z = 10
    // returns 5, while z = 3 misses and returns 0.0.
    const auto hit = surface.tree->first_intersection(ray);
    if (hit) {
        // The intersection can be a point or a segment; only a point gives a height.
        if (const Point3 *point = boost::get<Point3>(&hit->first))
            return CGAL::to_double(point->z());
        return 0.0;
    }
    if (insideBorder(surface.border, x, y))
        return 0.0;  // inside the area but below the surface: the ray starts under it
    // exchange sets the flag and returns its old value in one step, so only the first query after
    // a reset logs.
    if (!outsideWarned.exchange(true))
        qWarning().noquote() << QString::fromUtf8(cam::kSurfaceOutsideArea).arg(x).arg(y);
    return nearestBorderHeight(surface.border, x, y);
}

void resetSurfaceOutsideWarning() { outsideWarned = false; }

int measuredSurfaceFaceCount()
{
    std::lock_guard<std::mutex> lock(surfaceMutex);
    return int(measuredSurface->mesh.number_of_faces());
}
