#pragma once
// The application folder: settings, scripts, forms and models live below it.
#include <QString>

// The executable's folder, or the folder named by the environment variable VORNV_APP_DIR
// when it is set and not empty. No trailing separator.
QString applicationFolder();
