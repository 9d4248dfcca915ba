#pragma once
// The language driver: program index, labels, calls, statement dispatch and error reporting.
// It sits between the parser of the language and the block executor of TrackClass: every
// statement the parser recognises in execute mode ends in one call of executeStatement.
#include "param/systemparam.h"
#include "interp/language/g_scanner.h"
#include "interp/language/languageconstants.h"
#include "param/parseblock.h"
#include "interp/motion/trackclass.h"

#include <QString>
#include <mutex>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>

struct ProgramBlockStruct;
struct LabelCodeStruct;
class ExecutePassReader;

// A variable reference of the language: the target of an assignment or a variable read.
struct MacroReference {
    qint32 kind = 0;        // 0 for "#", 1 for "^"
    qint32 number = 0;      // variable or parameter number
    qint32 attribute = 0;   // attribute index 0 to 20; 0 = value
    qint32 itemMode = 0;
    qint32 itemIndex = -1;  // -1 = no item selector
    qint32 program = 0;     // program being read when the statement was read
};

class gcode_driver : public TrackClass {
    Q_OBJECT
public:
    explicit gcode_driver(QObject *parent = nullptr);
    ~gcode_driver() override;

    // --- Hooks: the script interpreters keep these defaults, the machine interpreter
    // overrides them with controller traffic.
    void Forwardkinematics(float pose[3], const float angles[3], int frameType, int flag) override;
    virtual void Reversekinematics(float pose[3], const float angles[3], int frameType, int flag);
    // Joint position to tool-tip position and back, in place; a, b, c are the rotary axes in
    // degrees, offset and toolVector give their first three values. True when the pose was
    // converted; here nothing is, and the pose stays as it is.
    virtual bool computeForwardKinematics(float pose[3], float a, float b, float c, const double offset[3],
                                          const double toolVector[3], int flag);
    virtual bool computeReverseKinematics(float pose[3], float a, float b, float c, const double offset[3],
                                          const double toolVector[3], int flag);
    virtual int filterResult(int result);
    virtual int executeStatement(int type);
    virtual int setVariable(const MacroReference &target, const QVariant &value);
    virtual int getVariable(const MacroReference &source, QVariant &value);
    virtual int setDebugValue(const QVariant &value);
    virtual QVariant widgetFunc(const QString &functionName, const QString &widgetName,
                                const QString &widgetFunction, const QVariant &widgetParam);
    virtual QVariant system(const QVariantList &arguments);
    virtual int openCallFrame(int program, qint32 position, int line, const QString &path);
    virtual void closeCallFrame(int frame);
    virtual void setLocalVariable(int frame, int index, const QVariant &value);
    virtual void setLocalVariables(int frame, int firstIndex, const QVariant *values, int count);
    virtual QVariant getLocalVariable(int frame, int index);
    virtual int callRemoteParser(const QVariantList &arguments);
    virtual int setRemoteParam(const QVariantList &arguments);
    virtual QVariant getRemoteParam(const QVariantList &arguments);
    virtual int showDialog(const QString &path);
    virtual void acknowledgeEvent();
    // Geometry of probing programs: 1 solved/done, 0 singular or too few points.
    virtual int solveLinearSystem(double *matrix, double *rightSide, int n, double *x);
    virtual int SphereLeastFit(int parameterNumber, double &x, double &y, double &z, double &radius);
    virtual int getGravityPoint(int parameterNumber, double &x, double &y);

    // --- Program index, calls and jumps used by the grammar. Lookups walk the lists and take
    // the first match, so the first definition of a program or label in reading order wins.
    virtual ProgramBlockStruct *addProgramBlock(int number, qint64 position, int line, const QString &path);
    virtual void addLabelCode(int program, int number, qint64 position, qint32 labelPosition, int line,
                              const QString &path);
    virtual int findCallerFrame(int number);
    // 1 when the callee has a block, else 0; gCodes and words may be null.
    virtual int pushCallFrame(int callee, int caller, int limit, int count, qint64 returnPosition,
                              const qint32 *gCodes, const WordValue *words, int returnLine,
                              const QString &returnFile);
    virtual void callSubprogram(int program, int repeatLimit, int repeatCount);
    virtual void returnFromSubprogram();
    virtual void passMacroArguments(int program);
    virtual void jumpToLabel(int label);
    virtual void jumpToLoopEnd(int label);
    virtual void jumpToLoopStart(int label);

    // O-line position and file of a program; -1 (path unchanged) without a block or path.
    qint64 findProgramBlock(int number, QString &path);
    // Return position and file of the pending call; -1 (file unchanged) without a block.
    qint64 returnAddress(int number, QString &file);
    // One field of the program's first block, -1 without a block.
    int programLine(int number);
    int returnLine(int number);
    int savedRepeatLimit(int number);
    int savedRepeatCount(int number);
    ProgramBlockStruct *findBlock(int number);
    LabelCodeStruct *findLabel(int program, int label);
    qint64 findLabelPosition(int program, int label);
    int findLabelLine(int program, int label);
    ProgramBlockStruct *findActiveBlock();
    int activeProgramNumber();
    int isProgramActive(int number);
    // 0, or -1 when the index is empty or number has no block; the old mark is cleared anyway.
    int activateProgram(int number);
    void removeProgramBlock(int number);
    void freeProgramBlocks(ProgramBlockStruct *block);
    // Keeps the inactive blocks whose file begins with the library prefix record (an empty
    // prefix keeps every indexed block); the others are dropped with their call frames.
    void resetProgramIndex();
    // Keeps the inactive blocks of the "slib" library files except "slib-port.nc".
    void keepLibraryBlocks();
    void clearProgramIndex();
    // Writes "jl<interpreter>.txt" in the working directory.
    void dumpProgramIndex();
    ProgramBlockStruct *programIndexHead() const { return programIndex.head; }

    // Local variables (#0 to #99) of a program's call frame; a program without a block gets a
    // placeholder block so that the values wait for it to be indexed.
    void setProgramLocal(int program, int index, const QVariant &value);
    void setProgramLocals(int program, int firstIndex, const QVariant *values, int count);
    QVariant getProgramLocal(int program, int index);
    // The saved state of the program's pending call into codes / words: 1, or -1 without a block.
    int restoreModalCodes(int program, qint32 *codes);
    int restoreModalWords(int program, WordValue *words);

    // --- Grammar actions: each rule of the parser makes one of these calls.
    enum LineKind : int {
        LineBlock, LineLabelOnly, LineDialog, LineDebug, LineAssignment, LineGoto, LineWhile,
        LineEnd, LineCall, LineCallWithArgs
    };
    void programLineAction(const QVariant &number);
    void returnLineAction();
    // label is the N number, -1 for a line without one; value is the statement's own value.
    void statementLineAction(int kind, int label, const QVariant &value);
    void addressWordAction(int word, const QVariant &value);
    void gWordAction(const QVariant &value);
    void mWordAction(const QVariant &value);
    void callArgumentAction(int word, const QVariant &value);
    // repeat: invalid for none.
    QVariant callValue(const QVariant &program, const QVariant &repeat);
    QVariant gotoValue(const QVariant &condition, int label);
    QVariant whileValue(const QVariant &condition, int loop);
    QVariant endValue(int loop);
    QVariant conditionalAssignment(const QVariant &condition, const QVariant &inner);
    // The grammar's assignment: the target and value are kept here and the statement's value
    // is a mark that `statementLineAction` knows, so that no record is built on the heap for
    // each assignment read.
    QVariant stageAssignment(const MacroReference &target, const QVariant &value);

    // --- Statement support.
    void snapshotBlockContext();
    // The same under a hold of paramMutex that it may give up (a library block walks its
    // callers without it).
    void snapshotBlockContextLocked(std::unique_lock<std::mutex> &paramLock);
    void commitBlockState();
    void reportError(int code, int line, qint64 position, const QString &file);
    void parserError(const QString &message);
    void initDefaults();
    void clearLastErrorCode() { lastErrorCode = 0; }

    // --- Program input.
    // The parser's result (0 accepted); a missing or unreadable file reports error 16 and
    // gives kParseFileMissing.
    int parseFile(const QString &path, qint64 startPosition);
    int scanFile(const QString &path);
    void switchInputFile(const QString &path, qint64 position);
    // A fresh read of path from its start: file record, line counters and positions reset,
    // the main level marked; program numbers are the caller's.
    void resetReadPosition(const QString &path);
    // Binds the six file records of the interpreter, the first of them at firstParam.
    void bindFileRecords(int firstParam);

    // The text of the file being read, the main program file of the run.
    QString currentFilePath() const { return currentFileRecord.toString(); }
    QString mainFilePath() const { return mainFileRecord.toString(); }

    static constexpr int kParseFileMissing = -16;
    static constexpr int kParserUnavailable = -100;

    // The generated parser (yyparse of the grammar) that parseFile runs on this driver.
    using ParserEntry = int (*)(gcode_driver *driver);
    ParserEntry parserEntry = nullptr;
    // The reader of plain statements while the execute pass runs, else null.
    ExecutePassReader *executePassReader = nullptr;

    // G group (-1 when not accepted) and M group of a code; codes outside the tables give -1.
    int gCodeGroup(int code) const;
    int mCodeGroup(int code) const;

    // --- State (written by the scanner and the grammar's actions).
    std::unique_ptr<G_Scanner> scanner;
    qint32 paramDefTextMode = gcode::ParamDefNoText;
    qint32 paramDefNumber = 0;
    char textBuffer[gcode::kTextBufferBytes] = {};
    qint32 textLength = 0;

    qint32 gCodeGroupTable[gcode::kGCodeTableSize];
    qint32 mCodeGroupTable[gcode::kMCodeTableSize];
    qint32 macroArgGiven[kAddressWordCount] = {};
    double macroArgValue[kAddressWordCount] = {};
    MacroReference statementTarget;
    QVariant statementValue;
    // The assignment read last, until its statement takes it (see `stageAssignment`).
    MacroReference stagedTarget;
    QVariant stagedValue;
    bool assignmentStaged = false;
    QVariantList statementArgs;
    qint32 executeMode = 0;  // 0: the parser only indexes; 1: it executes
    // Written by the parse and the status refresh, read by the status thread.
    std::atomic<qint32> scanLineRecord{1};
    std::atomic<qint64> scanPositionRecord{-1};

    ParamHandle mainFileRecord;       // "%1号解释器解析文件"
    ParamHandle currentFileRecord;    // "%1号解释器当前解析中文件"
    ParamHandle libraryPrefixRecord;  // "%1号解释器解析库文件形式"
    ParamHandle machiningFileRecord;  // "%1号解释器加工文件"
    ParamHandle mdiFileRecord;        // "%1号解释器MDI文件"
    ParamHandle mdiPathRecord;        // "%1号解释器MDI路径"

    qint32 restartCount = 0;
    qint32 activeProgram = 0;
    qint32 currentProgram = 0;
    qint32 repeatLimit = 0;
    qint32 repeatCount = 0;
    bool inMainFile = true;
    qint32 fileLineStart = 0;
    qint32 fileLine = 0;
    qint32 mainLineStart = 0;
    qint32 mainLine = 0;
    qint64 statementPosition = 0;
    qint64 position = 0;

    // The statement being read, in the form block execution takes it. The names below are
    // the driver's views of its arrays.
    BlockStatementStruct statement;
    qint32 (&gCodeCurrent)[kGCodeGroupCount] = statement.groupCodes;
    qint32 (&gCodePrevious)[kGCodeGroupCount] = statement.previousGroupCodes;
    qint32 (&mCodeCurrent)[kMCodeGroupCount] = statement.mCodeGroups;
    qint32 mCodePrevious[kMCodeGroupCount];
    qint32 (&wordGiven)[kAddressWordCount] = statement.wordGiven;
    WordValue (&wordValue)[kAddressWordCount] = statement.words;
    WordValue (&wordModal)[kAddressWordCount] = statement.modalWords;

    // Arguments of the last report; the code is read by the status refresh on another thread,
    // the rest is written under paramMutex.
    std::atomic<qint32> lastErrorCode{0};
    qint32 lastErrorLine = 0;
    qint64 lastErrorPosition = 0;
    QString lastErrorFile;

    // --- Start-line state of the run, written per statement by executeStatement.
    bool realRun = true;
    qint32 runStartLine = 0;
    bool pastRunStartLine = false;

protected:
    // Head and tail of the program index, in insertion order.
    struct ProgramIndexList {
        ProgramBlockStruct *head = nullptr;
        ProgramBlockStruct *tail = nullptr;
    };
    ProgramIndexList programIndex;
    void seekLabel(int label, int missingCode);
    bool macroCallAllowed(int program) const;
    void repeatSubprogram(int program);
    void returnToCaller(const ProgramBlockStruct &block);
    ProgramBlockStruct *findOrAddPlaceholder(int program);
    void keepBlocksWhere(const std::function<bool(const ProgramBlockStruct &)> &keep);

    // Dispatch of one statement type to its action; the single-step point included.
    int dispatchStatement(int type);
    void classifyBlock();
    int runMacroBlock();
    int singleStepPoint(int type, int result);
    int handleResult(int result);
    int stopParse(int result);
    bool runFlagSet(int item) const;
    void recordMainFileReturn(PARSEBLOCK &block);
    void writeLastErrorLocked(const QString &message, const QString &file, int line);
};

// The generated parser over the whole input (0 accepted, 1 syntax error, 2 stack exhausted),
// and the driver's parse function, whose index pass reads plain statements without it.
int gcodeParserRunFullGrammar(gcode_driver *driver);
int gcodeParserRun(gcode_driver *driver);
// The index pass: plain statements read from the file's bytes, every other statement parsed
// by statementParser alone with the driver's scanner; the same result, index and reports as
// statementParser over the whole input.
int gcodeIndexPass(gcode_driver *driver, gcode_driver::ParserEntry statementParser);
// The execute pass: grammar over the whole input, whose token reader carries out the plain
// statements it meets between statements itself; the same result, calls and reports.
int gcodeExecutePass(gcode_driver *driver, gcode_driver::ParserEntry grammar);
// The grammar's token at a statement start while the execute pass runs.
int gcodeExecutePassStatementStart(gcode_driver *driver, QVariant *value);
