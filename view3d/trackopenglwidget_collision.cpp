// Full build: the collision data of the part list, the collision pass between the placing and
// the drawing pass of the parts, and the wire boxes around the parts under watch.
#include "view3d/trackopenglwidget.h"

#include "machine/vorn1system.h"
#include "param/machinemodelpart.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "view3d/model.h"
#include "view3d/partcollision.h"

#include <QHash>
#include <QOpenGLShaderProgram>

namespace {

// Keeps the collision data in step with the displayed parts and turns its results into flags and
// coloured boxes. syncCollisionParts applies list changes to partCollision, then hands over fresh
// groups and watched pairs. collisionPass runs one frame on that data and copies the results into
// partColliding, and drawCollisionBoxes reads the same results, so it shows the state of the last
// pass. Part indexes tie it together: partModels, partNames and the entries of partCollision have
// to stay in the same order.
const char kWireBoxVertexShader[] = "#version 330 core\n"
                                    "layout(location = 0) in vec3 aPos;\n"
                                    "uniform mat4 uMVP;\n"
                                    "void main() { gl_Position = uMVP * vec4(aPos, 1.0); }\n";
const char kWireBoxFragmentShader[] = "#version 330 core\n"
                                      "uniform vec3 uColor;\n"
                                      "out vec4 FragColor;\n"
                                      "void main() { FragColor = vec4(uColor, 1.0); }\n";

const QVector3D kGroupOneColour(1.0f, 0.9f, 0.1f);
const QVector3D kCollidingColour(1.0f, 0.2f, 0.2f);
const QVector3D kClearColour(0.6f, 0.6f, 0.6f);
constexpr float kBoldWidth = 2.0f;
constexpr float kThinWidth = 1.0f;

// The separator keeps different pairs apart: "ab" with "c" gives "ab|c", while "a" with "bc" gives
// "a|bc".
QString partKey(const MACHINEMODELPART &part) { return part.name + QLatin1Char('|') + part.modelFile; }

// The record's fourth field in stream order, the integer after the model file.
int collisionGroupOf(const MACHINEMODELPART &part) { return part.transform[0].mode; }

// Merged positions of every mesh of the model, and its indices offset by the vertices before.
void mergedMesh(const Model *model, QVector<QVector3D> &vertices, QVector<int> &indices)
{
    // A null model leaves both lists empty, which lets the caller still append an entry for it and
    // keep the part indexes aligned.
    if (!model)
        return;
    for (const Mesh *mesh : model->meshes) {
        if (!mesh)
            continue;
        // Taken before this mesh's vertices go in. If the first mesh has 8 vertices, base is 8 for
        // the second, and its index 0 becomes 8 in the merged list.
        const int base = vertices.size();
        for (const MeshVertex &v : mesh->vertices)
            vertices.append(QVector3D(v.position[0], v.position[1], v.position[2]));
        for (quint32 index : mesh->indices)
            indices.append(int(index) + base);
    }
}

// The #364 items as (itemmin, itemmax) pairs. Caller holds no lock.
QVector<QPair<double, double>> watchedPairItems()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct &record = systemParam[kWatchedPartPairsParam];
    QVector<QPair<double, double>> items;
    // The two lists can differ in length; with 3 minima and 2 maxima only the first 2 pairs are
    // used.
    const int count = std::min(record.itemmin.size(), record.itemmax.size());
    for (int j = 0; j < count; ++j)
        items.append(qMakePair(record.itemmin[j], record.itemmax[j]));
    return items;
}

} // namespace

void trackOpenGLwidget::syncCollisionParts(const QVector<int> &removed, const QVector<Model *> &added,
                                           const QVector<MACHINEMODELPART> &records)
{
    // Requires partCollision to exist; unlike the two methods below, this one does not check.
    PartCollision &c = *partCollision;
    // Removals come before additions, so the indexes refer to the list without the new parts. They
    // are applied in the given order, so each must be right at the moment of its own removal.
    for (int index : removed)
        c.removePart(index);
    for (Model *model : added) {
        QVector<QVector3D> vertices;
        QVector<int> indices;
        mergedMesh(model, vertices, indices);
        c.appendPart(vertices, indices);
    }
    // Cached results and queued pairs are keyed by part index, which a change shifts.
    if (!removed.isEmpty() || !added.isEmpty())
        c.forgetPairs();
    QHash<QString, int> groupOfKey;
    // Where two records share name and model file, the later one replaces the group of the
    // earlier.
    for (const MACHINEMODELPART &part : records)
        groupOfKey.insert(partKey(part), collisionGroupOf(part));
    QVector<int> groups;
    // Builds one group per displayed part, in part order. A part whose name and path match no
    // record gets group 0, and a null model is looked up with an empty path.
    for (int i = 0; i < partModels.size(); ++i) {
        MACHINEMODELPART key;
        key.name = partNames[i];
        key.modelFile = partModels[i] ? partModels[i]->path : QString();
        groups.append(groupOfKey.value(partKey(key), 0));
    }
    c.setGroups(groups);
    c.setWatchedPairs(watchedPairItems());
}

void trackOpenGLwidget::collisionPass()
{
    // Noted before the null check, so the recorder lists the step even when there is no collision
    // data.
    noteStep("collisionPass");
    if (!partCollision)
        return;
    // The callback takes paramMutex anew for each lookup instead of holding it through the whole
    // run. The mutex is not recursive, so this method must not be entered with it held. An index
    // outside the item list yields 0.
    partCollision->runFrame([](int sourceItem) {
        std::lock_guard<std::mutex> lock(paramMutex);
        const QVector<QVariant> &items = systemParam[kWatchedPartPairsParam].item;
        return sourceItem >= 0 && sourceItem < items.size() ? items[sourceItem].toInt() : 0;
    });
    for (int i = 0; i < partColliding.size(); ++i)
        partColliding[i] = partCollision->partCollides(i);
}

void trackOpenGLwidget::drawCollisionBoxes()
{
    if (!partCollision)
        return;
    const PartCollision &c = *partCollision;
    // The box shader applies no other matrix, so this one has to take world coordinates all the
    // way to clip space.
    const QMatrix4x4 &mvp = frame.sceneMatrix;
    const int n = int(c.worldBoxes.size());
    // Watched mode replaces the group display: only watched parts get a box, and the return keeps
    // the group boxes from being drawn too.
    if (c.watchedMode()) {
        for (int i = 0; i < n; ++i) {
            if (!c.isWatched(i) || !c.worldBoxes[std::size_t(i)].isValid())
                continue;
            const bool hit = c.partCollides(i);
            drawWireBox(c.worldBoxes[std::size_t(i)], mvp, hit ? kCollidingColour : kClearColour,
                        hit ? kBoldWidth : kThinWidth);
        }
        return;
    }
    // Group one boxes look the same with or without a hit. The index check covers group entries
    // beyond the current boxes.
    for (int i : c.group1)
        if (i < n && c.worldBoxes[std::size_t(i)].isValid())
            drawWireBox(c.worldBoxes[std::size_t(i)], mvp, kGroupOneColour, kBoldWidth);
    for (int i : c.group2) {
        if (i >= n || !c.worldBoxes[std::size_t(i)].isValid())
            continue;
        // A group two part counts as hit when it is the second of a hit pair: the pair (2, 5)
        // turns box 5 red.
        const bool hit = std::any_of(c.pairHits.begin(), c.pairHits.end(),
                                     [i](const PartCollision::Pair &p) { return p.second == i; });
        drawWireBox(c.worldBoxes[std::size_t(i)], mvp, hit ? kCollidingColour : kClearColour,
                    hit ? kBoldWidth : kThinWidth);
    }
}

void trackOpenGLwidget::drawWireBox(const PartBox &box, const QMatrix4x4 &mvp, const QVector3D &colour, float width)
{
    if (!box.isValid())
        return;
    DrawRecord entry;
    entry.matrix = mvp;
    entry.colour = colour;
    entry.lineWidth = width;
    const float bounds[6] = {box.min[0], box.max[0], box.min[1], box.max[1], box.min[2], box.max[2]};
    std::copy(bounds, bounds + 6, entry.bounds);
    // Recorded before the context check, so box draws reach the recorder even without a GL
    // context.
    record(DrawRecord::Kind::Box, std::move(entry));
    if (!context())
        return;
    // Program, uniform locations, vertex array and buffer are created together on the first draw
    // with a context, then reused.
    if (!wireBoxProgram) {
        wireBoxProgram = std::make_unique<QOpenGLShaderProgram>();
        wireBoxProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, kWireBoxVertexShader);
        wireBoxProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, kWireBoxFragmentShader);
        wireBoxProgram->link();
        wireBoxMatrixLocation = wireBoxProgram->uniformLocation("uMVP");
        wireBoxColourLocation = wireBoxProgram->uniformLocation("uColor");
        glGenVertexArrays(1, &wireBoxVao);
        glGenBuffers(1, &wireBoxBuffer);
    }
    const float x[2] = {box.min[0], box.max[0]};
    const float y[2] = {box.min[1], box.max[1]};
    const float z[2] = {box.min[2], box.max[2]};
    QVector<float> lines;
    // a and b select one of four corner positions, and each pass adds one edge per axis. That
    // makes 12 edges, 24 vertices and 72 floats, hence the division by 3 in the draw call.
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            lines << x[0] << y[a] << z[b] << x[1] << y[a] << z[b];  // along X
            lines << x[a] << y[0] << z[b] << x[a] << y[1] << z[b];  // along Y
            lines << x[a] << y[b] << z[0] << x[a] << y[b] << z[1];  // along Z
        }
    wireBoxProgram->bind();
    glBindVertexArray(wireBoxVao);
    glBindBuffer(GL_ARRAY_BUFFER, wireBoxBuffer);
    glBufferData(GL_ARRAY_BUFFER, lines.size() * GLsizeiptr(sizeof(float)), lines.constData(), GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    // The pointer refers to the buffer bound at this moment, so wireBoxBuffer must be bound first.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    wireBoxProgram->setUniformValue(wireBoxMatrixLocation, mvp);
    wireBoxProgram->setUniformValue(wireBoxColourLocation, colour);
    glLineWidth(width);
    glDrawArrays(GL_LINES, 0, lines.size() / 3);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    // No program is bound on return; a caller that goes on with its own shader must bind it again.
    wireBoxProgram->release();
}
