#pragma once
// The application folder: settings, scripts, forms and models live below it.
#include <QString>

// The executable's folder, or the folder named by the environment variable VORNV_APP_DIR
// when it is set and not empty. No trailing separator.
QString applicationFolder();

// The canonical path of a script or form key below the application folder ("/env/main",
// "extScripts/x.js"; a leading "/" is optional). Empty when the path leaves the folder, by
// "..", an absolute path or a symbolic link. A file that does not exist yet is allowed: its
// existing ancestors are made canonical and the missing rest appended.
QString applicationFilePath(const QString &key);
