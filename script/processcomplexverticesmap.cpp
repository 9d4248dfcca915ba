/*
 * Copies nested path lists into JavaScript values, one level per helper, and lets a script turn
 * them into text. The values belong to the engine that made them, so one engine is passed down
 * through the helpers and also evaluates the script. An empty return covers every failure, but a
 * script that yields an empty text looks the same to the caller.
 */
#include "script/processcomplexverticesmap.h"

#include "script/javascriptfile.h"
#include "script/texts.h"

#include <QJSEngine>
#include <QJSValue>

namespace {

QJSValue pointObject(QJSEngine &engine, const QVector3D &point)
{
    QJSValue object = engine.newObject();
    // The float is widened without rounding, so 0.1f reaches the script as 0.10000000149011612.
    object.setProperty(QStringLiteral("x"), double(point.x()));
    object.setProperty(QStringLiteral("y"), double(point.y()));
    object.setProperty(QStringLiteral("z"), double(point.z()));
    return object;
}

QJSValue pathListArray(QJSEngine &engine, const QList<QVector<QVector3D>> &paths)
{
    // An empty path keeps its place as an empty array, so indexes in the script match those of the
    // list.
    QJSValue array = engine.newArray(uint(paths.size()));
    for (int pathIndex = 0; pathIndex < paths.size(); ++pathIndex) {
        const QVector<QVector3D> &path = paths.at(pathIndex);
        QJSValue points = engine.newArray(uint(path.size()));
        for (int pointIndex = 0; pointIndex < path.size(); ++pointIndex)
            points.setProperty(quint32(pointIndex), pointObject(engine, path.at(pointIndex)));
        array.setProperty(quint32(pathIndex), points);
    }
    return array;
}

} // namespace

// QMap iterates in plain text order of its keys, so "drill10" reaches the script before
// "drill2"; the script sees its properties in that insertion order.
QString processComplexVerticesMap(const QMap<QString, QList<QVector<QVector3D>>> &dataMap, const QString &outputFlag)
{
    QJSEngine engine;
    QJSValue mapObject = engine.newObject();
    for (auto entry = dataMap.cbegin(); entry != dataMap.cend(); ++entry)
        mapObject.setProperty(entry.key(), pathListArray(engine, entry.value()));
    engine.globalObject().setProperty(QStringLiteral("dataMap"), mapObject);
    engine.globalObject().setProperty(QStringLiteral("outputFlag"), outputFlag);

    QJSValue completion;
    if (!script::evaluateScriptFile(engine, QLatin1String(script::kVerticesMapScript), completion))
        return QString();
    if (completion.isError())
        return QString();
    // A script that ends without a value gives the text "undefined", not an empty one.
    return completion.toString();
}
