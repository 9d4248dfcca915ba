// Feeds arbitrary bytes to the scanner of the language: every token is read to the end of
// input, then the input is scanned again from a byte offset taken from the data, as label
// jumps do. The driver's counters and texts must stay within their bounds.
#include "interp/language/gcode_driver.h"
#include "interp/language/gcode_tokens.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

struct FuzzState {
    FuzzState()
    {
        qInstallMessageHandler(quietMessages);
        path = folder.filePath(QStringLiteral("fuzz.nc"));
    }
    QTemporaryDir folder;
    QString path;
    gcode_driver driver;
};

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

// Parameter-definition blocks append items; keep the table from growing across runs.
void trimGrownItems()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    for (SystemParamStruct &record : systemParam) {
        if (record.item.size() > 64)
            record.item.clear();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzState state;
    {
        QFile file(state.path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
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
    trimGrownItems();
    return 0;
}
