// Feeds arbitrary bytes to the scanner of the language: every token is read to the end of
// input, then the input is scanned again from a byte offset taken from the data, as label
// jumps do. The driver's counters and texts must stay within their bounds.
#include "interp/language/gcode_driver.h"
#include "interp/language/gcode_tokens.h"
#include "support/fuzzsupport.h"

#include <cstdlib>

namespace {

void scanToEnd(gcode_driver &driver, qint64 size)
{
    // Each token consumes at least one byte, apart from the two at the end of input.
    const qint64 limit = size + 4;
    for (qint64 count = 0; count <= limit; ++count) {
        QVariant value;
        if (driver.scanner->yylex(&value, &driver) == gcode_token::EndOfInput)
            return;
        if (driver.textLength < 0 || driver.textLength >= gcode::kTextBufferBytes
            || driver.textBuffer[driver.textLength] != '\0')
            std::abort();
    }
    std::abort();  // the scanner did not reach the end of its input
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static vornvfuzz::FuzzState<gcode_driver> state;
    if (!state.writeInput(data, size))
        return 0;
    gcode_driver &driver = state.driver;
    driver.inMainFile = (size % 2) == 0;
    driver.position = driver.statementPosition = 0;
    driver.scanner->openInput(state.path);
    driver.scanner->resetPosition();
    driver.scanner->seekTo(0);
    scanToEnd(driver, qint64(size));

    const qint64 target = size == 0 ? 0 : qint64(data[0]) * qint64(size) / 256;
    driver.scanner->resetPosition();
    driver.scanner->seekTo(target);
    if (driver.scanner->bytePosition != target)
        std::abort();
    scanToEnd(driver, qint64(size));
    driver.scanner->closeInput();
    vornvfuzz::trimGrownItems();
    return 0;
}
