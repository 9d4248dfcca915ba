#pragma once
// A driver for the program-index and call tests: block execution only records which line ran,
// call frames keep their locals per program number as the machine interpreter keeps them, and
// #100 and above live in a plain map. Index and execute passes run as the run control runs them.
#include "interp/language/gcode_driver.h"
#include "interp/language/gcode_tokens.h"
#include "interp/language/programindex.h"
#include "languagetestsupport.h"
#include "support/testsupport.h"

#include <QStringList>
#include <map>
#include <mutex>

#include <ostream>

// Readable failure output of the recorded line lists.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace langtest {

constexpr int kIndexRunFlagsParam = 8710;   // scratch record standing in for the run-flag block
constexpr int kIndexFileRecordsParam = 8640;  // six scratch records for the file records
constexpr int kIndexMainProgram = 1;          // #330 item 35 in these tests
constexpr int kFrameHandleBase = 1000;

class IndexRunDriver : public gcode_driver {
public:
    // One entry per executed block: its 1-based line, with "!code" when an error was reported
    // since the previous block.
    QStringList executed;
    // The modal state seen by the last block of each 1-based line.
    std::map<int, std::vector<qint32>> gCodesAtLine;
    std::map<int, std::vector<QVariant>> wordsAtLine;
    std::map<int, std::map<int, QVariant>> frames;  // frame handle -> local index -> value
    std::map<int, QVariant> globals;
    QVector<int> closedFrames;

    int executeBlock(BlockStatementStruct &, qint32 line, qint64) override
    {
        record(line);
        return 0;
    }
    int executeMacroBlock(BlockStatementStruct &, QVariantList &, int &program, int &, int &) override
    {
        program = -1;
        record(mainLineStart);
        return 0;
    }
    // One frame per program number, so that a placeholder and its completed block share it.
    int openCallFrame(int program, qint32, int, const QString &) override { return kFrameHandleBase + program; }
    void closeCallFrame(int frame) override { closedFrames << frame; }
    void setLocalVariable(int frame, int index, const QVariant &value) override { frames[frame][index] = value; }
    void setLocalVariables(int frame, int first, const QVariant *values, int count) override
    {
        for (int k = 0; k < count; ++k)
            frames[frame][first + k] = values[k];
    }
    QVariant getLocalVariable(int frame, int index) override
    {
        const auto found = frames[frame].find(index);
        return found != frames[frame].end() ? found->second : QVariant();
    }
    int setVariable(const MacroReference &target, const QVariant &value) override
    {
        if (target.number < 100)
            setProgramLocal(target.program, target.number, value);
        else
            globals[target.number] = value;
        return 0;
    }
    int getVariable(const MacroReference &source, QVariant &value) override
    {
        value = source.number < 100 ? getProgramLocal(source.program, source.number) : globals[source.number];
        if (!value.isValid())
            value = QVariant(0.0);
        return 0;
    }

    int blockCount() const
    {
        int count = 0;
        for (const ProgramBlockStruct *b = programIndexHead(); b != nullptr && count < 1000; b = b->next)
            ++count;
        return count;
    }
    QVector<int> programNumbers() const
    {
        QVector<int> numbers;
        for (const ProgramBlockStruct *b = programIndexHead(); b != nullptr && numbers.size() < 1000; b = b->next)
            numbers << b->programNumber;
        return numbers;
    }

private:
    void record(int line)
    {
        QString entry = QString::number(line + 1);
        if (lastErrorCode != 0)
            entry += QStringLiteral("!%1").arg(lastErrorCode.load());
        clearLastErrorCode();
        executed << entry;
        gCodesAtLine[line + 1] = std::vector<qint32>(std::begin(gCodeCurrent), std::end(gCodeCurrent));
        wordsAtLine[line + 1] = std::vector<QVariant>(std::begin(wordModal), std::end(wordModal));
    }
};

// Parameter records of the driver, restored afterwards; a temporary folder for program files.
class IndexRunFixture {
public:
    IndexRunFixture()
        : guards{ParamRecordGuard(kIndexRunFlagsParam), ParamRecordGuard(330),
                 ParamRecordGuard(kErrorTextParam), ParamRecordGuard(kLastErrorParam),
                 ParamRecordGuard(kIndexFileRecordsParam), ParamRecordGuard(kIndexFileRecordsParam + 1),
                 ParamRecordGuard(kIndexFileRecordsParam + 2)}
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kIndexRunFlagsParam].item = QVector<QVariant>(23, QVariant(false));
        systemParam[330].item = QVector<QVariant>(80, QVariant(0));
        systemParam[330].item[kMainProgramItem] = QVariant(kIndexMainProgram);
        QVector<QVariant> texts;
        for (int code = 0; code < 90; ++code)
            texts << QVariant(QStringLiteral("E%1").arg(code));
        systemParam[kErrorTextParam].item = texts;
        for (int record = 0; record < 3; ++record)
            systemParam[kIndexFileRecordsParam + record].value = QVariant(QString());
    }

    void bind(IndexRunDriver &driver)
    {
        driver.bindPlannerSettings(kIndexRunFlagsParam);
        driver.bindFileRecords(kIndexFileRecordsParam);
    }
    static void setFlag(int item, bool on) { ParamHandle(kIndexRunFlagsParam, item).store(QVariant(on)); }

    QString write(const QString &name, const QByteArray &text) const { return folder.writeFile(name, text); }

    // The index pass of a file, with the main program current.
    static int indexFile(IndexRunDriver &driver, const QString &path)
    {
        driver.executeMode = 0;
        driver.currentProgram = kIndexMainProgram;
        resetCounters(driver, path);
        return driver.parseFile(path, 0);
    }

    // The execute pass of the main program of a file, from its start, in a fresh modal state.
    static int executeFile(IndexRunDriver &driver, const QString &path, int repeatLimit = 1, int repeatCount = 1)
    {
        driver.executeMode = 1;
        driver.activeProgram = driver.currentProgram = kIndexMainProgram;
        driver.repeatLimit = repeatLimit;
        driver.repeatCount = repeatCount;
        resetCounters(driver, path);
        const qint32 start[kGCodeGroupCount] = {-1, 1, 17, 90, 15, 94, 21, 40, 49, 69, 99, 25, 54};
        std::copy(std::begin(start), std::end(start), driver.gCodeCurrent);
        std::copy(std::begin(start), std::end(start), driver.gCodePrevious);
        for (int word = 0; word < kAddressWordCount; ++word) {
            driver.wordModal[word] = QVariant(0.0);
            driver.wordGiven[word] = 0;
        }
        return driver.parseFile(path, 0);
    }

    // Both passes over one main program file.
    int run(IndexRunDriver &driver, const QString &path, int repeatLimit = 1, int repeatCount = 1)
    {
        bind(driver);
        const int indexed = indexFile(driver, path);
        if (indexed != 0)
            return indexed;
        return executeFile(driver, path, repeatLimit, repeatCount);
    }

    // Whether the driver stopped the parse: the scanner then gives one line end and the end.
    static bool parseStopped(gcode_driver &driver)
    {
        QVariant value;
        if (driver.scanner->yylex(&value, &driver) != gcode_token::LineEnd)
            return false;
        return driver.scanner->yylex(&value, &driver) == gcode_token::EndOfInput;
    }

private:
    static void resetCounters(IndexRunDriver &driver, const QString &path)
    {
        driver.mainFileRecord.store(QVariant(path));
        driver.currentFileRecord.store(QVariant(path));
        driver.inMainFile = true;
        driver.fileLine = driver.fileLineStart = driver.mainLine = driver.mainLineStart = 0;
        driver.position = driver.statementPosition = 0;
    }

    vornvtest::TempAppFolder folder;
    ParamRecordGuard guards[7];
};

} // namespace langtest
