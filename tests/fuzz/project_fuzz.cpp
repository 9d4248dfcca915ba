// Machining projects: *.mprj (header, then every record) and *.aprj.
#include "param/projectfiles.h"
#include "storedfile_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return storedfilefuzz::readAsFile(data, size, "fuzz.mprj", [](const QString &path) {
        readBreakFrom(false, path);
        readBreakAndroidFile(path);
    });
}
