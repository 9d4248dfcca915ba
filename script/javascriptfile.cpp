/*
 * Reads a script file from below the application folder and evaluates it, either in an engine the
 * caller supplies or in a ready-made run that passes three texts as globals. A false return means
 * that nothing was evaluated. A script that threw still returns true, so callers must test the
 * completion value with isError() as well.
 */
#include "script/javascriptfile.h"

#include "platform/applicationfolder.h"
#include "script/texts.h"

#include <QFile>
#include <QJSEngine>
#include <QJSValue>

namespace script {

bool evaluateScriptFile(QJSEngine &engine, const QString &key, QJSValue &completion, ScriptEncoding encoding)
{
    const QString path = applicationFilePath(key);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QByteArray content = file.readAll();
    file.close();
    // A file holding "a", a NUL byte and "b" is evaluated as just "a".
    const int nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    const QString text = encoding == ScriptEncoding::Latin1 ? QString::fromLatin1(content) : QString::fromUtf8(content);
    completion = engine.evaluate(text, QString(), 1);
    return true;
}

QVariant runExtendWidgetFunc(const QString &widgetName, const QString &widgetFunc, const QString &widgetParam,
                             ScriptEncoding encoding)
{
    QJSEngine engine;
    QJSValue global = engine.globalObject();
    global.setProperty(QStringLiteral("widgetName"), widgetName);
    global.setProperty(QStringLiteral("widgetFunc"), widgetFunc);
    global.setProperty(QStringLiteral("widgetParam"), widgetParam);
    QJSValue completion;
    if (!evaluateScriptFile(engine, QString::fromUtf8(kExtendWidgetFuncScript), completion, encoding)
        || completion.isError())
        return QVariant(-1);
    // Converted here because the engine behind the value is destroyed on return.
    return completion.toVariant();
}

} // namespace script
