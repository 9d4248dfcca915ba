/*
 * Reads a model file through Assimp into meshes held in main memory and draws them with OpenGL.
 * Loading walks the node tree and copies vertices, indices and textures out of the Assimp scene,
 * which is gone once loadModel() returns. Drawing builds GL buffers for a mesh, draws it and
 * deletes them within one call, so it needs a current context and the shader program in use. The
 * model owns its meshes and deletes them in its destructor.
 */
#include "view3d/model.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cstddef>

// One mutex for all models, not one per object; the destructor holds it while its meshes are
// deleted.
std::mutex meshMutex;

Mesh::Mesh(const QVector<MeshVertex> &meshVertices, const QVector<quint32> &meshIndices,
           const QVector<MeshTexture> &meshTextures)
    : vertices(meshVertices), indices(meshIndices), textures(meshTextures)
{
}

// Leaves the vertex array and both buffers bound, which draw() relies on.
void Mesh::upload(QOpenGLShaderProgram *program, QOpenGLExtraFunctions *gl)
{
    gl->glGenVertexArrays(1, &vao);
    // Bound before the rest because the vertex array records the element buffer binding and the
    // attribute layout set below.
    gl->glBindVertexArray(vao);
    gl->glGenBuffers(1, &vbo);
    gl->glGenBuffers(1, &ebo);
    gl->glBindBuffer(GL_ARRAY_BUFFER, vbo);
    gl->glBufferData(GL_ARRAY_BUFFER, vertices.size() * GLsizeiptr(sizeof(MeshVertex)), vertices.constData(),
                     GL_STATIC_DRAW);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    // The GLsizeiptr factor widens the product on 64-bit platforms: 600 million indices of 4 bytes
    // are 2.4 billion bytes, more than an int holds.
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * GLsizeiptr(sizeof(quint32)), indices.constData(),
                     GL_STATIC_DRAW);
    constexpr int stride = int(sizeof(MeshVertex));
    // Takes its data from whatever is bound to GL_ARRAY_BUFFER at this moment, so vbo must still
    // be bound. The offsets come from the struct, and the stride steps over the texture
    // coordinates, which no attribute reads.
    program->setAttributeBuffer("vertex", GL_FLOAT, int(offsetof(MeshVertex, position)), 3, stride);
    program->setAttributeBuffer("normal", GL_FLOAT, int(offsetof(MeshVertex, normal)), 3, stride);
    program->enableAttributeArray("vertex");
    program->enableAttributeArray("normal");
}

void Mesh::draw(QOpenGLShaderProgram *program, QOpenGLExtraFunctions *gl)
{
    upload(program, gl);
    // With an element buffer bound, the null pointer means offset 0 in that buffer, not an address
    // in memory.
    gl->glDrawElements(GL_TRIANGLES, indices.size(), GL_UNSIGNED_INT, nullptr);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl->glDeleteBuffers(1, &vbo);
    gl->glDeleteBuffers(1, &ebo);
    gl->glDeleteVertexArrays(1, &vao);
    gl->glBindVertexArray(0);
    // The names are no longer valid after the deletes, so no old value is kept.
    vao = vbo = ebo = 0;
}

// Drops the data in main memory. There are no GL buffers to free, since draw() deletes its own
// before it returns. A mesh drawn after this has zero indices and shows nothing.
void Mesh::release()
{
    vertices = {};
    indices = {};
    textures = {};
}

Model::Model(const QString &filePath) : path(filePath)
{
    // The result is not kept: a file that cannot be read leaves a model without meshes, and
    // drawing it does nothing.
    loadModel(filePath);
}

Model::~Model()
{
    std::lock_guard<std::mutex> lock(meshMutex);
    qDeleteAll(meshes);
    // qDeleteAll() frees the objects but leaves their pointers in the list.
    meshes.clear();
}

bool Model::loadModel(const QString &filePath)
{
    if (filePath.isEmpty())
        return false;
    // The importer owns the scene and frees it on return, so everything needed later has to be
    // copied before then.
    Assimp::Importer importer;
    // Triangulation splits larger polygons, because the indices are later drawn as GL_TRIANGLES.
    const aiScene *scene = importer.ReadFile(filePath.toLocal8Bit().constData(),
                                             aiProcess_Triangulate | aiProcess_FlipUVs);
    if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode)
        return false;
    // Must be set before the nodes are processed, since makeTexture() builds image paths from it.
    // For "parts/gear.obj" it is "parts".
    directory = filePath.left(filePath.lastIndexOf(QLatin1Char('/')));
    processNode(scene->mRootNode, scene);
    return true;
}

// Depth first, the node's own meshes before its children; node transforms are not applied.
void Model::processNode(const aiNode *node, const aiScene *scene)
{
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        // Nodes refer to meshes by index, so a mesh named by two nodes becomes two Mesh objects.
        // An index past the scene's list is skipped.
        if (node->mMeshes[i] < scene->mNumMeshes)
            meshes.append(processMesh(scene->mMeshes[node->mMeshes[i]], scene));
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        processNode(node->mChildren[i], scene);
}

bool Model::processAllMeshes(const aiScene *scene)
{
    // Goes through the scene's flat list instead of the node tree, so each mesh is taken once
    // however many nodes name it.
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        meshes.append(processMeshInScene(scene, scene->mMeshes[i]));
    return true;
}

// Returns a new Mesh that the caller must own; processNode() puts it into the model's list, which
// the destructor deletes.
Mesh *Model::processMesh(const aiMesh *mesh, const aiScene *scene)
{
    QVector<MeshVertex> vertices;
    if (mesh->mVertices && mesh->mNumVertices > 0) {
        vertices.resize(int(mesh->mNumVertices));
        for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
            MeshVertex &vertex = vertices[int(i)];
            vertex.position[0] = mesh->mVertices[i].x;
            vertex.position[1] = mesh->mVertices[i].y;
            vertex.position[2] = mesh->mVertices[i].z;
            // Normals and texture coordinates are optional in Assimp. Without them the vertex
            // keeps the values that MeshVertex starts with.
            if (mesh->mNormals) {
                vertex.normal[0] = mesh->mNormals[i].x;
                vertex.normal[1] = mesh->mNormals[i].y;
                vertex.normal[2] = mesh->mNormals[i].z;
            }
            if (mesh->mTextureCoords[0]) {
                vertex.texCoords[0] = mesh->mTextureCoords[0][i].x;
                vertex.texCoords[1] = mesh->mTextureCoords[0][i].y;
            }
        }
    }
    QVector<quint32> indices;
    // Flattens the faces into one list: triangles 0 1 2 and 0 2 3 become 0 1 2 0 2 3.
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace &face = mesh->mFaces[f];
        for (unsigned k = 0; k < face.mNumIndices; ++k)
            indices.append(face.mIndices[k]);
    }
    QVector<MeshTexture> textures;
    if (scene->mNumMaterials > 0 && mesh->mMaterialIndex < scene->mNumMaterials) {
        const aiMaterial *material = scene->mMaterials[mesh->mMaterialIndex];
        textures += loadMaterialTextures(material, aiTextureType_DIFFUSE, QStringLiteral("texture_diffuse"));
        textures += loadMaterialTextures(material, aiTextureType_SPECULAR, QStringLiteral("texture_specular"));
        // The type name does not follow the Assimp kind here or on the next line: height images
        // are stored as texture_normal and ambient ones as texture_height.
        textures += loadMaterialTextures(material, aiTextureType_HEIGHT, QStringLiteral("texture_normal"));
        textures += loadMaterialTextures(material, aiTextureType_AMBIENT, QStringLiteral("texture_height"));
    }
    return new Mesh(vertices, indices, textures);
}

// Textures are matched by file name alone, so the same image named through different folders
// is loaded once.
QVector<MeshTexture> Model::loadMaterialTextures(const aiMaterial *material, int textureKind,
                                                 const QString &typeName)
{
    QVector<MeshTexture> result;
    const auto kind = aiTextureType(textureKind);
    for (unsigned i = 0; i < material->GetTextureCount(kind); ++i) {
        aiString texturePath;
        material->GetTexture(kind, i, &texturePath);
        const QString full = QString::fromUtf8(texturePath.C_Str());
        // Keeps what follows the last backslash: "maps\wood.png" gives "wood.png". Without a
        // backslash the search gives -1, and adding 1 keeps the whole name.
        const QString fileName = full.mid(full.lastIndexOf(QLatin1Char('\\')) + 1);
        bool shared = false;
        for (const MeshTexture &loaded : qAsConst(texturesLoaded)) {
            if (loaded.path == fileName) {
                // The copy shares the texture through its QSharedPointer, so the GL texture lives
                // until the last holder lets go.
                result.append(loaded);
                shared = true;
                break;
            }
        }
        if (shared)
            continue;
        const MeshTexture texture{typeName, fileName, makeTexture(fileName)};
        result.append(texture);
        texturesLoaded.append(texture);
    }
    return result;
}

// The image goes to the GPU only while a context is current; without one (and for a missing
// image) the texture stays empty, which the drawing never binds anyway.
QSharedPointer<QOpenGLTexture> Model::makeTexture(const QString &fileName) const
{
    const QImage image(directory + QLatin1Char('/') + fileName);
    if (image.isNull() || !QOpenGLContext::currentContext())
        return QSharedPointer<QOpenGLTexture>::create(QOpenGLTexture::Target2D);
    // This constructor uploads the image at once, which is why the context was tested first. The
    // mipmaps it generates are needed by the minification filter below.
    auto texture = QSharedPointer<QOpenGLTexture>::create(image, QOpenGLTexture::GenerateMipMaps);
    texture->setWrapMode(QOpenGLTexture::DirectionS, QOpenGLTexture::Repeat);
    texture->setWrapMode(QOpenGLTexture::DirectionT, QOpenGLTexture::Repeat);
    texture->setMinificationFilter(QOpenGLTexture::LinearMipMapLinear);
    texture->setMagnificationFilter(QOpenGLTexture::Linear);
    return texture;
}

void Model::draw(QOpenGLShaderProgram *program, QOpenGLExtraFunctions *gl)
{
    for (Mesh *mesh : qAsConst(meshes))
        mesh->draw(program, gl);
}

// A negative index means the whole model, and one past the end draws nothing. With three meshes,
// -1 draws all, 2 draws the last and 3 draws none.
void Model::drawMesh(QOpenGLShaderProgram *program, QOpenGLExtraFunctions *gl, int index)
{
    if (index < 0)
        draw(program, gl);
    else if (index < meshes.size())
        meshes[index]->draw(program, gl);
}
