/*
 * Carries out the start-up sequence of environmentStartup, in which each step builds on the table
 * state left by the earlier ones. The steps share the global systemParam table: helpers ending in
 * Locked expect the caller to hold paramMutex, while the plain store of a ParamHandle is called
 * without it. The machine interpreter is initialised before the main script runs, and the link
 * thread starts last, once the groups are sized and an interrupted run has been dealt with.
 * stopLink undoes that last step at shutdown.
 */
#include "app/environmentstartup.h"

#include "platform/applicationfolder.h"
#include "param/texts.h"
#include "param/paramgroups.h"
#include "param/paramsharemem.h"
#include "machine/vorn1system.h"
#include "param/projectfiles.h"
#include "param/runmode.h"
#include "script/qtexecute.h"
#include "script/runners.h"
#include "param/settingsfiles.h"
#include "app/startupconstants.h"
#include "param/systemparam.h"
#include "cam/surfacemesh.h"
#include "param/parselist.h"
#include "link/tcptool.h"
#include "machine/machineparams.h"


#include <QThread>
#include <QTime>
#include <QtDebug>

using namespace startup;

namespace {

// Non-null exactly from startLink to stopLink. It keeps a second start from creating another link
// and tells stopLink whether there is anything to stop.
QThread *linkThread = nullptr;

// Table writes of start-up. The machine interpreter's worker threads run from its
// initialisation on, so every write below takes paramMutex like any other writer.
using TableLock = std::lock_guard<std::mutex>;

bool validNumber(int number) { return number >= 0 && number < kParamCount; }

int itemCountLocked(int number) { return paramItemCount(systemParam[number]); }

// Never shrinks a group. With a count of 35, a group of 20 items grows to 35 and one of 40 keeps
// its 40. The caller holds paramMutex.
void growGroupLocked(int number, int count)
{
    if (itemCountLocked(number) < count)
        resizeParamGroup(number, count);
}

// 1
void resetAllValues()
{
    // Runs before the settings are loaded, so it cannot overwrite a value they bring. The items of
    // the records are left alone.
    TableLock lock(paramMutex);
    for (SystemParamStruct &record : systemParam)
        record.value = int(-1);
}

// 3 and 13: only into items #1008 already has.
void storeControllerAddress(const QString &address, int port)
{
    // environmentStartup calls this twice. The second call follows growFixedGroups, which brings
    // the group to at least 30 items, so an address that found no item at first can be stored
    // then.
    if (!address.isEmpty())
        ParamHandle(kNetworkParam, kControllerAddressItem).store(address);
    if (port != -1)
        ParamHandle(kNetworkParam, kControllerPortItem).store(port);
}

// 4
void restoreBackupAndRewriteSettings()
{
    // The restore has to come first: saving before it would write the settings as they stood
    // without the backup.
    restoreParamBak();
    saveSettingsFiles();
}

// 5
void writeStartupSnapshot()
{
    saveBreakTo(true, applicationFolder() + QLatin1String(startuptexts::kStartupSnapshot));
}

// 6 and 7
void setVersionAndGrowMachineGroups()
{
    TableLock lock(paramMutex);
    systemParam[kVersionParam].description = QString::fromLatin1(apptexts::kVersionText);
    growGroupLocked(kCoordinatesParam, kMachineStatusItems);
    growGroupLocked(kSpindleParam, kSpindleItems);
}

// 9
void runMainScript(const QString &mainScript)
{
    // The caller's script counts in child mode alone, where an empty key falls back to the child
    // default. The other modes run their fixed script whatever was passed.
    if (runMode == kContainerMode)
        runInterpreter1(QLatin1String(startuptexts::kContainerMainScript));
    else if (runMode == kChildMode)
        runInterpreter1(mainScript.isEmpty() ? QString::fromLatin1(startuptexts::kChildMainScript) : mainScript);
    else
        runInterpreter1(QLatin1String(startuptexts::kMainScript));
}

// 10: a segment that can be neither attached nor created leaves the mirror without memory.
void attachShareMem(const QString &key)
{
    shareMem.setKey(key);
    // Attaching is tried before creating, so that a segment which another process already made is
    // shared. Creation is the fallback, because it fails for a key that is already in use.
    if (shareMem.attach(QSharedMemory::ReadWrite))
        return;
    // attach also returns false when the object is attached already, which setKey leaves so if the
    // key has not changed. That attachment is released before a new segment is created.
    if (shareMem.isAttached())
        shareMem.detach();
    if (!shareMem.create(kShareMemSizeBytes, QSharedMemory::ReadWrite))
        qWarning() << "shared memory unavailable:" << shareMem.errorString();
}

void setItemLocked(int number, int item, const QVariant &value, const QString &title, int itemType,
                   const QString &unit = QString())
{
    // An item past the end of the item or title list is skipped without a message, so callers grow
    // the group first. An empty unit keeps the unit that is already there.
    SystemParamStruct &record = systemParam[number];
    if (item >= record.item.size() || item >= record.itemtitle.size())
        return;
    record.item[item] = value;
    record.itemtitle[item] = title;
    record.itemtype[item] = itemType;
    if (!unit.isEmpty())
        record.itemunit[item] = unit;
}

// 11: group numbers behind #337 are read now, so the settings may move those groups.
void growFixedGroups()
{
    TableLock lock(paramMutex);
    growGroupLocked(kLayoutParam, 35);
    growGroupLocked(344, 105);
    growGroupLocked(kCustomModelParam, 25);
    // The default goes in only together with the growth. A group that already has 30 items keeps
    // what its settings hold. The display settings and the analogue input configuration below
    // follow the same rule.
    if (itemCountLocked(kNetworkParam) < 30) {
        resizeParamGroup(kNetworkParam, 30);
        setItemLocked(kNetworkParam, kConsulItem, QString::fromLatin1(startuptexts::kConsulDefaultAddress),
                      QString::fromLatin1(startuptexts::kConsulItemTitle), kFreeTextItemType);
    }
    const struct { int baseItem; int count; } controllerGroups[] = {
        {kMpgBaseItem, 18}, {kCardControlBaseItem, 52}, {kCardStatusBaseItem, 21}};
    // These group numbers are looked up at run time, so one outside the table is skipped instead
    // of being used as an index into systemParam.
    for (const auto &group : controllerGroups) {
        const int number = controllerGroupNumberLocked(group.baseItem);
        if (validNumber(number))
            growGroupLocked(number, group.count);
    }
    growGroupLocked(kKeyStateParam, 32);
    growGroupLocked(kTrackSamplingParam, 5);
    growGroupLocked(kGeometryParam, 4);
    growGroupLocked(kModbusConnectionParam, 7);
    growGroupLocked(kStatusTextsParam, 30);
    if (itemCountLocked(kDisplaySettingsParam) < 7) {
        resizeParamGroup(kDisplaySettingsParam, 7);
        systemParam[kDisplaySettingsParam].item[kChunkLimitItem] = int(100);
        systemParam[kDisplaySettingsParam].item[kFileSizeLimitItem] = int(100000);
    }
    growGroupLocked(kLastErrorParam, 2);
    if (itemCountLocked(kModbusAnalogInConfigParam) < 6) {
        resizeParamGroup(kModbusAnalogInConfigParam, 6);
        setItemLocked(kModbusAnalogInConfigParam, kAdReadModeItem, int(1), QString::fromUtf8(startuptexts::kAdReadModeTitle),
                      kOptionItemType, QString::fromUtf8(startuptexts::kAdReadModeOptions));
    }
}

// 12
void sizeFileNameGroup()
{
    TableLock lock(paramMutex);
    // Gives the file names one item for each item of the machining set, so the same index fits
    // both groups. The size is read here, after the settings and the main script have had their
    // chance to change it.
    resizeParamGroup(kMachiningFileNamesParam, systemParam[kMachiningSetParam].item.size());
    for (qint32 &type : systemParam[kMachiningFileNamesParam].itemtype)
        type = kFilePathItemType;
}

// 14 to 21
void resetStartupItems()
{
    TableLock lock(paramMutex);
    systemParam[kKeyCaptureParam].value = int(-1);
    if (!systemParam[kCardAxisParam].item.isEmpty())
        systemParam[kCardAxisParam].item[0] = int(0);
    if (systemParam[kCustomModelParam].item.size() > 2) {
        systemParam[kCustomModelParam].item[0] = int(0);
        systemParam[kCustomModelParam].item[2] = int(0);
    }
    systemParam[kCardAxisParam].value = int(0);
    // An item that is 0, empty or not a number reads as 0 here and becomes 1. Other values stay as
    // they were loaded.
    if (paramHandleValueLocked(ParamHandle(kTrackSamplingParam, 0)).toInt() == 0)
        paramHandleStoreLocked(ParamHandle(kTrackSamplingParam, 0), int(1));
    resizeParamGroup(kShareMemParam, kShareMemDoubleCount);
    // Both ends of the range are included. Resizing to 0 drops the items, so call frames and
    // scratch groups start out empty whatever the settings contained.
    for (int number = kCallFrameFirstParam; number <= kScratchLastParam; ++number) {
        systemParam[number].value = int(-1);
        systemParam[number].classify = 0;
        resizeParamGroup(number, 0);
    }
    // Requests left over from an earlier process must not act on this one. The pause flag
    // kPauseItem is not in the list, because mirrorPauseFlag still reads it later.
    for (int item : {kResetRequestItem, kPauseRequestItem, kRunRequestItem, kRunTerminatedItem, kSyncItem})
        paramHandleStoreLocked(ParamHandle(kRunFlagsParam, item), false);
}

// 22
void loadMachineLibrary()
{
    const bool container = runMode == kContainerMode;
    const QString root = applicationFolder()
                         + QLatin1String(container ? startuptexts::kContainerScriptFolder : startuptexts::kScriptFolder);
    // The parameter holds the folder with a trailing slash, while the loader below gets it without
    // one.
    ParamHandle(kLibraryPathParam).store(root + QLatin1Char('/'));
    machineSystem.loadLibraryPrograms(root);
}

// The group is emptied first so that the second resize builds its items anew instead of keeping
// old ones. Titles count from 1, so item 0 carries the number 1, and every offset ends up as 0.0.
void rebuildToolOffsetGroupLocked(int number, int toolCount)
{
    SystemParamStruct &record = systemParam[number];
    resizeParamGroup(number, 0);
    record.value = int(1);
    record.classify = 1;
    record.type = kOptionItemType;
    resizeParamGroup(number, toolCount);
    for (int j = 0; j < record.item.size(); ++j) {
        record.item[j] = 0.0;
        record.itemtype[j] = kRealItemType;
        record.itemtitle[j] = QString::fromUtf8(startuptexts::kToolOffsetItemTitle).arg(j + 1);
    }
}

// 25: the machine interpreter reaches these lists through handles, which need no refresh.
void rebuildToolOffsetGroups()
{
    TableLock lock(paramMutex);
    const int toolCount = itemCountLocked(kToolLengthParam);
    // A mismatch in either group rebuilds both and loses their offsets: with 20 tool lengths, 16 X
    // offsets and 20 Y offsets, both groups end up with 20 zeros. When the counts agree, the
    // stored offsets and titles stay.
    if (itemCountLocked(kToolXOffsetParam) == toolCount && itemCountLocked(kToolYOffsetParam) == toolCount)
        return;
    rebuildToolOffsetGroupLocked(kToolXOffsetParam, toolCount);
    rebuildToolOffsetGroupLocked(kToolYOffsetParam, toolCount);
    systemParam[kToolXOffsetParam].title = QString::fromUtf8(startuptexts::kToolXOffsetTitle);
    systemParam[kToolYOffsetParam].title = QString::fromUtf8(startuptexts::kToolYOffsetTitle);
}

// 26 and 27
void clearHomedFlagsAndRunTime()
{
    TableLock lock(paramMutex);
    for (int axis = 0; axis < 6; ++axis) {
        // The item tested and the item cleared differ: axis 2 tests kHomedClearFirstItem + 2 and
        // clears item 2. An axis whose test item is 0 keeps its homed state.
        if (paramHandleValueLocked(ParamHandle(kHomedParam, kHomedClearFirstItem + axis)).toInt() != 0)
            paramHandleStoreLocked(ParamHandle(kHomedParam, axis), int(0));
    }
    paramHandleStoreLocked(ParamHandle(kMotionStatusParam, kRunTimeItem), QTime(0, 0, 0, 0));
}

// An item without a version entry reads as 0, and the setter below ignores it instead of extending
// the list.
int itemVersionLocked(int number, int item)
{
    const QVector<qint32> &versions = systemParam[number].itemversion;
    return item < versions.size() ? versions.at(item) : 0;
}

void setItemVersionLocked(int number, int item, int version)
{
    QVector<qint32> &versions = systemParam[number].itemversion;
    if (item < versions.size())
        versions[item] = version;
}

// 28: a run was under way when the previous process ended; prepare its resumption.
void recoverInterruptedRun()
{
    PARSELIST segment;
    {
        TableLock lock(paramMutex);
        // The item's version marks the interrupted run, not its value, which resetStartupItems has
        // already set to false by now.
        if (itemVersionLocked(kRunFlagsParam, kRunRequestItem) != 1)
            return;
        // Cleared at once, so that the next start does not take the same run for a new
        // interruption.
        setItemVersionLocked(kRunFlagsParam, kRunRequestItem, 0);
        paramHandleStoreLocked(ParamHandle(kRunFlagsParam, kRunRequestItem), false);
        paramHandleStoreLocked(ParamHandle(kRunFlagsParam, kPauseItem), true);
        const QVariant held = paramHandleValueLocked(ParamHandle(kCurrentSegmentParam, 0));
        // If the item holds something else, the segment stays default-constructed, and its
        // position and line are what the steps below store.
        if (held.canConvert<PARSELIST>())
            segment = held.value<PARSELIST>();
        for (int axis = 0; axis < 6; ++axis)
            paramHandleStoreLocked(ParamHandle(kCoordinatesParam, kPausePositionItem + axis),
                                   segment.block.blockPosition[axis]);
    }
    // The pause flag and positions are stored before this save. The lock is released around it, so
    // other writers need not wait for the file, and is then taken again for the last two fields.
    // The segment is a local copy, so a change made in between cannot alter the line recorded
    // below.
    saveAsBreakPointTo(applicationFolder() + QLatin1String(startuptexts::kExceptionBreakFile));
    TableLock lock(paramMutex);
    systemParam[kInterruptedRunParam].value = systemParam[kMachiningFileParam].value;
    systemParam[kInterruptedRunParam].channel = segment.block.line;
}

// 29
void mirrorPauseFlag()
{
    // Has to follow recoverInterruptedRun, which may have set the pause flag. The version then
    // agrees with the value: 1 when paused, 0 when not.
    TableLock lock(paramMutex);
    const bool paused = paramHandleValueLocked(ParamHandle(kRunFlagsParam, kPauseItem)).toBool();
    setItemVersionLocked(kRunFlagsParam, kPauseItem, paused ? 1 : 0);
}

// The link's controller events run scripts on interpreter2 (link thread -> GUI thread,
// queued by the automatic type). A container has no controller and none of these.
void connectLinkToScripts(TCPTool *link)
{
    if (runMode == kContainerMode)
        return;
    QObject::connect(link, &TCPTool::m_netlink_signal, &interpreter2, &QTExecute::netlink);
    QObject::connect(link, &TCPTool::m_xgoto_signal, &interpreter2, &QTExecute::xgotoPosition);
    QObject::connect(link, &TCPTool::m_ygoto_signal, &interpreter2, &QTExecute::ygotoPosition);
    QObject::connect(link, &TCPTool::m_zgoto_signal, &interpreter2, &QTExecute::zgotoPosition);
    QObject::connect(link, &TCPTool::m_agoto_signal, &interpreter2, &QTExecute::agotoPosition);
    QObject::connect(link, &TCPTool::m_bgoto_signal, &interpreter2, &QTExecute::bgotoPosition);
    QObject::connect(link, &TCPTool::m_cgoto_signal, &interpreter2, &QTExecute::cgotoPosition);
    QObject::connect(link, &TCPTool::m_extrst_signal, &interpreter2, &QTExecute::extrst);
    QObject::connect(link, &TCPTool::m_spindlectrl_signal, &interpreter2, &QTExecute::spindlectrl);
}

// 30
void startLink()
{
    if (linkThread)
        return;
    linkThread = new QThread;
    tcpTool = new TCPTool;
    connectLinkToScripts(tcpTool);
    // The connections made before the move remain right, because an automatic connection chooses
    // between a direct and a queued call at each emission. The object has no parent, which
    // moveToThread requires.
    tcpTool->moveToThread(linkThread);
    // initLink therefore runs on the link thread, and the QObjects it creates without a parent
    // belong to that thread.
    QObject::connect(linkThread, &QThread::started, tcpTool, &TCPTool::initLink);
    // The link object is deleted on its own thread as that thread ends.
    QObject::connect(linkThread, &QThread::finished, tcpTool, &QObject::deleteLater);
    linkThread->start(QThread::InheritPriority);
    // A failure is only logged: the link thread keeps running and start-up goes on.
    if (!machineSystem.connectLink(tcpTool))
        qWarning() << "machine interpreter not connected to the link";
}

} // namespace

void environmentStartup(const QString &controllerAddress, int controllerPort, const QString &mainScript,
                        const QString &shareMemKey)
{
    resetAllValues();
    loadSettingsFiles(controllerAddress);
    storeControllerAddress(controllerAddress, controllerPort);
    restoreBackupAndRewriteSettings();
    writeStartupSnapshot();
    setVersionAndGrowMachineGroups();
    // Both callbacks are set before initMachine, because the worker threads run from then on and
    // could otherwise find them unset.
    machineSystem.surfaceHeight = &surfaceHeightAt;
    machineSystem.surfaceRunStarted = &resetSurfaceOutsideWarning;
    machineSystem.initMachine();
    runMainScript(mainScript);
    attachShareMem(shareMemKey);
    growFixedGroups();
    sizeFileNameGroup();
    storeControllerAddress(controllerAddress, controllerPort);
    resetStartupItems();
    loadMachineLibrary();
    machineSystem.updateAxisMap();
    rebuildToolOffsetGroups();
    clearHomedFlagsAndRunTime();
    recoverInterruptedRun();
    mirrorPauseFlag();
    startLink();
}

void stopLink()
{
    if (!linkThread)
        return;
    linkThread->quit();
    // Deleting a QThread that is still running aborts the program, so the wait must come first.
    // The deferred deletion of the link object is carried out before wait returns, which is why
    // tcpTool is just set to null here. With both pointers null, a second call does nothing.
    linkThread->wait();
    delete linkThread;
    linkThread = nullptr;
    tcpTool = nullptr;
}
