// Multi-record *.item files: a count, the numbers, then the records.
#include "param/exchangefiles.h"
#include "storedfile_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return storedfilefuzz::readAsFile(data, size, "fuzz.item",
                                      [](const QString &path) { readMultParamItemFile(path); });
}
