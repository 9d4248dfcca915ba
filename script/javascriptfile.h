#pragma once
// Extension scripts in JavaScript, read from below the application folder.
#include <QString>
#include <QVariant>

class QJSEngine;
class QJSValue;

namespace script {

enum class ScriptEncoding { Utf8, Latin1 };

// Reads `key` (resolved below the application folder), cut at the first NUL byte, and
// evaluates it as one program in `engine`. False when the file cannot be read or leaves the
// folder; otherwise `completion` is the program's completion value (an error object when it
// threw or did not compile).
bool evaluateScriptFile(QJSEngine &engine, const QString &key, QJSValue &completion,
                        ScriptEncoding encoding = ScriptEncoding::Utf8);

// The extension script "JavaScript" in a fresh engine whose global object holds the three
// texts: its value, or -1 when it cannot be read or ends in an error. Nothing a run defines
// survives to the next one.
QVariant runExtendWidgetFunc(const QString &widgetName, const QString &widgetFunc, const QString &widgetParam,
                             ScriptEncoding encoding);

} // namespace script
