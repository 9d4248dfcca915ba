#pragma once
// Triangle models read from model files through assimp. Models and meshes hold CPU-side data
// only; drawing takes the GL functions of the context current at the draw, so models load
// and can be inspected without a context.
#include <QOpenGLTexture>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <mutex>

class QOpenGLExtraFunctions;
class QOpenGLShaderProgram;
struct aiMaterial;
struct aiMesh;
struct aiNode;
struct aiScene;

struct MeshVertex {
    float position[3] = {};
    float normal[3] = {};
    float texCoords[2] = {};
};
static_assert(sizeof(MeshVertex) == 32, "a mesh vertex is 32 bytes in the GL buffer");

struct MeshTexture {
    QString type;  // "texture_diffuse", "texture_specular", "texture_normal" or "texture_height"
    QString path;  // the texture's file name
    QSharedPointer<QOpenGLTexture> texture;  // shared by every entry naming the same file
};

// Held while a model deletes its meshes and while the frame draws the custom and part models.
extern std::mutex meshMutex;

class Mesh {
public:
    Mesh(const QVector<MeshVertex> &vertices, const QVector<quint32> &indices,
         const QVector<MeshTexture> &textures);

    // Uploads, draws the triangles and frees the buffers again: no GPU memory stays between
    // frames. Inputs "vertex" and "normal" of `program`; textures are not bound.
    void draw(QOpenGLShaderProgram *program, QOpenGLExtraFunctions *gl);
    // The upload half of draw, leaving the buffers in place.
    void upload(QOpenGLShaderProgram *program, QOpenGLExtraFunctions *gl);
    void release();

    QVector<MeshVertex> vertices;
    QVector<quint32> indices;  // three per triangle
    QVector<MeshTexture> textures;
    quint32 vao = 0;
    quint32 vbo = 0;
    quint32 ebo = 0;
};

class Model {
public:
    // A file that cannot be read leaves a model without meshes.
    explicit Model(const QString &path);
    ~Model();
    Model(const Model &) = delete;
    Model &operator=(const Model &) = delete;

    bool loadModel(const QString &path);
    void draw(QOpenGLShaderProgram *program, QOpenGLExtraFunctions *gl);
    // One mesh, every mesh for a negative index, nothing past the end.
    void drawMesh(QOpenGLShaderProgram *program, QOpenGLExtraFunctions *gl, int index);
    // Every mesh of the scene in scene order, without the node walk.
    bool processAllMeshes(const aiScene *scene);

    QString path;
    QString directory;
    QVector<Mesh *> meshes;
    QVector<MeshTexture> texturesLoaded;

private:
    void processNode(const aiNode *node, const aiScene *scene);
    Mesh *processMesh(const aiMesh *mesh, const aiScene *scene);
    Mesh *processMeshInScene(const aiScene *scene, const aiMesh *mesh) { return processMesh(mesh, scene); }
    QVector<MeshTexture> loadMaterialTextures(const aiMaterial *material, int textureKind, const QString &typeName);
    QSharedPointer<QOpenGLTexture> makeTexture(const QString &fileName) const;
};
