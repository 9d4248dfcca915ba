#pragma once
// The machine interpreter: drives the controller through command packets.
#include "interp/language/gexecute.h"
#include "machine/constants.h"
#include "machine/linkhandover.h"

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

    // Attaches the link object: every packet emitted through sig_con is handed to its
    // SendData on the link thread (writer thread -> link thread), and the maker waits until
    // the link has taken it; a packet made on the link thread goes to SendData at once.
    // Call after the link has moved to its thread. A null link detaches.
    template <typename Link>
    bool connectLink(Link *link)
    {
        if (!link) {
            linkHandover.detach();
            return false;
        }
        return attachLinkThread(
            link->thread(), [link](const QByteArray &packet) { link->SendData(packet); },
            [this, link] {
                // Maker's thread -> link thread: only a wake-up, the packets stay queued here.
                QMetaObject::invokeMethod(link, [this] { linkHandover.drain(); }, Qt::QueuedConnection);
            },
            link);
    }
    // The same for any link thread: `send` runs there, `wake` asks it to drain the hand-over.
    bool attachLinkThread(QThread *linkThread, LinkHandover::Send send, std::function<void()> wake,
                          const void *owner = nullptr);
    // The hand-over behind sig_con; a link thread without an event loop drains it itself.
    LinkHandover linkHandover;

    // Axis map: entries 0..5 the physical channel of X, Y, Z, A, B, C; 6..11 the logical
    // axis of channels 0..5. Read by other threads without a lock, hence per-entry atomics.
    std::array<std::atomic<qint8>, machine::kAxisMapSize> axisMap{};
    void updateAxisMap();

    // 3D view state, written by the dispatcher and the settings readers, read by the view.
    std::atomic<float> viewPan[2] = {{0.0f}, {0.0f}};
    std::atomic<float> viewDistance{0.0f};
    std::atomic<float> viewOrigin[3] = {{0.0f}, {0.0f}, {0.0f}};
    QQuaternion viewRotation;

    // ---- Controller state: written by the link thread from motion status frames and
    // replies, polled (and some cleared) by the interpreter threads, hence atomics.
    std::atomic<quint32> controllerStateWord{0};
    std::atomic<quint16> statusValue{0};      // kept for the controller status group
    std::atomic<int> sentBatchCount{0};       // motion batches sent since the last count reply
    std::atomic<int> cardQueueCount{0};       // motion items still queued in the controller
    std::atomic<quint8> readyStatusFlag{0};   // 1 with every motion status frame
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

    // The open motion batch packet; the segment thread's alone.
    QByteArray motionBatch;
    double auxActionDelay = 0.0;  // largest pending action delay, s

    // Items other code reads: #324 item 12 (nothing is sent while it is false) and the
    // seven controller-group numbers of #337, first axis group first.
    ParamHandle onlineFlag;
    std::array<ParamHandle, machine::kControllerGroupItems> controllerGroupBases;

    // Time mark (ms, -1 none) and flag of the interpolation-time hook.
    int interpolationTimeMarkMs = -1;
    bool interpolationTimeFlag = false;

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

    // The sys-dialog request: the program thread stores formPath, then sets formRequest and
    // polls it; the main window shows the form in `form`, and when the dialog closes writes
    // formAccepted before it clears formRequest (release), so the program thread reads it.
    std::atomic<bool> formRequest{false};
    bool formAccepted = false;
    QString formPath;
    QPointer<QWidget> form;  // the run-time form of the sys dialog; GUI thread only

    // Joint position to tool-tip position, in place (a, b, c rotary angles in degrees, o the
    // work offset, t the tool vector). False, with the pose unchanged, while the machine's
    // kinematics are not built.
    bool computeForwardKinematics(float pose[3], float a, float b, float c, const double o[3], const double t[3],
                                  int flag) override;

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

    // ---- Overrides whose behaviour other parts of the machine interpreter supply; until
    // then each logs once and returns its failure value (vorn1system_hooks.cpp).
    // Position variables, offsets and the break context.
    void presetWorkOffset(const BlockStatementStruct &statement) override;
    void resyncPosition(bool rtcpOrTilt, const double toolVector[6], int changed, int lengthCode, int hNumber,
                        int compPlane) override;
    void syncMachinePosition(bool flag) override;
    void updatePositionVariables(bool flag, int workOffsetIndex, int tool1, int tool2, int tool3) override;
    void restoreBreakContext(const PARSELIST &segment) override;
    void restoreBreakPosition() override;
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

protected:
    // Binds the base classes' settings, the run flags and the handles above to the groups.
    void bindMachineItems();

private:
    bool connectPacketSignal();
    // Emits now, or after the parameter write on this thread has released its lock.
    void emitPacket(const QByteArray &packet);
    // Opcode 44's byte: the servo spindle's channel, or 255 without a servo spindle.
    int servoSpindleChannelByte() const;
    bool onlineOnChannel(int axis, int &channel) const;
    void watchTrackView(QObject *view);

    std::once_flag packetSignalConnected;
    std::atomic<bool> machineInitialised{false};
    std::atomic<bool> trackViewSet{false};
};

// The machine interpreter, interpreter 0; defined with the other process-wide objects in the
// shell, in their construction order.
extern VORN1System machineSystem;

// IPv4 word (first part in the lowest byte) of a dotted address or a host name; 0 when
// it cannot be resolved. A host name blocks the calling thread for the lookup.
quint32 hostToIpv4(const QString &text);

// Whether the item of an axis parameter travels as a float (else as a 16-bit integer).
bool axisParamIsFloat(int item);
