// The motion batch and its flow control.
//
// The segment thread packs motion items into the open batch [16][n][items]; a batch leaves
// when it holds 26 items, or whenever the consumer has nothing else to do. The controller
// holds at most a handful of batches: before a batch leaves, the controller's last reported
// queue count plus the batches sent since that report must be at most 14, else the queue count
// is asked for every 55 ms until there is room.
//
//   consumer --items--> [open batch] --flush--> room? --yes--> sig_con --> link --> controller
//                                                 |no                                  |
//                                                 +-- query (39) every 55 ms <--reply 39+
//
// The wait for room ends at once on link loss, termination, pause and a worker stop (the
// batch is dropped: the run is ending). It gives up with an error when the controller stops
// answering the queries, or when its queue stands full for longer than any dwell it holds.
#include "machine/vorn1system.h"

#include "machine/commandpacket.h"
#include "machine/machineparams.h"
#include "param/paramnumbers.h"

#include <QElapsedTimer>
#include <chrono>
#include <thread>

using namespace motionitems;

void VORN1System::setUdpQueueCountQuery(std::function<void()> query)
{
    std::lock_guard<std::mutex> lock(udpQueueQueryMutex);
    udpQueueCountQuery = std::move(query);
}

void VORN1System::sendQueueCountQuery()
{
    if (!isOnline())
        return;
    if (machineParam(kNetworkParam, ::kUdpQueueCountItem).toInt() != 0) {
        std::function<void()> query;
        {
            std::lock_guard<std::mutex> lock(udpQueueQueryMutex);
            query = udpQueueCountQuery;
        }
        if (query) {
            ++queueCountQueries;
            query();
            return;
        }
    }
    ++queueCountQueries;
    emitPacket(CommandPacket(machine::kOpQueueCountQuery).data());
}

void VORN1System::resetMotionBatch()
{
    motionBatch.clear();
    motionBatch.reserve(kBatchMaxBytes);
    motionBatch.append(char(kBatchOpcode));
    motionBatch.append(char(0));
}

void VORN1System::appendMotionItem(const MotionItemStruct &item)
{
    if (motionBatch.size() < kBatchHeaderBytes)
        resetMotionBatch();
    const int count = quint8(motionBatch.at(1)) + 1;
    motionBatch[1] = char(count & 0xFF);
    item.appendTo(motionBatch);
    flushMotionBatch(true);
}

// Markers and dwells go out on their own, outside the open batch and the flow control.
void VORN1System::sendSingleItem(const MotionItemStruct &item)
{
    QByteArray packet;
    packet.reserve(kBatchHeaderBytes + kItemBytes);
    packet.append(char(kBatchOpcode));
    packet.append(char(1));
    item.appendTo(packet);
    emitPacket(packet);
}

int VORN1System::sendBlockMarker(PARSELIST *segment)
{
    sendSingleItem(markerItem(segment ? segment->id : 0));
    return 0;
}

void VORN1System::sendDwell(int milliseconds, int segmentId)
{
    if (milliseconds > longestQueuedDwellMs.load())
        longestQueuedDwellMs = milliseconds;
    sendSingleItem(dwellItem(milliseconds, segmentId));
}

void VORN1System::refreshPulseSettings(const PARSELIST *segment)
{
    pulseSettingsOwner = segment;
    pulseSettingsSegment = segment->id;
    double gear[machine::kAxisCount];
    machineParamDoubles(kGearRatioParam, 0, machine::kAxisCount, gear);
    for (int axis = 0; axis < machine::kAxisCount; ++axis) {
        pulseSettings.channelOfAxis[axis] = physicalChannel(axis);
        pulseSettings.gear[axis] = gear[axis];
    }
    pulseSettings.maxSpeedUnitsPerMin = machineParam(kMotionParam, machine::kMaxSpeedItem).toDouble();
    const qint32 lengthCode = segment->block.gCodes[GroupToolLength];
    const bool frameCode = lengthCode == kGCode43_4 || lengthCode == makeGCodeNumber(44, 4)
                           || segment->block.gCodes[GroupRotation] == kGCode68_2;
    pulseFrameBit = frameCode && !machineParam(kRunFlagsParam, kMdiItem).toBool();
}

// The settings are read once per segment: a segment's periods all use the same gears.
void VORN1System::sendInterpolatedPoint(double step[7], PARSELIST *segment)
{
    if (!segment)
        return;
    if (segment != pulseSettingsOwner || segment->id != pulseSettingsSegment)
        refreshPulseSettings(segment);
    appendMotionItem(interpolatedItem(step, pulseSettings, segment->subtype, pulseFrameBit, segment->id));
}

void VORN1System::flushMotionBatch(bool onlyWhenFull)
{
    if (isSimulating())
        return;
    if (motionBatch.size() < kBatchHeaderBytes)
        resetMotionBatch();
    const int count = qint8(motionBatch.at(1));
    if (onlyWhenFull ? count <= kBatchSendAbove : count <= 0)
        return;
    if (!waitForQueueRoom()) {
        resetMotionBatch();
        return;
    }
    ++sentBatchCount;
    batchesUnconfirmed = true;
    emitPacket(motionBatch);
    resetMotionBatch();
}

// Offline the wait ends at once and the batch goes to the link, which drops it.
bool VORN1System::waitForQueueRoom()
{
    if (cardQueueCount.load() + sentBatchCount.load() <= machine::kMaxQueuedBatches)
        return true;
    QElapsedTimer sinceReply;
    QElapsedTimer sinceProgress;
    sinceReply.start();
    sinceProgress.start();
    quint32 replies = queueCountReplies.load();
    int lastCount = cardQueueCount.load();
    while (cardQueueCount.load() + sentBatchCount.load() > machine::kMaxQueuedBatches) {
        const WaitEnd interruption = waitInterruption();
        if (interruption == WaitEnd::Offline)
            return true;
        if (interruption != WaitEnd::Done)
            return false;
        if (queueCountReplies.load() != replies) {
            replies = queueCountReplies.load();
            sinceReply.restart();
            if (cardQueueCount.load() < lastCount)
                sinceProgress.restart();
            lastCount = cardQueueCount.load();
        }
        if (sinceReply.elapsed() > queueReplyLimitMs.load()) {
            reportControllerTimeout("queue count");
            return false;
        }
        if (sinceProgress.elapsed() > queueStallLimitMs.load() + longestQueuedDwellMs.load()) {
            reportControllerTimeout("queue room");
            return false;
        }
        sendQueueCountQuery();
        std::this_thread::sleep_for(std::chrono::milliseconds(machine::kQueueCountPollMs));
    }
    return true;
}
