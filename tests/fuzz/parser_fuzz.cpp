// Feeds arbitrary bytes to the parser of the language, once in index mode and once in execute
// mode, against a driver that takes every statement as done. A parse must end with one of its
// three results and never crash, whatever the nesting, the numbers or the texts.
#include "interp/language/gcode_driver.h"
#include "support/fuzzsupport.h"

#include <cstdlib>

namespace {

// Statements are taken as done; variables read as nothing and are not stored.
class AcceptingDriver : public gcode_driver {
public:
    int executeStatement(int) override
    {
        commitBlockState();
        return 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vornvfuzz::FuzzState<AcceptingDriver> state;
    if (!state.writeInput(data, size))
        return 0;
    AcceptingDriver &driver = state.driver;
    for (int mode = 0; mode < 2; ++mode) {
        driver.executeMode = mode;
        driver.currentProgram = driver.activeProgram = 0;
        driver.mainLine = driver.mainLineStart = driver.fileLine = driver.fileLineStart = 0;
        driver.position = driver.statementPosition = 0;
        const int result = driver.parseFile(state.path, 0);
        if (result < 0 || result > 2)
            std::abort();
    }
    vornvfuzz::trimGrownItems();
    return 0;
}
