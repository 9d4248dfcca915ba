// Bare record files (*.hlp: 50 records, no header).
#include "param/exchangefiles.h"
#include "storedfile_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return storedfilefuzz::readAsFile(data, size, "fuzz.hlp",
                                      [](const QString &path) { readHelpParamFrom(path); });
}
