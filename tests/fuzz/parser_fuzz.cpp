// Feeds arbitrary bytes to the parser of the language, once in index mode and once in execute
// mode, against a driver that takes every statement as done and keeps its variables. A parse
// must end with one of its three results and never crash, whatever the nesting, the numbers or
// the texts. A program's own endless loop is ended by the terminate flag after a budget of
// statements and jumps, so it is not taken for a hang.
#include "interp/language/gcode_driver.h"
#include "interp/language/languageconstants.h"
#include "support/fuzzsupport.h"

#include <QHash>
#include <cstdlib>

namespace {

constexpr int kStepBudget = 20000;

class StoringDriver : public gcode_driver {
public:
    void startRun()
    {
        steps = 0;
        variables.clear();
        setRunFlag(gcode::kRunFlagTerminated, false);
    }

    int executeStatement(int) override
    {
        if (overBudget())
            return handleResult(gcode::ResultDone);
        commitBlockState();
        return 0;
    }

    int setVariable(const MacroReference &target, const QVariant &value) override
    {
        variables.insert(key(target), value);
        return 0;
    }

    int getVariable(const MacroReference &source, QVariant &value) override
    {
        value = variables.value(key(source));
        return 0;
    }

    void jumpToLabel(int label) override
    {
        if (!overBudget())
            gcode_driver::jumpToLabel(label);
    }

    void jumpToLoopStart(int label) override
    {
        if (!overBudget())
            gcode_driver::jumpToLoopStart(label);
    }

private:
    // Counts one step; past the budget the run is terminated as an operator would.
    bool overBudget()
    {
        if (++steps <= kStepBudget)
            return false;
        setRunFlag(gcode::kRunFlagTerminated, true);
        return true;
    }

    static QString key(const MacroReference &r)
    {
        return QStringLiteral("%1/%2/%3/%4/%5")
            .arg(r.kind).arg(r.number).arg(r.attribute).arg(r.itemMode).arg(r.itemIndex);
    }

    int steps = 0;
    QHash<QString, QVariant> variables;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vornvfuzz::FuzzState<StoringDriver> state;
    if (!state.writeInput(data, size))
        return 0;
    StoringDriver &driver = state.driver;
    for (int mode = 0; mode < 2; ++mode) {
        driver.startRun();
        driver.executeMode = mode;
        driver.currentProgram = driver.activeProgram = 0;
        driver.mainLine = driver.mainLineStart = driver.fileLine = driver.fileLineStart = 0;
        driver.position = driver.statementPosition = 0;
        const int result = driver.parseFile(state.path, 0);
        if (result < 0 || result > 2)
            std::abort();
    }
    driver.startRun();
    vornvfuzz::trimGrownItems();
    return 0;
}
