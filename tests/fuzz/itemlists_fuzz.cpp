// Item-list files (*.motion: the value lists of the motion and axis groups) and single *.item.
#include "param/exchangefiles.h"
#include "storedfile_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return storedfilefuzz::readAsFile(data, size, "fuzz.motion", [](const QString &path) {
        readMotionParamFrom(path);
        readParamItemFrom(path, 1500);
    });
}
