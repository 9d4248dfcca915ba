/*
 * Loads small glTF, OBJ and STL files through the Model constructor and checks the meshes, their
 * order, their attributes and the textures that result. The inputs are texts kept here and written
 * into a temporary folder. Loading is complete when the constructor returns, so everything a model
 * refers to, such as the material file and the image, must be on disk before the Model is built.
 * Input that cannot be loaded shows up as an empty mesh list.
 */
#include "view3d/model.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// A glTF scene: node "parent" (moved by 10 in x) holds mesh 0 and has child node "child"
// with mesh 1; neither mesh has normals or texture coordinates.
QByteArray nestedGltf()
{
    // 18 floats of 4 bytes make the 72 bytes declared as the buffer length, and each mesh takes 36
    // of them. A change here also needs new lengths, offsets, counts and min/max values in the
    // JSON below.
    const float positions[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0,   // mesh 0
                                 5, 5, 5, 6, 5, 5, 5, 6, 5};  // mesh 1
    const QByteArray data = QByteArray(reinterpret_cast<const char *>(positions), sizeof positions).toBase64();
    // The raw string is closed in the middle of the uri value so that the base64 text can be
    // inserted, and is then reopened with the closing quote.
    return QByteArray(R"({
 "asset": {"version": "2.0"},
 "scene": 0,
 "scenes": [{"nodes": [0]}],
 "nodes": [{"name": "parent", "mesh": 0, "children": [1], "translation": [10, 0, 0]},
           {"name": "child", "mesh": 1}],
 "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]},
            {"primitives": [{"attributes": {"POSITION": 1}}]}],
 "buffers": [{"byteLength": 72, "uri": "data:application/octet-stream;base64,)")
           + data + R"("}],
 "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                 {"buffer": 0, "byteOffset": 36, "byteLength": 36}],
 "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0,0,0], "max": [1,1,0]},
               {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3", "min": [5,5,5], "max": [6,6,5]}]
})";
}

// OBJ indices count from 1. The first face pairs each position with a texture coordinate, while
// the second gives positions only.
const char kTwoObjects[] = "mtllib wood.mtl\n"
                           "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                           "vt 0 0\nvt 1 0\nvt 0 1\n"
                           "o first\nusemtl a\nf 1/1 2/2 3/3\n"
                           "o second\nusemtl b\nf 2 4 3\n";
// Both materials end in the same file name, one behind a path with backslashes (the doubled ones
// are C escapes). Only the plain wood.png is created in the folder, so the path part has to be
// dropped for the first material.
const char kTwoMaterials[] = "newmtl a\nmap_Kd textures\\sub\\wood.png\n"
                             "newmtl b\nmap_Kd wood.png\n";

const char kTriangleStl[] = "solid t\nfacet normal 0 0 1\nouter loop\n"
                            "vertex 0 0 0\nvertex 2 0 0\nvertex 0 2 0\n"
                            "endloop\nendfacet\nendsolid t\n";

} // namespace

TEST(ModelTest, NestedNodesGiveMeshesInNodeOrderUntransformed)
{
    vornvtest::TempAppFolder folder;
    Model model(folder.writeFile(QStringLiteral("nested.gltf"), nestedGltf()));
    ASSERT_EQ(model.meshes.size(), 2);
    const Mesh &parent = *model.meshes[0];
    const Mesh &child = *model.meshes[1];
    ASSERT_EQ(parent.vertices.size(), 3);
    // The stored x is the raw 1; with the parent's translation it would be 11.
    EXPECT_FLOAT_EQ(parent.vertices[1].position[0], 1.0f) << "the parent's translation is not applied";
    EXPECT_FLOAT_EQ(child.vertices[0].position[0], 5.0f);
    // The file has no index accessor, so the indices simply count the vertices.
    EXPECT_EQ(parent.indices, (QVector<quint32>{0, 1, 2}));
    // Attributes missing from the file must read as zeros, not as undefined values.
    for (const MeshVertex &vertex : child.vertices) {
        EXPECT_EQ(vertex.normal[0] == 0 && vertex.normal[1] == 0 && vertex.normal[2] == 0, true);
        EXPECT_EQ(vertex.texCoords[0] == 0 && vertex.texCoords[1] == 0, true);
    }
    EXPECT_EQ(model.directory, folder.path());
}

TEST(ModelTest, ObjectsKeepFileOrderAndTexturesShareByFileName)
{
    vornvtest::TempAppFolder folder;
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The image has to exist before the model is loaded, and the test stops here if it could not
    // be written, since the texture checks below depend on it.
    ASSERT_TRUE(image.save(folder.filePath(QStringLiteral("wood.png"))));
    folder.writeFile(QStringLiteral("wood.mtl"), kTwoMaterials);
    Model model(folder.writeFile(QStringLiteral("two.obj"), kTwoObjects));
    ASSERT_EQ(model.meshes.size(), 2);
    const Mesh &first = *model.meshes[0];
    const Mesh &second = *model.meshes[1];
    EXPECT_FLOAT_EQ(first.vertices[1].texCoords[0], 1.0f);
    // The third corner uses vt 3 = (0, 1), and the flip turns v into 1 - 1 = 0.
    EXPECT_FLOAT_EQ(first.vertices[2].texCoords[1], 0.0f) << "v flipped on load";
    EXPECT_FLOAT_EQ(first.vertices[0].normal[2], 0.0f) << "no normals in the file";
    ASSERT_EQ(first.textures.size(), 1);
    ASSERT_EQ(second.textures.size(), 1);
    EXPECT_EQ(first.textures[0].type, QStringLiteral("texture_diffuse"));
    EXPECT_EQ(first.textures[0].path, QStringLiteral("wood.png"));
    // Material a names a longer path than material b, so equal textures here and a single entry in
    // texturesLoaded show that the lookup goes by the bare file name.
    EXPECT_EQ(first.textures[0].texture, second.textures[0].texture) << "one texture for one file name";
    EXPECT_EQ(model.texturesLoaded.size(), 1);
}

TEST(ModelTest, StlHasNormalsAndNoTextures)
{
    vornvtest::TempAppFolder folder;
    Model model(folder.writeFile(QStringLiteral("t.stl"), kTriangleStl));
    ASSERT_EQ(model.meshes.size(), 1);
    EXPECT_EQ(model.meshes[0]->vertices.size(), 3);
    EXPECT_EQ(model.meshes[0]->indices.size(), 3);
    // STL stores one normal per facet, and here (0, 0, 1) has to arrive at the vertex.
    EXPECT_FLOAT_EQ(model.meshes[0]->vertices[0].normal[2], 1.0f);
    EXPECT_TRUE(model.meshes[0]->textures.isEmpty());
}

TEST(ModelTest, UnreadableFilesGiveEmptyModels)
{
    vornvtest::TempAppFolder folder;
    // Four kinds of failure: an empty path, a file that does not exist, text that is no STL, and a
    // directory in place of a file.
    const QString paths[] = {QString(), folder.filePath(QStringLiteral("missing.stl")),
                             folder.writeFile(QStringLiteral("junk.stl"), "not a model at all"),
                             folder.path()};
    for (const QString &path : paths) {
        Model model(path);
        EXPECT_TRUE(model.meshes.isEmpty()) << qPrintable(path);
        // The path is kept as given even when nothing was loaded.
        EXPECT_EQ(model.path, path);
    }
}

TEST(ModelTest, DrawMeshIgnoresIndicesPastTheEnd)
{
    vornvtest::TempAppFolder folder;
    Model model(folder.filePath(QStringLiteral("missing.stl")));
    model.drawMesh(nullptr, nullptr, 3);  // no mesh there: no GL call is made
    // One vertex is used by all three indices, which is the smallest mesh with a whole triangle.
    // release() has to empty the lists held in memory as well.
    Mesh mesh({MeshVertex()}, {0, 0, 0}, {});
    mesh.release();
    EXPECT_TRUE(mesh.vertices.isEmpty());
    EXPECT_TRUE(mesh.indices.isEmpty());
}
