/*
 * Finds the regions enclosed by line segments and subtracts holes from them, using CGAL's exact
 * kernel so that crossings and orientation tests are not upset by rounding. For extraction each
 * layer's entities become segments, an arrangement splits them at their crossings, its bounded
 * faces are joined into outlines, and the inner boundary cycles become islands. Subtraction has
 * two forms: subtractHoles stitches the holes into one outline, while subtractIslands cuts the
 * remainder into pieces without holes. Both of these, facesToRegions and the layer loop catch and
 * report exceptions; the helpers working on CGAL polygons let them pass to the caller.
 */
#include "cam/closedregions.h"

#include "cam/constants.h"
#include "cam/exactpolygon.h"
#include "cam/texts.h"

#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Boolean_set_operations_2.h>
#include <CGAL/Polygon_set_2.h>

#include <algorithm>
#include <iostream>

using namespace cam;

namespace {

using SegmentTraits = CGAL::Arr_segment_traits_2<ExactKernel>;
using Arrangement = CGAL::Arrangement_2<SegmentTraits>;
using PolygonSet = CGAL::Polygon_set_2<ExactKernel, std::vector<CgalPoint>>;

// One plane sweep splits the segments at every crossing and merges overlapping parts.
void insertSegments(const std::vector<CgalSegment> &segments, Arrangement &arrangement)
{
    std::vector<SegmentTraits::Curve_2> curves;
    curves.reserve(segments.size());
    for (const CgalSegment &s : segments) {
        // CGAL's segment traits require two distinct end points, so zero-length segments must not
        // reach the insertion.
        if (!s.is_degenerate())
            curves.emplace_back(s);
    }
    CGAL::insert(arrangement, curves.begin(), curves.end());
}

std::vector<CgalSegment> arrangementEdges(const Arrangement &arrangement)
{
    // Each edge is given once, although the arrangement stores it as two opposite halfedges. The
    // resulting segments meet at end points at most.
    std::vector<CgalSegment> edges;
    edges.reserve(arrangement.number_of_edges());
    for (auto e = arrangement.edges_begin(); e != arrangement.edges_end(); ++e)
        edges.emplace_back(e->source()->point(), e->target()->point());
    return edges;
}

// The target of each halfedge, from the cycle's first halfedge on.
CgalPolygon cycleToPolygon(Arrangement::Ccb_halfedge_const_circulator first)
{
    CgalPolygon polygon;
    auto h = first;
    // A circulator has no end position: it is back at its start after one round, so the test has
    // to follow the first step. CGAL keeps the face to the left of its halfedges, hence outer
    // cycles come out counterclockwise and inner ones clockwise.
    do {
        polygon.push_back(h->target()->point());
    } while (++h != first);
    return polygon;
}

CgalPolygonWithHoles faceToPolygonWithHoles(Arrangement::Face_const_handle face)
{
    // The face must be bounded, as the unbounded face has no outer cycle; joinBoundedFaces checks
    // this first. An outer boundary that fails preparation gives an empty polygon, which the
    // caller recognises by its size of 0.
    CgalPolygon outer = cycleToPolygon(face->outer_ccb());
    if (!prepareOuterBoundary(outer))
        return CgalPolygonWithHoles();
    std::vector<CgalPolygon> holes;
    for (auto cycle = face->inner_ccbs_begin(); cycle != face->inner_ccbs_end(); ++cycle) {
        CgalPolygon hole = cycleToPolygon(*cycle);
        if (prepareHoleBoundary(hole))
            holes.push_back(hole);
    }
    return CgalPolygonWithHoles(outer, holes.begin(), holes.end());
}

// The set's precondition, checked: a face it would not accept is reported and skipped.
bool joinFace(PolygonSet &set, const CgalPolygonWithHoles &face)
{
    if (!CGAL::is_valid_polygon_with_holes(face, set.traits())) {
        std::cerr << kFaceNotSimpleText << '\n';
        return false;
    }
    set.join(face);
    return true;
}

std::vector<CgalPolygonWithHoles> joinBoundedFaces(const Arrangement &arrangement)
{
    // The union dissolves edges shared by neighbouring faces. A square inside a larger one gives
    // two faces, a ring and the inner square, whose union is the large square without a hole. The
    // islands can therefore not be read from this result and are collected by innerCycles.
    PolygonSet set;
    for (auto face = arrangement.faces_begin(); face != arrangement.faces_end(); ++face) {
        if (face->is_unbounded())
            continue;
        const CgalPolygonWithHoles polygon = faceToPolygonWithHoles(face);
        if (polygon.outer_boundary().size() > 0)
            joinFace(set, polygon);
    }
    std::vector<CgalPolygonWithHoles> result;
    set.polygons_with_holes(std::back_inserter(result));
    return result;
}

std::vector<CgalPolygon> innerCycles(const Arrangement &arrangement)
{
    // An inner cycle surrounds a whole connected group of lines, so two adjoining squares inside a
    // region count as one island. With nested squares A, B and C, B is found inside A's face and C
    // inside B's, so both are returned.
    std::vector<CgalPolygon> holes;
    for (auto face = arrangement.faces_begin(); face != arrangement.faces_end(); ++face) {
        if (face->is_unbounded())
            continue;
        for (auto cycle = face->inner_ccbs_begin(); cycle != face->inner_ccbs_end(); ++cycle) {
            CgalPolygon hole = cycleToPolygon(*cycle);
            // A lone line inside a face is walked there and back, giving a cycle of two vertices
            // that encloses nothing.
            if (hole.size() >= 3)
                holes.push_back(hole);
        }
    }
    return holes;
}

// Regions of one layer with the islands inside each; an island lies in the region whose outer
// boundary encloses its first vertex.
QVector<ClosedRegionStruct> regionsOf(const std::vector<CgalSegment> &segments)
{
    Arrangement arrangement;
    insertSegments(segments, arrangement);
    std::vector<CgalPolygonWithHoles> polygons = joinBoundedFaces(arrangement);
    // outerBoundariesToPointLists skips polygons without an outer boundary. Removing them here
    // first keeps regions[r] and polygons[r] the same region, which the island loop relies on.
    polygons.erase(std::remove_if(polygons.begin(), polygons.end(),
                                  [](const CgalPolygonWithHoles &polygon) {
                                      return polygon.outer_boundary().is_empty();
                                  }),
                   polygons.end());
    QVector<ClosedRegionStruct> regions;
    for (const PointList &outline : outerBoundariesToPointLists(polygons))
        regions.append({outline, {}});
    for (const CgalPolygon &island : innerCycles(arrangement)) {
        for (size_t r = 0; r < polygons.size(); ++r) {
            const CgalPolygon &outer = polygons[r].outer_boundary();
            // A vertex on the outline counts as enclosed. The search ends at the first region that
            // matches, so an island is assigned once; one that matches no region is dropped.
            if (CGAL::bounded_side_2(outer.vertices_begin(), outer.vertices_end(), island[0])
                != CGAL::ON_UNBOUNDED_SIDE) {
                PointList points = toPointList(island);
                closePointList(points, kClosingDistance);
                regions[int(r)].islands.append(points);
                break;
            }
        }
    }
    return regions;
}

// The layer's segments as found in the drawing, degenerate ones reported and dropped.
std::vector<CgalSegment> layerSegments(const MyDxfHandler &handler,
                                       const QVector<DxfEntityStruct> &entities,
                                       double arcStepDeg, double circleStepDeg)
{
    QVector<DxfSegmentStruct> segments;
    for (const DxfEntityStruct &entity : entities)
        segments += entityToSegments(entity, handler, arcStepDeg, circleStepDeg);
    // insertSegments drops exactly zero-length segments and no others, so very short ones have to
    // be filtered here by length.
    return toCgalSegments(
        filterDegenerateSegments(toExactSegments(segments), kDegenerateSegmentLength));
}

void reportFailure(const std::exception &e)
{
    std::cerr << "CGAL: " << e.what() << std::endl;
}

// A vertical slab of the plane from x0 to x1, as high as the polygon with a margin.
CgalPolygon slab(const ExactKernel::FT &x0, const ExactKernel::FT &x1, const CGAL::Bbox_2 &box)
{
    // The margin of 1 keeps the slab's horizontal sides clear of the polygon: a box from y = 0 to
    // 10 gives a slab from -1 to 11. The corners are added counterclockwise, as the polygon set
    // requires, provided x0 is less than x1.
    const ExactKernel::FT bottom = box.ymin() - 1.0;
    const ExactKernel::FT top = box.ymax() + 1.0;
    CgalPolygon rectangle;
    rectangle.push_back(CgalPoint(x0, bottom));
    rectangle.push_back(CgalPoint(x1, bottom));
    rectangle.push_back(CgalPoint(x1, top));
    rectangle.push_back(CgalPoint(x0, top));
    return rectangle;
}

// Cuts at the middle x of every hole; each hole then reaches a cut side and opens. A piece
// that still has a hole (only through rounding of the middle) is cut again.
void cutIntoPieces(const CgalPolygonWithHoles &polygon, int depth,
                   std::vector<CgalPolygon> &pieces)
{
    // The depth limit ensures that the recursion ends even if a piece still reports holes.
    if (!polygon.has_holes() || depth >= kMaxPocketCutDepth) {
        pieces.push_back(polygon.outer_boundary());
        return;
    }
    const CGAL::Bbox_2 box = polygon.outer_boundary().bbox();
    // The first and last cut lie outside the box so that the slabs together cover the whole
    // polygon. For an outline from x = 0 to 100 with holes at 20 to 40 and 60 to 80, the cuts are
    // -1, 30, 70 and 101, giving three slabs.
    std::vector<ExactKernel::FT> cuts{box.xmin() - 1.0};
    for (auto hole = polygon.holes_begin(); hole != polygon.holes_end(); ++hole) {
        const CgalPolygon &h = *hole;
        const auto left = h.left_vertex();
        const auto right = h.right_vertex();
        cuts.push_back((left->x() + right->x()) / 2);
    }
    cuts.push_back(box.xmax() + 1.0);
    std::sort(cuts.begin(), cuts.end());
    // Holes lying above one another can share a middle x; without removing the duplicate there
    // would be a slab of zero width.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        // Intersection changes the set, so each slab starts from a fresh copy of the polygon.
        PolygonSet set(polygon);
        set.intersection(slab(cuts[k], cuts[k + 1], box));
        std::vector<CgalPolygonWithHoles> parts;
        set.polygons_with_holes(std::back_inserter(parts));
        for (const CgalPolygonWithHoles &part : parts)
            cutIntoPieces(part, depth + 1, pieces);
    }
}

// A copy cleaned at the face tolerance down to two vertices, as the difference expects.
CgalPolygon cleanedCopy(const CgalPolygon &polygon)
{
    CgalPolygon copy = polygon;
    removeRedundantVertices(copy, kFaceVertexTolerance, 2);
    return copy;
}

} // namespace

std::vector<CgalSegment> toCgalSegments(const std::vector<ExactSegment> &segments)
{
    // Order and count are kept, zero-length segments included; insertSegments drops those later.
    std::vector<CgalSegment> exact;
    exact.reserve(segments.size());
    for (const ExactSegment &s : segments)
        exact.emplace_back(CgalPoint(s.source.x, s.source.y), CgalPoint(s.target.x, s.target.y));
    return exact;
}

std::vector<CgalPolygonWithHoles> facesToPolygons(const std::vector<CgalSegment> &segments)
{
    Arrangement arrangement;
    insertSegments(segments, arrangement);
    return joinBoundedFaces(arrangement);
}

std::vector<CgalPolygon> faceHoleBoundaries(const std::vector<CgalSegment> &segments)
{
    Arrangement arrangement;
    insertSegments(segments, arrangement);
    // The boundaries of all faces come in one list, without saying which face each belongs to.
    return innerCycles(arrangement);
}

QVector<PointList> outerBoundariesToPointLists(const std::vector<CgalPolygonWithHoles> &polygons)
{
    QVector<PointList> lists;
    for (const CgalPolygonWithHoles &polygon : polygons) {
        // The result can be shorter than the input, so indices match just when no outer boundary
        // is empty.
        if (polygon.outer_boundary().is_empty())
            continue;
        PointList points = toPointList(polygon.outer_boundary());
        closePointList(points, kClosingDistance);
        lists.append(points);
    }
    return lists;
}

QVector<PointList> facesToPointLists(const std::vector<ExactSegment> &segments)
{
    QVector<PointList> lists;
    // Islands are discarded here. An empty list means either no closed region or a reported
    // failure.
    for (const ClosedRegionStruct &region : facesToRegions(segments))
        lists.append(region.outline);
    return lists;
}

QVector<ClosedRegionStruct> facesToRegions(const std::vector<ExactSegment> &segments)
{
    try {
        return regionsOf(toCgalSegments(segments));
    } catch (const std::exception &e) {
        reportFailure(e);
        return {};
    }
}

QVector<ContourStruct> extractClosedRegions(const MyDxfHandler &handler, double tolerance,
                                            double arcStepDeg, double circleStepDeg,
                                            QVector<QVector<PointList>> *islands)
{
    (void)tolerance;
    QVector<ClosedRegionStruct> regions;
    // Each layer is handled on its own, so lines on different layers do not close a region
    // together.
    for (const QVector<DxfEntityStruct> &entities : handler.layers) {
        // The try block sits inside the loop so that a layer that fails is reported and left out
        // while the regions of the others are kept.
        try {
            // The arrangement's edges no longer cross; the regions are found from them.
            Arrangement arrangement;
            insertSegments(layerSegments(handler, entities, arcStepDeg, circleStepDeg),
                           arrangement);
            regions += regionsOf(arrangementEdges(arrangement));
        } catch (const std::exception &e) {
            reportFailure(e);
        }
    }
    QVector<ContourStruct> contours;
    if (islands)
        islands->clear();
    for (int i = 0; i < regions.size(); ++i) {
        // The index runs across layers: two regions on the first layer and one on the second get
        // 0, 1 and 2. It equals the position in both returned lists, which is why an island entry
        // is appended even when it is empty.
        contours.append({{}, regions[i].outline, i});
        if (islands)
            islands->append(regions[i].islands);
    }
    return contours;
}

CgalPolygonWithHoles outerMinusHoles(const std::vector<CgalPolygon> &outers,
                                     const std::vector<CgalPolygon> &holes)
{
    if (outers.empty()) {
        std::cerr << kNoOuterContourText << std::endl;
        return CgalPolygonWithHoles();
    }
    size_t largest = 0;
    ExactKernel::FT largestArea = 0;
    // The area is signed by orientation, so absolute values are compared. Areas of 4, 100 and 25
    // choose index 1; on a tie the earlier outline stays.
    for (size_t i = 0; i < outers.size(); ++i) {
        const ExactKernel::FT area = CGAL::abs(
            CGAL::polygon_area_2(outers[i].vertices_begin(), outers[i].vertices_end(), ExactKernel()));
        if (i == 0 || area > largestArea) {
            largest = i;
            largestArea = area;
        }
    }
    // The set takes only a simple counterclockwise outer boundary and, after the reversal,
    // simple counterclockwise holes; anything else is reported instead of handed to it.
    const CgalPolygon outer = cleanedCopy(outers[largest]);
    // Orientation is defined for simple polygons, so the simplicity test has to come first; the
    // same holds for the holes below.
    if (!isSimplePolygon(outer) || outer.orientation() != CGAL::COUNTERCLOCKWISE) {
        std::cerr << kOuterInputNotSimpleText << std::endl;
        return CgalPolygonWithHoles();
    }
    PolygonSet set(outer);
    for (const CgalPolygon &original : holes) {
        CgalPolygon hole = cleanedCopy(original);
        if (hole.is_empty())
            continue;
        // Inner cycles arrive clockwise, and the set wants counterclockwise input, so the hole is
        // reversed before it is tested. One that still fails is skipped and the rest are
        // subtracted.
        reverseAfterFirst(hole);
        if (!isSimplePolygon(hole) || hole.orientation() != CGAL::COUNTERCLOCKWISE) {
            std::cerr << kHoleInputNotSimpleText << std::endl;
            continue;
        }
        set.difference(hole);
    }
    std::vector<CgalPolygonWithHoles> result;
    set.polygons_with_holes(std::back_inserter(result));
    // Nothing is left when the holes cover the whole outline; the caller then gets an empty
    // polygon.
    if (result.empty()) {
        std::cerr << kDifferenceEmptyText << std::endl;
        return CgalPolygonWithHoles();
    }
    return result.front();
}

CgalPolygon spliceHolesIntoOuter(const CgalPolygonWithHoles &polygon)
{
    // Each hole is joined to the outline by a bridge walked in both directions, which leaves one
    // continuous vertex list. It touches itself along the bridges, so it is no longer a simple
    // polygon.
    std::vector<CgalPoint> result(polygon.outer_boundary().vertices_begin(),
                                  polygon.outer_boundary().vertices_end());
    for (auto h = polygon.holes_begin(); h != polygon.holes_end(); ++h) {
        CgalPolygon hole = *h;
        if (hole.is_empty() || result.empty())
            continue;
        const CgalPoint rightmost = *std::max_element(
            hole.vertices_begin(), hole.vertices_end(),
            [](const CgalPoint &a, const CgalPoint &b) { return a.x() < b.x(); });
        // The hole has to run opposite to the counterclockwise outline, so that the enclosed area
        // stays on the same side along the joined path.
        if (isSimplePolygon(hole) && hole.orientation() != CGAL::CLOCKWISE)
            reverseAfterFirst(hole);
        const std::vector<CgalPoint> &ring = hole.container();
        const size_t m = size_t(std::find(ring.begin(), ring.end(), rightmost) - ring.begin());
        // Finds the vertex nearest to the hole's rightmost one; equal distances keep the earlier
        // vertex. As result grows with each hole, a later hole can be bridged to one spliced in
        // before.
        size_t b = 0;
        for (size_t i = 1; i < result.size(); ++i) {
            if (CGAL::compare_squared_distance(result[i], rightmost,
                                               CGAL::squared_distance(result[b], rightmost))
                == CGAL::SMALLER)
                b = i;
        }
        // Outline A B C D with hole p q r, nearest vertex B and rightmost vertex r becomes A B r p
        // q r B C D. B and r appear twice as the ends of the bridge, so each hole adds its own
        // vertex count plus two.
        std::vector<CgalPoint> joined(result.begin(), result.begin() + long(b) + 1);
        for (size_t k = 0; k < ring.size(); ++k)
            joined.push_back(ring[(m + k) % ring.size()]);
        joined.push_back(ring[m]);
        joined.insert(joined.end(), result.begin() + long(b), result.end());
        result.swap(joined);
    }
    return CgalPolygon(result.begin(), result.end());
}

QVector<PointList> polygonsToPointLists(const std::vector<CgalPolygon> &polygons,
                                        double tolerance)
{
    QVector<PointList> lists;
    for (const CgalPolygon &polygon : polygons) {
        PointList points = toPointList(polygon);
        // The first point is repeated if the gap to the last exceeds the tolerance. An empty
        // polygon still gives an empty list, so the result has as many entries as the input.
        if (!points.isEmpty() && (points.first() - points.last()).length() > tolerance)
            points.append(points.first());
        lists.append(points);
    }
    return lists;
}

QVector<PointList> subtractHoles(const std::vector<ExactSegment> &segments)
{
    try {
        const std::vector<CgalSegment> exact = toCgalSegments(segments);
        std::vector<CgalPolygon> outers;
        for (const CgalPolygonWithHoles &polygon : facesToPolygons(exact))
            outers.push_back(polygon.outer_boundary());
        // Outlines come from the joined faces and holes from the inner cycles of the same
        // segments, since the union itself has already filled nested shapes.
        const CgalPolygonWithHoles difference = outerMinusHoles(outers, faceHoleBoundaries(exact));
        return polygonsToPointLists({spliceHolesIntoOuter(difference)}, kClosingDistance);
    } catch (const std::exception &e) {
        reportFailure(e);
        // A failure gives one empty list, the same shape as a success, so callers can count on a
        // first entry.
        return {PointList()};
    }
}

QVector<PointList> subtractIslands(const PointList &outline, const QVector<PointList> &islands)
{
    try {
        // A CGAL polygon closes itself, so the repeated end point is taken off first; it would
        // otherwise form a zero-length edge.
        CgalPolygon outer = toExactPolygon(openPointList(outline, kClosingDistance));
        removeRedundantVertices(outer, kFaceVertexTolerance);
        // An outline that cannot be made counterclockwise leaves nothing to cut, so no pieces are
        // returned.
        if (!makeCounterclockwise(outer))
            return {};
        PolygonSet set(outer);
        for (const PointList &island : islands) {
            CgalPolygon hole = toExactPolygon(openPointList(island, kClosingDistance));
            removeRedundantVertices(hole, kFaceVertexTolerance);
            if (!makeCounterclockwise(hole)) {
                std::cerr << kHoleInputNotSimpleText << std::endl;
                continue;
            }
            // Each island is taken from what the earlier ones left, so overlapping islands need no
            // special care.
            set.difference(hole);
        }
        std::vector<CgalPolygonWithHoles> parts;
        set.polygons_with_holes(std::back_inserter(parts));
        std::vector<CgalPolygon> pieces;
        // Islands reaching the outline can split it into several parts; each is cut separately,
        // starting again at depth 0.
        for (const CgalPolygonWithHoles &part : parts)
            cutIntoPieces(part, 0, pieces);
        QVector<PointList> lists;
        for (const CgalPolygon &piece : pieces) {
            PointList points = toPointList(piece);
            closePointList(points, kClosingDistance);
            lists.append(points);
        }
        return lists;
    } catch (const std::exception &e) {
        reportFailure(e);
        return {};
    }
}
