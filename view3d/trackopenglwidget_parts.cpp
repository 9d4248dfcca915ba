// The machine-model parts: the part list that "syncParts" keeps in line with a parameter's
// MACHINEMODELPART records, and their placement and drawing in every frame.
#include "view3d/trackopenglwidget.h"

#include "param/systemparam.h"
#include "view3d/model.h"
#include "view3d/partcollision.h"
#include "view3d/partplacement.h"
#include "view3d/viewbuildswitches.h"

#include <QSet>

namespace {

// Keeps partModels and partNames, two lists with a common index, in step with the part records and
// draws the models from them. syncParts compares both sides by name and file, loads and drops
// models, and remembers the source of the records in partSource. For each frame drawParts copies
// those records anew, finds the one for each model, evaluates it to a transform and draws the
// visible parts, in one pass or, with the collision check, in two. partMutex covers the lists on
// both paths.
QString partKey(const QString &name, const QString &modelFile)
{
    // The separator keeps name ab with file c apart from name a with file bc.
    return name + QLatin1Char('|') + modelFile;
}

QVector<QVariant> copyItems(const QVector<QVariant> *items)
{
    // A null source counts as an empty list, so syncParts with null removes every part.
    if (!items)
        return {};
    // Both callers hold partMutex here, so the order is partMutex before paramMutex; taking them
    // the other way round could deadlock.
    std::lock_guard<std::mutex> lock(paramMutex);
    return *items;
}

QMatrix4x4 colourScale(float factor)
{
    QMatrix4x4 matrix;
    matrix.scale(factor);
    return matrix;
}

QMatrix4x4 litSelectMatrix()
{
    return QMatrix4x4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

} // namespace

QList<QVariant> trackOpenGLwidget::parseExpressionList(const QString &text) const
{
    return partExpressions->parseExpressionList(text);
}

QVariant trackOpenGLwidget::formatBinding(QVariant expression, int itemBase, int numberBase, int mode)
{
    return FormExpressions::formatBinding(std::move(expression), itemBase, numberBase, ParamFormatMode(mode));
}

// Models load with the view's context current, so their textures belong to it. Removed
// models are deleted after the part lock is released: a model takes meshMutex, which comes
// before the part lock.
void trackOpenGLwidget::syncParts(QVector<QVariant> *items)
{
    const bool haveContext = context() != nullptr;
    if (haveContext)
        makeCurrent();
    QVector<Model *> removed;
    QVector<int> removedIndices;  // in removal order, highest first
    QVector<Model *> added;
    {
        QMutexLocker lock(&partMutex);
        // The pointer is kept and read again in each frame, so the vector has to stay alive until
        // another call replaces it.
        partSource = items;
        const QVector<QVariant> records = copyItems(items);
        QVector<MACHINEMODELPART> parts;
        QSet<QString> listed;
        for (const QVariant &item : records) {
            const MACHINEMODELPART part = machineModelPartOf(item);
            if (part.modelFile.isEmpty())
                continue;
            parts.append(part);
            listed.insert(partKey(part.name, part.modelFile));
        }
        QSet<QString> present;
        // Runs from the end so that a removal does not shift the indices still to come. A part
        // whose file changed has a new key: the old model goes and a new one is loaded below.
        for (int i = partModels.size() - 1; i >= 0; --i) {
            const QString key = partKey(partNames[i], partModels[i] ? partModels[i]->path : QString());
            if (listed.contains(key)) {
                present.insert(key);
                continue;
            }
            removed.append(partModels[i]);
            removedIndices.append(i);
            partModels.remove(i);
            partNames.remove(i);
        }
        for (const MACHINEMODELPART &part : qAsConst(parts)) {
            const QString key = partKey(part.name, part.modelFile);
            if (present.contains(key))
                continue;
            // A repeated record finds its key here and gets no second model.
            present.insert(key);
            partModels.append(new Model(part.modelFile));
            partNames.append(part.name);
            added.append(partModels.last());
        }
        // Still under the lock, as drawPartsTwoPasses addresses the collision parts by the same
        // indices.
        if (partCollision)
            syncCollisionParts(removedIndices, added, parts);
    }
    // Done before doneCurrent, so the models go while their context is current.
    qDeleteAll(removed);
    if (haveContext)
        doneCurrent();
}

// Placed and drawn under the part lock, which syncParts also takes.
void trackOpenGLwidget::drawParts()
{
    QMutexLocker lock(&partMutex);
    // One copy serves the whole frame, so its parts are drawn from the same set of records.
    const QVector<QVariant> records = copyItems(partSource);
    if (viewBuildSwitches().collisionCheck)
        drawPartsTwoPasses(records);
    else
        drawPartsOnePass(records);
}

void trackOpenGLwidget::drawPartsOnePass(const QVector<QVariant> &records)
{
    for (int i = 0; i < partModels.size(); ++i) {
        Model *model = partModels[i];
        const int found = partplacement::findRecord(records, partNames[i], model ? model->path : QString());
        if (found < 0)
            continue;
        const MACHINEMODELPART record = machineModelPartOf(records.at(found));
        if (!record.visible)
            continue;
        const PartValues values = partplacement::evaluate(record, *partExpressions);
        const QMatrix4x4 transform = partplacement::partTransform(record, values, frameParams, frame.toolPosition);
        const PartColour colour = partplacement::colour(record);
        drawPart(model, transform, colour.colour, colour.factor, record.transparent);
    }
}

// The placing pass keeps every placed part's transform (also across frames in which the part
// is not placed); the collision pass runs between the placing and the drawing pass.
void trackOpenGLwidget::drawPartsTwoPasses(const QVector<QVariant> &records)
{
    const int count = partModels.size();
    // The resize keeps old transforms, while the fills below reset the rest; -1 in partRecords
    // marks a part not placed in this frame.
    partTransforms.resize(count);
    partColours.fill(QVector3D(), count);
    partFactors.fill(0.0f, count);
    partRecords.fill(-1, count);
    for (int i = 0; i < count; ++i) {
        const int found = partplacement::findRecord(records, partNames[i], partModels[i] ? partModels[i]->path
                                                                                           : QString());
        if (found < 0)
            continue;
        const MACHINEMODELPART record = machineModelPartOf(records.at(found));
        if (!record.visible)
            continue;
        const PartValues values = partplacement::evaluate(record, *partExpressions);
        partTransforms[i] = partplacement::partTransform(record, values, frameParams, frame.toolPosition);
        if (partCollision)
            partCollision->placePart(i, partTransforms[i]);
        const PartColour colour = partplacement::colour(record);
        partColours[i] = colour.colour;
        partFactors[i] = colour.factor;
        partRecords[i] = found;
    }
    // Cleared before the check, so a hit from the last frame does not colour a part now.
    partColliding.fill(false, count);
    collisionPass();
    const QVector3D collided(1.0f, 0.0f, 0.0f);
    for (int i = 0; i < count; ++i) {
        if (!partModels[i] || partRecords[i] < 0)
            continue;
        const MACHINEMODELPART record = machineModelPartOf(records.at(partRecords[i]));
        // A colliding part turns red but keeps its factor and transparency.
        drawPart(partModels[i], partTransforms[i], partColliding.value(i) ? collided : partColours[i], partFactors[i],
                 record.transparent);
    }
    drawCollisionBoxes();
}

void trackOpenGLwidget::drawPart(Model *model, const QMatrix4x4 &transform, const QVector3D &colour, float factor,
                                 bool transparent)
{
    setModelMatrix(frame.sceneMatrix * transform);
    setVertColour(colour);
    setModelColouring(colourScale(factor), litSelectMatrix());
    if (transparent)
        setTransparent(true);
    drawModel(model);
    // Switched off again so that transparency does not carry over to the next part.
    if (transparent)
        setTransparent(false);
}
