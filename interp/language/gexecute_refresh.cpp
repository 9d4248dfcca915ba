// The status refresh of the 100 ms tick (GUI thread): run time, pending error, parameter
// backups, and the walk of the segments the controller has reached. It publishes their modal
// texts and line, and frees every segment that both the consumer and the display have passed:
// the queue is drained here.
#include "interp/language/gexecute.h"

#include "interp/language/languageconstants.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"
#include "param/settingsfiles.h"

#include <QFile>
#include <QTextStream>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr int kBackupPeriodTicks = 100;
constexpr int kFirstBackupTick = 49;
constexpr int kSecondBackupTick = 99;
constexpr int kLinesPerCacheRecord = 1000;
constexpr int kStatusTextCount = 22;
constexpr int kHomeGroupLast = SegmentHoming;  // types 7 to 13 publish no directions
constexpr int kSquarenessItemCount = 3;
constexpr double kDegreesToRadians = M_PI / 180.0;

// A G-code table of one #9046 item: the codes in the number form and their texts.
struct CodeText {
    qint32 code;
    const char *text;
};
struct CodeTable {
    int item;   // #9046 item
    int group;  // G group of gCodes
    const CodeText *rows;
    int count;
};

constexpr CodeText kMotionTexts[] = {{0, "G00"}, {1, "G01"}, {2, "G02"}, {3, "G03"}};
constexpr CodeText kCycleTexts[] = {{73, "G73"}, {74, "G74"}, {75, "G75"}, {76, "G76"}, {81, "G81"},
                                    {82, "G82"}, {83, "G83"}, {84, "G84"}, {85, "G85"}, {86, "G86"},
                                    {87, "G87"}, {88, "G88"}, {89, "G89"}};
constexpr CodeText kPlaneTexts[] = {{17, "G17"}, {18, "G18"}, {19, "G19"}};
constexpr CodeText kDistanceTexts[] = {{90, "G90"}, {91, "G91"}};
constexpr CodeText kPolarTexts[] = {{15, "G15"}, {16, "G16"}};
constexpr CodeText kFeedModeTexts[] = {{93, "G93"}, {94, "G94"}};
constexpr CodeText kUnitTexts[] = {{20, "G20"}, {21, "G21"}, {70, "G70"}, {71, "G71"}};
constexpr CodeText kRadiusTexts[] = {{40, "G40"}, {41, "G41"}, {42, "G42"}};
constexpr CodeText kLengthTexts[] = {{49, "G49"}, {43, "G43"}, {44, "G44"}, {kGCode43_4, "G43.4"},
                                     {makeGCodeNumber(44, 4), "G44.4"}};
constexpr CodeText kRotationTexts[] = {{68, "G68"}, {kGCode68_2, "G68.2"}, {69, "G69"}};
constexpr CodeText kReturnTexts[] = {{98, "G98"}, {99, "G99"}};
constexpr CodeText kWorkOffsetTexts[] = {{54, "G54"}, {55, "G55"}, {56, "G56"},
                                         {57, "G57"}, {58, "G58"}, {59, "G59"}};

constexpr CodeTable kGroupTables[] = {
    {1, GroupPlane, kPlaneTexts, int(std::size(kPlaneTexts))},
    {2, GroupDistance, kDistanceTexts, int(std::size(kDistanceTexts))},
    {11, GroupPolar, kPolarTexts, int(std::size(kPolarTexts))},
    {3, GroupFeedMode, kFeedModeTexts, int(std::size(kFeedModeTexts))},
    {9, GroupUnits, kUnitTexts, int(std::size(kUnitTexts))},
    {4, GroupCutterRadius, kRadiusTexts, int(std::size(kRadiusTexts))},
    {5, GroupToolLength, kLengthTexts, int(std::size(kLengthTexts))},
    {10, GroupRotation, kRotationTexts, int(std::size(kRotationTexts))},
    {7, GroupReturnLevel, kReturnTexts, int(std::size(kReturnTexts))},
    {8, GroupWorkOffset, kWorkOffsetTexts, int(std::size(kWorkOffsetTexts))},
};

enum StatusTextItem : int {
    TextMotion = 0, TextCycle = 6, TextFeed = 12, TextH = 13, TextD = 14, TextS = 15, TextM = 16,
    TextT = 18, TextSpindleM = 19, TextCoolantM = 20, TextLubricationM = 21
};
constexpr qint32 kLengthCancelCode = 49;
constexpr qint32 kRadiusCancelCode = 40;
// Shown for an M group without a code: M05, M09, M11.
constexpr qint32 kSpindleOffCode = 5;
constexpr qint32 kCoolantOffCode = 9;
constexpr qint32 kLubricationOffCode = 11;

const char *textOf(const CodeText *rows, int count, qint32 code)
{
    for (int i = 0; i < count; ++i) {
        if (rows[i].code == code)
            return rows[i].text;
    }
    return nullptr;
}

bool isCannedCycle(qint32 code) { return textOf(kCycleTexts, int(std::size(kCycleTexts)), code) != nullptr; }

QString twoDigits(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// The squareness correction (x, y, z) -> (x + ca y + cb z, sa y + k z, m z) as a 3 x 3 matrix.
// Angles that make it undefined (X parallel to Y) leave the geometry as it is.
void squarenessCorrection(const double anglesDegrees[3], double out[9])
{
    const double a = anglesDegrees[0] * kDegreesToRadians;
    const double b = anglesDegrees[1] * kDegreesToRadians;
    const double c = anglesDegrees[2] * kDegreesToRadians;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b);
    const double k = (std::cos(c) - ca * cb) / sa;
    const double q = 1.0 - cb * cb - k * k;
    const double m = q >= 0.0 ? std::sqrt(q) : 0.0;
    const double matrix[9] = {1.0, ca, cb, 0.0, sa, k, 0.0, 0.0, m};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const bool usable = std::isfinite(k) && std::isfinite(sa) && std::isfinite(ca) && std::isfinite(cb);
    std::copy(usable ? matrix : identity, (usable ? matrix : identity) + 9, out);
}

void correctPoint(const double matrix[9], double p[3])
{
    const double x = p[0], y = p[1], z = p[2];
    for (int row = 0; row < 3; ++row)
        p[row] = matrix[3 * row] * x + matrix[3 * row + 1] * y + matrix[3 * row + 2] * z;
}

// Reads one line at a byte position of a UTF-8 text file; false when the file does not open.
bool lineAt(const QString &path, qint64 position, QString &line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream.setAutoDetectUnicode(false);
    if (!stream.seek(position))
        line.clear();
    else
        line = stream.readLine();
    return true;
}

} // namespace

void GExecute::refreshStatus(int tickCount)
{
    addRunTime();
    if (lastErrorCode.load() != 0) {
        onStatusRefresh();
        clearLastErrorCode();
    }
    bool simulation = false;
    bool mdi = false;
    runFlagsOn(gcode::kRunFlagSimulation, gcode::kRunFlagMdi, simulation, mdi);
    const int limit = simulation ? ParamHandle(kMotionStatusParam, kCurrentSegmentIdItem).toInt() : controllerState();

    std::lock_guard<std::mutex> program(programMutex);
    {
        std::lock_guard<std::mutex> breakpoint(breakpointMutex);
        writeBackups(tickCount);
    }
    double angles[kSquarenessItemCount];
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        paramItemDoublesLocked(kAxisAngleParam, 0, kSquarenessItemCount, angles);
    }
    double correction[9];
    squarenessCorrection(angles, correction);

    for (;;) {
        PARSELIST *s = attachDisplayCursor();
        if (!s) {
            if (isMachineIdle()) {
                GExecute::checkRunState();
                endSynchronisationIfDrained();
            }
            break;
        }
        if (segmentId(s) > limit || !s->ready.get())
            break;
        showSegment(s, correction, mdi, simulation);
        if (!s->sent.get())
            break;
        nextDisplaySegment();
        removeSegment(s);
    }
    updateTrackView();
}

// The display removes every segment it passes, so a display cursor that ran off the tail
// while a segment was being appended belongs on the head.
PARSELIST *GExecute::attachDisplayCursor()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    if (!displayCursor)
        displayCursor = queueHead.load();
    return displayCursor;
}

// A timer the run has not started only starts here; the shown time wraps at 24 hours.
void GExecute::addRunTime()
{
    bool running = false, simulation = false, mdi = false;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        running = paramHandleBoolLocked(runFlag(kRunRequestItem));
        simulation = paramHandleBoolLocked(runFlag(gcode::kRunFlagSimulation));
        mdi = paramHandleBoolLocked(runFlag(gcode::kRunFlagMdi));
    }
    if (!running || simulation || mdi)
        return;
    qint64 elapsedMs = 0;
    {
        std::lock_guard<std::mutex> lock(runTimerMutex);
        if (!runTimer.isValid()) {
            runTimer.start();
            return;
        }
        elapsedMs = runTimer.restart();
    }
    const ParamHandle runTime(kMotionStatusParam, kRunTimeItem);
    const QTime before = runTime.value().toTime();
    const int beforeMs = before.isValid() ? before.msecsSinceStartOfDay() : 0;
    runTime.store(QVariant(QTime(0, 0).addMSecs(int((beforeMs + elapsedMs) % (24 * 3600 * 1000)))));
}

// The remainder keeps the sign of the tick, so negative ticks never write a backup.
void GExecute::writeBackups(int tickCount)
{
    const int r = tickCount % kBackupPeriodTicks;
    if (r == kFirstBackupTick)
        saveParamBak(false);
    else if (r == kSecondBackupTick)
        saveParamBak(true);
}

void GExecute::showSegment(PARSELIST *s, const double correction[9], bool mdi, bool simulation)
{
    if (mdi) {
        if (!simulation && !s->displayed.get()) {
            s->displayed = true;
            std::lock_guard<std::mutex> lock(queueMutex);
            correctPoint(correction, s->axisDelta);
            correctPoint(correction, s->startPosition);
        }
    } else if (!s->displayed.get()) {
        firstSightOfMachiningSegment(s, correction, simulation);
    }
    PARSELIST shown;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        shown = *s;
    }
    {
        std::lock_guard<std::mutex> breakpoint(breakpointMutex);
        ParamHandle(kShownSegmentParam, 0).store(QVariant::fromValue(shown));
    }
    writeStatusTexts(shown.block);
    if (s->segmentType < SegmentHomeGroupX || s->segmentType > kHomeGroupLast)
        setAxisDirections(s);
    applySegmentFrameItems(s);
    if (s->segmentType == SegmentSyncOutput)
        setOutputBits(s->block.outputBits, s->block.outputMask, 1);
    else if (s->segmentType == SegmentSyncOutputRepeat)
        setOutputBits(s->block.outputBits, s->block.outputMask, 0);
    else
        setOutputBits(0, 0, 0);
}

void GExecute::firstSightOfMachiningSegment(PARSELIST *s, const double correction[9], bool simulation)
{
    s->displayed = true;
    PARSELIST record;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (!simulation) {
            correctPoint(correction, s->axisDelta);
            correctPoint(correction, s->startPosition);
        }
        record = *s;
    }
    {
        std::lock_guard<std::mutex> breakpoint(breakpointMutex);
        ParamHandle(kCurrentSegmentParam, 0).store(QVariant::fromValue(record));
    }
    if (runFlagOn(gcode::kRunFlagGotoConverted))
        translateDisplayFields(s);
    scanLineRecord = s->block.displayLine;
    scanPositionRecord = s->block.displayPosition;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        if (!paramHandleBoolLocked(motionSetting(gcode::kSingleStepItem)))
            systemParam[kProgramLineParam].channel = s->block.displayLine - 1;
        systemParam[kProgramLinkParam].value = QVariant(systemParam[kMachiningFileParam].value.toString());
    }
    if (cacheRecordCount == s->block.line / kLinesPerCacheRecord)
        writeEnvCache();
    updateLayoutStatistics(s);
    bool gridExists = false;
    {
        std::lock_guard<std::mutex> lock(lineGridMutex);
        gridExists = !gridFirst.empty() && !gridLast.empty();
    }
    if (gridExists && s->subtype != SubtypeRapid)
        rasterizeSegment(s);
}

// "text;line,...,position" of the converted program: the line and position of the source.
void GExecute::translateDisplayFields(PARSELIST *s)
{
    QString line;
    if (!lineAt(runFlag(gcode::kRunFlagConvertedPath).toString(), s->block.displayPosition, line))
        return;
    const QString tail = line.mid(line.lastIndexOf(QLatin1Char(';')) + 1);
    const qint32 sourceLine = tail.left(tail.indexOf(QLatin1Char(','))).trimmed().toInt();
    const qint32 sourcePosition = tail.mid(tail.lastIndexOf(QLatin1Char(',')) + 1).trimmed().toInt();
    std::lock_guard<std::mutex> lock(queueMutex);
    s->block.line = s->block.fileLine = s->block.displayLine = sourceLine;
    s->block.position = s->block.displayPosition = sourcePosition;
}

void GExecute::writeStatusTexts(const PARSEBLOCK &block)
{
    QString texts[kStatusTextCount];
    const qint32 motion = block.gCodes[GroupMotion];
    const bool cycle = isCannedCycle(motion);
    const qint32 shownMotion = cycle ? block.gCodesBefore[GroupMotion] : motion;
    if (const char *text = textOf(kMotionTexts, int(std::size(kMotionTexts)), shownMotion))
        texts[TextMotion] = QString::fromLatin1(text);
    if (cycle)
        texts[TextCycle] = QString::fromLatin1(textOf(kCycleTexts, int(std::size(kCycleTexts)), motion));
    else if (textOf(kMotionTexts, int(std::size(kMotionTexts)), motion))
        texts[TextCycle] = QStringLiteral("G80");
    for (const CodeTable &table : kGroupTables) {
        if (const char *text = textOf(table.rows, table.count, block.gCodes[table.group]))
            texts[table.item] = QString::fromLatin1(text);
    }
    texts[TextFeed] = QStringLiteral("F %1").arg(block.words[WordF].toInt());
    texts[TextH] = block.gCodes[GroupToolLength] == kLengthCancelCode
                       ? QStringLiteral("H 00")
                       : QStringLiteral("H %1").arg(twoDigits(block.words[WordH].toInt()));
    texts[TextD] = block.gCodes[GroupCutterRadius] == kRadiusCancelCode
                       ? QStringLiteral("D 00")
                       : QStringLiteral("D %1").arg(twoDigits(block.words[WordD].toInt()));
    texts[TextS] = QStringLiteral("S %1").arg(block.words[WordS].toInt());
    const qint32 spindle = block.mCodes[MGroupSpindle];
    const qint32 coolant = block.mCodes[MGroupCoolant];
    const qint32 lubrication = block.mCodes[MGroupLubrication];
    texts[TextM] = QStringLiteral("M %1 %2 %3")
                       .arg(twoDigits(spindle == -1 ? kSpindleOffCode : spindle),
                            twoDigits(coolant == -1 ? kCoolantOffCode : coolant),
                            twoDigits(lubrication == -1 ? kLubricationOffCode : lubrication));
    texts[TextT] = QStringLiteral("T %1").arg(twoDigits(block.words[WordT].toInt()));
    const qint32 groups[] = {spindle, coolant, lubrication};
    const int items[] = {TextSpindleM, TextCoolantM, TextLubricationM};
    for (int i = 0; i < 3; ++i) {
        if (groups[i] != -1)
            texts[items[i]] = QStringLiteral("M%1").arg(twoDigits(groups[i]));
    }
    std::lock_guard<std::mutex> lock(paramMutex);
    for (int item = 0; item < kStatusTextCount; ++item) {
        if (!texts[item].isNull())
            paramHandleStoreLocked(ParamHandle(kStatusTextsParam, item), QVariant(texts[item]));
    }
}

void GExecute::applySegmentFrameItems(const PARSELIST *s)
{
    const PARSEBLOCK &block = s->block;
    switch (s->segmentType) {
    case SegmentWorkOffset:
        ParamHandle(kMotionStatusParam, kCurrentWorkOffsetItem).store(QVariant(block.workOffsetIndex));
        syncMachinePosition(motionSetting(SettingRtcp).toBool());
        break;
    case SegmentToolLength: {
        double vector[kBlockAxisCount];
        toolOffsetVector(block.lengthCompCode, block.lengthCompNumber, block.plane, vector);
        std::lock_guard<std::mutex> lock(paramMutex);
        paramHandleStoreLocked(ParamHandle(kMotionStatusParam, kCurrentLengthNumberItem), QVariant(block.lengthCompNumber));
        paramHandleStoreLocked(ParamHandle(kMotionStatusParam, kCurrentLengthCodeItem), QVariant(block.lengthCompCode));
        paramHandleStoreLocked(ParamHandle(kMotionStatusParam, kCurrentLengthPlaneItem), QVariant(block.plane));
        for (int i = 0; i < 3; ++i)
            paramHandleStoreLocked(ParamHandle(kMotionStatusParam, kCurrentToolVectorItem + i), QVariant(vector[i]));
        break;
    }
    case SegmentLocalShift: {
        {
            std::lock_guard<std::mutex> lock(paramMutex);
            for (int i = 0; i < kBlockAxisCount; ++i)
                paramHandleStoreLocked(ParamHandle(kLocalShiftParam, i), QVariant(block.localShift[i]));
        }
        syncMachinePosition(motionSetting(SettingRtcp).toBool());
        break;
    }
    default:
        break;
    }
}

// ---- The current line, for the status thread ------------------------------------------------

QString GExecute::readLineAt(const QString &path, qint64 position)
{
    QString line;
    lineAt(path, position, line);
    return line;
}

bool GExecute::readProgramLine()
{
    const qint64 position = scanPositionRecord;
    if (position == lastShownPosition)
        return true;
    const ParamHandle lineText(kMotionStatusParam, kCurrentLineTextItem);
    if (position == -1) {
        lineText.store(QVariant(QString()));
        lastShownPosition = -1;
        return false;
    }
    QString line;
    if (!lineAt(ParamHandle(kMachiningFileParam).toString(), position, line))
        return false;
    lineText.store(QVariant(QStringLiteral("%1:").arg(scanLineRecord.load()) + line));
    lastShownPosition = position;
    return false;
}
