// Motion-synchronous outputs: a write of #7100 item 3 or #7101 item 5 queues an output action
// as a segment of its own between the motion segments; the consumer packs it into the motion
// batch, so the controller switches the outputs exactly there on the path. The status refresh
// mirrors each completed action into the channel and value of #7100 or #7101.
#include "machine/vorn1system.h"

#include "machine/machineparams.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"

#include <cmath>

namespace {

constexpr int kOutputBitsCount = 32;

int truncatedWord(const QVariant &value)
{
    const double v = value.toDouble();
    return std::isfinite(v) && std::abs(v) < 2147483647.0 ? int(std::trunc(v)) : 0;
}

} // namespace

int VORN1System::queueIoCommand(int bits, int mask, int timeMs)
{
    const int values[5] = {bits, mask, timeMs, 0, 0};
    return queueIoSegment(SegmentSyncOutput, values);
}

int VORN1System::queueIoRepeatCommand(int bits, int mask, int total, int count, int flag)
{
    const int values[5] = {bits, mask, total, count, flag};
    return queueIoSegment(SegmentSyncOutputRepeat, values);
}

// What the planner still holds goes into the queue first, so the action lands after it on the
// path; unlike the synchronisation point nothing waits for the consumer.
int VORN1System::queueIoSegment(int segmentType, const int values[5])
{
    const int stop = runStopRequest();
    if (stop != 0)
        return stop;
    if (runFlagOn(PlannerFlagSpline) && !splineRestart) {
        const int finished = finishSplineCurve();
        if (finished != 0)
            return finished;
    }
    QVector<SmallSegmentStruct> shaped;
    if (shapeSmallSegments(nullptr, shaped)) {
        const int planned = planShapedSegments(shaped, true);
        if (planned != 0)
            return planned;
    }
    PARSEBLOCK action = currentBlock;
    action.outputBits = values[0];
    action.outputMask = values[1];
    action.words[WordP] = QVariant(double(values[2]));
    if (segmentType == SegmentSyncOutputRepeat) {
        action.words[WordE] = QVariant(double(values[3]));
        action.words[WordQ] = QVariant(double(values[4]));
    }
    action.feedRate = 0.0;
    action.displayLine = currentBlock.line;
    action.displayPosition = currentBlock.position;
    const double noMove[kBlockAxisCount] = {};
    return submitChecked(segmentType, machinePosition, noMove, action);
}

int VORN1System::sendSyncOutput(PARSELIST *segment)
{
    const PARSEBLOCK &block = segment->block;
    queueIoItem(block.outputBits, block.outputMask, truncatedWord(block.words[WordP]), segment->id);
    return 0;
}

int VORN1System::sendSyncOutputRepeat(PARSELIST *segment)
{
    const PARSEBLOCK &block = segment->block;
    queueIoRepeatItem(block.outputBits, block.outputMask, truncatedWord(block.words[WordP]),
                      truncatedWord(block.words[WordE]), truncatedWord(block.words[WordQ]), segment->id);
    return 0;
}

// The append sends the batch once it is full.
void VORN1System::queueIoItem(int bits, int mask, int time, int segmentId)
{
    appendMotionItem(motionitems::outputItem(bits, mask, time, segmentId));
}

void VORN1System::queueIoRepeatItem(int bits, int mask, int total, int count, int flag, int segmentId)
{
    appendMotionItem(motionitems::repeatOutputItem(bits, mask, total, count, flag, segmentId));
}

// The lowest output of the mask stands for the action.
void VORN1System::setOutputBits(int bits, int mask, int group)
{
    if (mask == 0) {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kIoCommandParam].channel = 0;
        systemParam[kIoRepeatParam].channel = 0;
        return;
    }
    int lowest = 0;
    while (lowest < kOutputBitsCount - 1 && !((quint32(mask) >> lowest) & 1u))
        ++lowest;
    const int number = group != 0 ? kIoCommandParam : kIoRepeatParam;
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[number].channel = lowest + 1;
    systemParam[number].value = int((quint32(bits) >> lowest) & 1u);
}
