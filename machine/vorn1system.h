#pragma once
// The machine interpreter: drives the controller through command packets.
#include "interp/language/gexecute.h"
#include "machine/constants.h"
#include "machine/kinematicchain.h"
#include "machine/linkhandover.h"
#include "machine/motionitems.h"
#include "machine/trackviewfeed.h"

#include <QByteArray>
#include <QPointer>
#include <QQuaternion>
#include <QThread>
#include <QVariant>
#include <QWidget>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class trackOpenGLwidget;
class QWidget;

class VORN1System : public GExecute {
    Q_OBJECT
public:
    explicit VORN1System(QObject *parent = nullptr);
    ~VORN1System() override;

    // Writes the layout and factory defaults of the machine groups, "%1" of the group titles
    // being this interpreter's number. The constructor runs it before any settings exist.
    void defineMachineGroups();

    // Second phase of construction, run once right after the settings files are loaded:
    // groups from older settings are brought up to this version's layout without touching
    // their existing items, the interpreter's settings are bound to the machine groups, and
    // the run request and sync flags are cleared. Later calls do nothing.
    void initMachine();

    // The fourth worker thread: every 50 ms the machine status text into #299 and, while
    // online, to the controller. Returns once workerStop is set.
    void statusLoop();
    // One pass of it: the current line, then the status text into #299 and to the controller.
    void statusPass();
    // The 41 values of the machine status text joined by "<<".
    QString machineStatusText() const;

    // The four worker threads, started in this order: run-program loop, segment consumer,
    // run-state watchdog, status loop. A second start while they run does nothing.
    void startWorkerThreads();
    // Sets workerStop, ends a program under way (termination), wakes every wait of the
    // threads and joins them, so that no thread outlives the process-wide objects. Safe to
    // call when nothing runs; the threads may be started again afterwards.
    void stopWorkerThreads();
    bool workerThreadsRunning() const;

    // Motion-synchronous I/O commands queued by writes of #7100 item 3 and #7101 item 5.
    int queueIoCommand(int bits, int mask, int timeMs);
    int queueIoRepeatCommand(int bits, int mask, int total, int count, int flag);

    // Attaches the link object: every packet emitted through sig_con is handed to its
    // SendData on the link thread (writer thread -> link thread), and the maker waits until
    // the link has taken it; a packet made on the link thread goes to SendData at once.
    // Call after the link has moved to its thread. A null link detaches.
    template <typename Link>
    bool connectLink(Link *link)
    {
        if (!link) {
            linkHandover.detach();
            QObject::disconnect(linkWakeConnection);
            setUdpQueueCountQuery(nullptr);
            return false;
        }
        setUdpQueueCountQuery(udpQueueCountQueryOf(link, 0));
        // Maker's thread -> link thread, queued: only a wake-up, the packets stay queued in the
        // hand-over. One lasting connection, so no call object is made per packet on the
        // maker's thread and released on the link thread.
        QObject::disconnect(linkWakeConnection);
        linkWakeConnection = connect(this, &VORN1System::linkWakeUp, link, [this] { linkHandover.drain(); },
                                     Qt::QueuedConnection);
        return attachLinkThread(
            link->thread(), [link](const QByteArray &packet) { link->SendData(packet); },
            [this] { wakeLinkThread(); }, link);
    }
    // A link that can ask the queue count over UDP offers that query; others offer none.
    template <typename Link>
    static auto udpQueueCountQueryOf(Link *link, int) -> decltype(link->GetMqCountCommand(), std::function<void()>())
    {
        return [link] { link->GetMqCountCommand(); };
    }
    template <typename Link>
    static std::function<void()> udpQueueCountQueryOf(Link *, long) { return nullptr; }
    // The same for any link thread: `send` runs there, `wake` asks it to drain the hand-over.
    bool attachLinkThread(QThread *linkThread, LinkHandover::Send send, std::function<void()> wake,
                          const void *owner = nullptr);
    // The hand-over behind sig_con; a link thread without an event loop drains it itself.
    LinkHandover linkHandover;
    QMetaObject::Connection linkWakeConnection;  // linkWakeUp to the attached link's drain

    // Axis map: entries 0..5 the physical channel of X, Y, Z, A, B, C; 6..11 the logical
    // axis of channels 0..5. Read by other threads without a lock, hence per-entry atomics.
    std::array<std::atomic<qint8>, machine::kAxisMapSize> axisMap{};
    void updateAxisMap();

    // ==== Kinematics, RTCP, positions and vector moves ======================================
    // (vorn1system_kinematics.cpp, vorn1system_rtcp.cpp, vorn1system_positions.cpp,
    // vorn1system_vectormoves.cpp). Safe on any thread: settings are read from the table at
    // each call, results go to the caller's arrays; the position hooks also write #300.

    // The chain settings as the table holds them now.
    KinematicSettings kinematicSettings() const;
    // Non-zero version attribute of #337: the RTCP compensation is switched off.
    bool kinematicsLocked() const;
    // Joint position <-> tool tip in place (X, Y, Z); o work offset, t tool vector (first
    // three values used). The flag is carried for the callers and changes nothing.
    bool computeForwardKinematics(float pose[3], float a, float b, float c, const double o[3],
                                  const double t[3], int flag) override;
    bool computeReverseKinematics(float pose[3], float a, float b, float c, const double o[3],
                                  const double t[3], int flag) override;
    // The same with o and t of a frame type: 1 work offset + G52 and the current tool vector,
    // 2 the tool vector only, 3 G52 and the tool vector, any other none.
    void Forwardkinematics(float pose[3], const float angles[3], int frameType, int flag) override;
    void Reversekinematics(float pose[3], const float angles[3], int frameType, int flag) override;
    void rtcpTransformPoint(float point[3], float a, float b, float c, int flag) override;
    virtual double swingArmLength();
    virtual double rotaryTableOffset(int axis);

    void rtcpCompensationForFrame(int workOffsetIndex, const double toolVector[6], double out[6],
                                  int flag) override;
    void rtcpCompensation(const double values[6], const double toolVector[6], double out[6], int flag) override;
    void machineToToolTip(double values[6]) override;
    int tiltedPlanePosition(const PARSEBLOCK &block, double out[6]) override;
    void refreshKinematicState() override;

    void syncMachinePosition(bool flag) override;
    void updatePositionVariables(bool flag, int workOffsetIndex, int lengthCode, int lengthNumber,
                                 int plane) override;
    void resyncPosition(bool kinematic, const double vector[6], int recompute, int lengthCode, int lengthNumber,
                        int plane) override;
    void presetWorkOffset(const BlockStatementStruct &statement) override;
    void restoreBreakPosition() override;
    void restoreBreakContext(const PARSELIST &segment) override;
    // Set with every motion status frame; cleared by syncMachinePosition before it waits.
    std::atomic<quint8> readyStatusFlag{0};
    // Sets readyStatusFlag and wakes a waiting syncMachinePosition at once.
    void notifyStatusReport();

    // RTCP sub-moves of one move: 0, or an error number with no moves for a rotary step that
    // is not positive, a position or setting that is not finite, or a tool orientation the
    // kinematics cannot resolve.
    int planRtcpVectorMove(OutputMoveStruct &move, QVector<OutputMoveStruct> &replacement,
                           int convertFeed) override;
    int adaptMovesToSurface(QVector<OutputMoveStruct> &moves) override;
    // Lays straight moves onto the measured surface in pieces of at most 1.0 in the plane.
    int checkCollision(QVector<OutputMoveStruct> &moves);
    // Equal pieces of a move, none longer than maxLength in slots 0 and 1; empty when the
    // length is not finite or needs more pieces than kMaxSurfacePieces.
    static QVector<OutputMoveStruct> splitMove(const OutputMoveStruct &move, double maxLength);
    // Height of the measured surface under (x, y), searched down from z. Installed by the
    // application at start-up; without it every height is 0.
    using SurfaceHeightFunction = double (*)(double x, double y, double z);
    std::atomic<SurfaceHeightFunction> surfaceHeight{nullptr};
    // Called at the first surface-following block of a run (the height query warns once per run).
    using SurfaceRunStartedFunction = void (*)();
    std::atomic<SurfaceRunStartedFunction> surfaceRunStarted{nullptr};
    // ---- end of kinematics, RTCP, positions and vector moves --------------------------------

    // 3D view state, written by the dispatcher and the settings readers, read by the view.
    std::atomic<float> viewPan[2] = {{0.0f}, {0.0f}};
    // Negative, inside the zoom range: 0 would put the camera inside the scene, where zoom
    // steps (a share of the distance) cannot move it.
    std::atomic<float> viewDistance{-2.0f};
    std::atomic<float> viewOrigin[3] = {{0.0f}, {0.0f}, {0.0f}};
    QQuaternion viewRotation;

    // ---- Controller state: written by the link thread from motion status frames and
    // replies, polled (and some cleared) by the interpreter threads, hence atomics.
    std::atomic<quint32> controllerStateWord{0};
    std::atomic<quint16> statusValue{0};      // kept for the controller status group
    std::atomic<int> sentBatchCount{0};       // motion batches sent since the last count reply
    std::atomic<int> cardQueueCount{0};       // motion items still queued in the controller
    std::atomic<quint8> statusReplyFlag{0};   // 1 with every motion status frame and status reply
    std::atomic<quint16> cardStatusBits{0};   // bit 6 busy, bits 0..5 axis moving
    std::atomic<quint16> cardEventWord{0};    // stop and abort events
    std::array<std::atomic<quint16>, machine::kAxisCount> axisEventWords{};  // per logical axis
    std::atomic<quint8> spindleReadyFlag{0};

    // The one lock pair of the class: a synchronous request is sent and waited for under
    // replyMutex; the link thread wakes replyWait when the answer (or the loss of the
    // connection) arrives.
    std::mutex replyMutex;
    std::condition_variable replyWait;
    // Replies 32 and 34 received, counted by the link under replyMutex before it wakes
    // replyWait: a requester notes the count before it sends and waits until it changes,
    // so a reply that arrives before the wait begins is not missed.
    quint64 syncReplyCount = 0;

    // The open motion batch packet; the segment thread's alone.
    QByteArray motionBatch;
    double auxActionDelay = 0.0;  // largest pending action delay, s

    // ---- Motion batch, flow control, senders, spindle and outputs (vorn1system_flowcontrol.cpp,
    // vorn1system_senders.cpp, vorn1system_auxiliary.cpp, vorn1system_outputs.cpp).
    // Queue-count replies only, counted by the link; status reports are not counted here, which
    // the drained-queue wait relies on.
    std::atomic<quint32> queueCountReplies{0};
    // Queue-count queries sent. Replies come in the order of the queries, so once the replies
    // reach the number of a query sent after a batch, the count read is newer than that batch.
    std::atomic<quint32> queueCountQueries{0};
    // A motion batch left since the controller's queue was last seen empty or restarted.
    std::atomic<bool> batchesUnconfirmed{false};
    std::atomic<quint32> statusReportCount{0};
    // Bounds of the waits on a connected controller (ms); tests shorten them.
    std::atomic<int> statusSilenceLimitMs{machine::kStatusSilenceLimitMs};
    std::atomic<int> replyAfterMotionLimitMs{machine::kReplyAfterMotionLimitMs};
    std::atomic<int> queueReplyLimitMs{machine::kQueueReplyLimitMs};
    std::atomic<int> queueStallLimitMs{machine::kQueueStallLimitMs};
    std::atomic<int> spindleReadyLimitMs{machine::kSpindleReadyLimitMs};
    // Longest dwell sent since the controller's queue last restarted (opcode 20), ms: the
    // queue may rightly stand still that long.
    std::atomic<qint64> longestQueuedDwellMs{0};
    void sendDwell(int milliseconds, int segmentId);
    void queueIoItem(int bits, int mask, int time, int segmentId);
    void queueIoRepeatItem(int bits, int mask, int total, int count, int flag, int segmentId);
    void waitActionDelay(int flags);
    int checkCardEvents();
    // 1 terminates the run, 2 pauses it.
    void enterEventRunState(int event);
    // How a wait on the controller ended: done, link lost, run stopped (termination, pause,
    // worker stop), a controller event, or the controller did not answer within its bound.
    enum class WaitEnd { Done, Offline, Stopped, Event, TimedOut };
    // The UDP queue-count query of the link (run on the link thread), or none.
    void setUdpQueueCountQuery(std::function<void()> query);

    // Items other code reads: #324 item 12 (nothing is sent while it is false) and the
    // seven controller-group numbers of #337, first axis group first.
    ParamHandle onlineFlag;
    std::array<ParamHandle, machine::kControllerGroupItems> controllerGroupBases;

    // Time mark (ms, -1 none) and flag of the interpolation-time hook.
    int interpolationTimeMarkMs = -1;
    bool interpolationTimeFlag = false;

    // Synchronous requests wait on replyWait under replyMutex; the link wakes it on their
    // replies and when the connection is lost. statusArrived is woken after every motion
    // status report and on the loss. Never hold either while handing a packet to the link.
    std::mutex statusMutex;
    std::condition_variable statusArrived;

    // The current 3D view; GUI thread only. Other threads ask trackViewLive().
    QPointer<trackOpenGLwidget> trackView;
    QObject *trackViewObject = nullptr;  // the same view as a plain object, for its destroyed signal
    // The view's class sits above the machine: the forms set the view through this template,
    // instantiated where the class is complete.
    template <typename View>
    void setTrackView(View *view)
    {
        trackView = view;
        watchTrackView(view);
    }
    void setTrackView(std::nullptr_t) { trackView.clear(); watchTrackView(nullptr); }
    bool trackViewLive() const;
    // The current 3D view as a plain widget, or null; GUI thread only.
    QWidget *trackViewWidget() const;

    // The sys-dialog request: the program thread stores formPath, then sets formRequest and
    // polls it; the main window shows the form in `form`, and when the dialog closes writes
    // formResult (closed with a non-zero result) before it clears formRequest.
    std::atomic<bool> formRequest{false};
    std::atomic<bool> formResult{false};
    QString formPath;
    QPointer<QWidget> form;  // the run-time form of the sys dialog; GUI thread only

    bool isOnline() const;
    bool isSimulating() const;
    // Physical channel of logical axis `axis`, or -1 when it has none.
    int physicalChannel(int axis) const;

    // Command builders: each emits one packet or none.
    void appendAxisParams(int channel, QByteArray &packet);
    void sendAxisParam(int axis, int item, const QVariant &value);
    void sendCommand8(int value);
    void sendCommand20();
    void sendAxisDirections(int mode);
    void sendCommand22();
    void sendCommand26(int axis, int direction, int value);
    void sendCommand27(int value);
    void sendCommand30(int axis);
    void sendCommand35(float rate);
    void sendCommand36(int axis, float rate);
    void sendCommand36All(float rate);
    void sendCommand38(int axis, float value);
    void sendCommand46(int value);
    void sendCommand47(float value);
    void sendCommand48(int value);
    void sendCommand49(int value);
    void sendCommand50(float value);
    void sendCommand54(int axis, int value);
    void sendCommand55(int value);
    void sendCommand56();
    void sendCommand57(int value);
    void sendCommand58();
    void sendCommand59();
    void sendCommand60(int value);
    void sendCommand61(int value);
    void sendCommand62(int first, int second, float third);
    void sendCommand68(int index, bool on);
    void sendCommand71(float rate);
    void sendCommand241();
    void sendExternalResetConfig();
    void sendFramRead(int address, int length);
    void sendFramWrite(int address, const QString &text);
    void sendFramReadItems();
    void sendFramWriteItems();
    void sendHandwheelGuide(bool on);
    void sendMpgCommand65(int value);
    void sendMpgCommand66(int value);
    void sendMpgCommand67(int index, int value);
    void sendNetworkConfig();
    void sendNetMessage(int number, int item, int attribute, const QVariant &value);
    void sendOutput(int port, bool level);
    void sendPause();
    void sendReset(int value);
    void sendPauseDecelRate(float rate);
    void sendFaultDecelRate(float rate);
    void sendPwmFrequency(int periodTicks);
    void sendPwmAdjustRate(int value);
    void sendPwmDefaultLevel(bool level);
    void sendPwmDuty(int dutyTicks);
    void sendQueueCountQuery();
    void sendServoSpindleAxis();
    void sendServoSpindle(int code, float speedRpm);
    void sendSpindleOverride(float percent);
    virtual void setSpindleSpeed(int code, double speedRpm);
    virtual void outputSpindleSpeed();
    void sendSpiFlashRead(quint32 address, int length);
    void sendSpiFlashWrite(int offset, const char *data, int length);
    void sendSpiFlashCommit(int page);
    void setFactoryPassword(const QString &first, const QString &second);

    // The three packets of a rotary-axis reconfiguration (sent whether online or not;
    // the link drops them while offline).
    void sendAxisReconfiguration();

    // Layout statistics (#336) of the program's tool path and their cache file. They touch
    // the table without a locked store operation, so they may run inside a write.
    virtual void refreshToolPathPanel();
    virtual void loadLayoutInfo(const QString &programPath);
    virtual void resetLayoutStatistics();
    // Refreshes the layout fields of record `recordIndex` of the machining file set.
    virtual void updateSequenceLayout(int recordIndex);
    void saveLayoutInfo() override;

    // Tool-path view feed (vorn1system_trackview.cpp), GUI thread: lines collected per status
    // refresh and handed to the view by updateTrackView.
    QVector<float> pendingTrackVertices;
    QVector<TrackFeedSegment> pendingTrackSegments;
    // Empties the view's tool path (when a view is attached) and clears #331 item 2.
    void clearViewToolPath();
    // Straight to the attached view; nothing without one.
    void appendViewToolPath(const QVector<float> &vertices, const QVector<TrackFeedSegment> &segments);

    // ---- Overrides whose behaviour other parts of the machine interpreter supply; until
    // then each logs once and returns its failure value (vorn1system_hooks.cpp).
    // Position variables, offsets and the break context.
    // Variables and call frames.
    int setVariable(const MacroReference &target, const QVariant &value) override;
    int getVariable(const MacroReference &source, QVariant &value) override;
    int setDebugValue(const QVariant &value) override;
    int openCallFrame(int program, qint32 position, int line, const QString &path) override;
    void closeCallFrame(int frame) override;
    void setLocalVariable(int frame, int index, const QVariant &value) override;
    void setLocalVariables(int frame, int firstIndex, const QVariant *values, int count) override;
    QVariant getLocalVariable(int frame, int index) override;
    // Built-in functions, remote calls and dialogs.
    QVariant widgetFunc(const QString &functionName, const QString &widgetName, const QString &widgetFunction,
                        const QVariant &widgetParam) override;
    int callRemoteParser(const QVariantList &arguments) override;
    int setRemoteParam(const QVariantList &arguments) override;
    QVariant getRemoteParam(const QVariantList &arguments) override;
    int showDialog(const QString &path) override;
    // Run state, synchronous requests and segment senders.
    void acknowledgeEvent() override;
    bool checkRunState() override;
    void beforeProgramRun() override;
    void afterProgramRun() override;
    bool isMachineIdle() override;
    int controllerState() override;
    int sendBlockMarker(PARSELIST *segment) override;
    int sendSyncOutput(PARSELIST *segment) override;
    int sendSyncOutputRepeat(PARSELIST *segment) override;
    int sendDirectPositioning(PARSELIST *segment, double step[7]) override;
    int sendProbeMove(PARSELIST *segment, double step[7]) override;
    int sendHoming(PARSELIST *segment) override;
    int sendDwellOrStop(PARSELIST *segment) override;
    int sendAuxActions(PARSELIST *segment) override;
    int sendWorkOffsetSegment(PARSELIST *segment) override;
    int sendToolSegment(PARSELIST *segment) override;
    int sendShiftSegment(PARSELIST *segment) override;
    // Motion batch, outputs and the machine-side actions of a run.
    void sendInterpolatedPoint(double step[7], PARSELIST *segment) override;
    void resetMotionBatch() override;
    void flushMotionBatch(bool onlyWhenFull) override;
    void setOutputBits(int bits, int mask, int group) override;
    double setSpindle(int mCode, double speedRpm) override;
    double setCoolant(bool on) override;
    double setLubrication(bool on) override;
    // Layout statistics and the tool-path view feed.
    void updateLayoutStatistics(const PARSELIST *segment) override;
    void onInterpolationTime(const double step[7]) override;
    void updateTrackView() override;
    void setAxisDirections(const PARSELIST *segment) override;

    // Rate to period of the 40 MHz controller clock: -1 for no rate, else trunc(2e9 / rate).
    static qint32 rateToPeriod(double rate);

signals:
    void sig_con(QByteArray packet);
    // Asks the attached link thread to drain the hand-over.
    void linkWakeUp();

protected:
    // Binds the base classes' settings, the run flags and the handles above to the groups.
    void bindMachineItems();

private:
    bool connectPacketSignal();
    // Emits linkWakeUp; a function of its own so that its posting inside Qt can be named.
    void wakeLinkThread();
    // Emits now, or after the parameter write on this thread has released its lock.
    void emitPacket(const QByteArray &packet);
    // Opcode 44's byte: the servo spindle's channel, or 255 without a servo spindle.
    int servoSpindleChannelByte() const;
    bool onlineOnChannel(int axis, int &channel) const;
    void watchTrackView(QObject *view);

    // ---- Waits on the controller and the motion batch: private part.
    // Segment-thread waits. Each polls, ends at once on link loss, termination, pause and a
    // worker stop, and gives up when the controller sends no status for the silence limit.
    WaitEnd waitForFreshStatus(int pollMs);
    WaitEnd waitForIdle();
    WaitEnd waitForQueueDrained();
    // Emits the request and waits for reply 32 or 34 without holding replyMutex while the
    // link takes the packet; times out when the controller stays at rest without replying.
    WaitEnd requestAndWaitForReply(const QByteArray &request);
    WaitEnd waitForMotionEnd(const qint32 pulses[machine::kAxisCount]);
    WaitEnd waitForHomingEnd(const bool homed[machine::kAxisCount]);
    // Why a wait should stop now: link loss, termination or pause, or a worker stop.
    WaitEnd waitInterruption() const;
    // Ends the run on a controller that did not answer in time: error, then termination.
    void reportControllerTimeout(const char *what);
    // The open batch's item count; appends one item and sends a full batch.
    void appendMotionItem(const motionitems::MotionItemStruct &item);
    // Queue room for one more batch: false when the batch must not go (stop or timeout).
    bool waitForQueueRoom();
    void sendSingleItem(const motionitems::MotionItemStruct &item);
    // Pulse counts of a synchronous move; the increments are consumed whole.
    void synchronousPulses(const PARSELIST *segment, double step[7], qint32 pulses[machine::kAxisCount]);
    void refreshPulseSettings(const PARSELIST *segment);
    double spindleSpeedOf(const PARSELIST *segment);
    double switchOutput(int number, int delayOnItem, int delayOffItem, bool on);
    void waitForSpindleReady();
    int queueIoSegment(int segmentType, const int values[5]);
    std::mutex udpQueueQueryMutex;
    std::function<void()> udpQueueCountQuery;
    // Settings of sendInterpolatedPoint, read once per segment.
    qint32 pulseSettingsSegment = -1;
    const PARSELIST *pulseSettingsOwner = nullptr;
    bool pulseFrameBit = false;
    motionitems::PulseSettings pulseSettings;

    // Waits for the planner before a global variable is read or written: 0, 41 or -2.
    int synchroniseBeforeGlobal(int number);

    mutable std::mutex workerThreadsMutex;
    std::vector<std::thread> workerThreads;

    std::once_flag packetSignalConnected;
    std::atomic<bool> machineInitialised{false};
    std::atomic<bool> trackViewSet{false};

    // ---- Kinematics, RTCP, positions and vector moves: private part ----
    // o and t of a frame type of the kinematic wrappers.
    void frameOffsets(int frameType, double o[3], double t[6]) const;
    // The simulated display blocks of #300 from its machine position (updatePositionVariables).
    void fillSimulatedDisplay(int workOffsetIndex, const double tool[6]);
    void applySimulatedBacklash();
    int cutRtcpMove(const OutputMoveStruct &move, const double start[6], const double change[6], int count,
                    QVector<OutputMoveStruct> &pieces);
    // Waits at most kStatusReportWaitMs for readyStatusFlag while the controller is online.
    void waitForStatusReport();
    // The two ways of presetWorkOffset: w the axis words in machine units, taken where written.
    void presetWithRtcp(const BlockStatementStruct &statement, int target, const double w[6], const bool taken[6]);
    void presetWithoutRtcp(const BlockStatementStruct &statement, int target, const double w[6],
                           const bool taken[6]);

    std::mutex statusReportMutex;
    std::condition_variable statusReportArrived;
    // Simulated backlash: the position it was added to and the value then written, per axis,
    // so a refresh that finds its own value again adds nothing more.
    std::mutex backlashMutex;
    bool backlashWritten[machine::kAxisCount] = {};
    double backlashBase[machine::kAxisCount] = {};
    double backlashValue[machine::kAxisCount] = {};
};

// The machine interpreter, interpreter 0; defined with the other process-wide objects in the
// shell, in their construction order.
extern VORN1System machineSystem;

// IPv4 word (first part in the lowest byte) of a dotted address or a host name; 0 when
// it cannot be resolved. A host name blocks the calling thread for the lookup.
quint32 hostToIpv4(const QString &text);

// Whether the item of an axis parameter travels as a float (else as a 16-bit integer).
bool axisParamIsFloat(int item);

// Display value on an axis's pulse grid (ratio pulses per unit); see vorn1system_positions.cpp.
double quantiseToPulses(double x, double ratio);
