#pragma once
// Collision meshes of machine-model parts: an exact triangle mesh with a bounding-box tree
// over its faces, and the test whether triangles meet it. Touching counts as meeting.
#include <QMatrix4x4>
#include <QVector3D>
#include <QVector>

#include <memory>
#include <vector>

// A triangle given by three corners; each double becomes an exact coordinate as it is.
struct MeshTriangle {
    double p[3][3];
};

class PartMesh {
public:
    PartMesh();
    ~PartMesh();
    PartMesh(const PartMesh &) = delete;
    PartMesh &operator=(const PartMesh &) = delete;

    bool hasTree() const;
    int faceCount() const;
    int edgeCount() const;
    // Transforms the triangles of (vertices, indices) by `matrix` (with the projective divide)
    // and tests them against this mesh; degenerate and out-of-range triples are skipped.
    bool meshIntersectsTransformed(const QMatrix4x4 &matrix, const QVector<QVector3D> &vertices,
                                   const QVector<int> &indices) const;

    struct Data;
    std::unique_ptr<Data> d;
};

// Fills `mesh` with one face per index triple (out-of-range triples skipped, faces the mesh
// refuses dropped) and builds its tree. False, with the mesh empty, when no face remains or
// the lists are empty or not whole triples.
bool buildMeshTree(const QVector<QVector3D> &vertices, const QVector<int> &indices, PartMesh &mesh);

// The same after an edge-collapse simplification down to fewer than (1 - ratio) of the
// edges; ratio must lie in (0, 1]. The tree is built at its first query.
bool simplifyMesh(const QVector<QVector3D> &vertices, const QVector<int> &indices, double ratio, PartMesh &mesh);

// True at the first triangle of the list that meets a face of the mesh's tree.
bool trianglesIntersect(const PartMesh &mesh, const std::vector<MeshTriangle> &triangles);
