#include "script/javascriptfile.h"

#include "platform/applicationfolder.h"

#include <QFile>
#include <QJSEngine>
#include <QJSValue>

namespace script {

bool evaluateScriptFile(QJSEngine &engine, const QString &key, QJSValue &completion)
{
    const QString path = applicationFilePath(key);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QByteArray content = file.readAll();
    file.close();
    const int nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    completion = engine.evaluate(QString::fromUtf8(content), QString(), 1);
    return true;
}

} // namespace script
