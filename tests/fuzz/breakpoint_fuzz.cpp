// Break-point files: header, then the records that let a run resume.
#include "param/projectfiles.h"
#include "storedfile_fuzz.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return storedfilefuzz::readAsFile(data, size, "fuzz.brk", [](const QString &path) {
        const int result = readBreakPointFrom(path);
        if (result < BreakPointNotOpened || result > BreakPointRefused)
            std::abort();
    });
}
