#pragma once
// Extension scripts in JavaScript, read from below the application folder.
#include <QString>

class QJSEngine;
class QJSValue;

namespace script {

// Reads `key` (resolved below the application folder) as UTF-8, cut at the first NUL byte,
// and evaluates it as one program in `engine`. False when the file cannot be read or leaves
// the folder; otherwise `completion` is the program's completion value (an error object when
// it threw or did not compile).
bool evaluateScriptFile(QJSEngine &engine, const QString &key, QJSValue &completion);

} // namespace script
