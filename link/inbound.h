#pragma once
// Handlers of the controller's frames, one per command, and the table access they share.
// All run on the link thread inside TCPTool::dispatchFrame. Parameter items are written
// straight into the table (no change dispatch), each store under its own short lock.
#include "link/framereader.h"

#include <QVariant>

class TCPTool;

namespace inbound {

// ---- Shared by the handlers and the motion status report.
// The card-status group (#337 item 2) and the axis-state group (#337 item 6).
int cardStatusGroup();
int axisStateGroup();
// Logical axis of physical channel p, or -1 when p or the map names no axis 0..5.
int logicalAxisOfChannel(int channel);
// 2e9 / v as a rate: 0 for "no rate" (0xFFFFFFFF), positive infinity for 0.
double rateOf(quint32 v);
// Stores into an existing item; nothing for one that does not exist.
void store(int number, int item, const QVariant &value);
// The status bits into the machine and the card-status group, and the lamp state.
void storeCardStatusBits(quint16 bits);
// Alarm line: code -1 clears it.
void report(int code);
// Starts emitExtKey(group, item, value) as a task on the global thread pool.
void startExtKeyTask(int group, int item, int value);

// ---- Controller state (inbound_state.cpp).
void deviceInfo(TCPTool &link, const FrameReader &frame);
void keepAlive(const FrameReader &frame);
void networkConfig(const FrameReader &frame);
void cardStatus(const FrameReader &frame);
void alarmFlags(TCPTool &link, const FrameReader &frame);
void servoAlarm(const FrameReader &frame);
void mpgState(const FrameReader &frame);
void axisEvent(const FrameReader &frame);
void axisState(const FrameReader &frame);
void wakeSyncRequesters();
void axisDirection(const FrameReader &frame);
void rateReply35(const FrameReader &frame);
void rateReply36(const FrameReader &frame);
void rateReply71(const FrameReader &frame);
void queueCount(const FrameReader &frame);
void mpgInfo(const FrameReader &frame);
void factoryPassword(const FrameReader &frame);

// ---- Ports, keys and data (inbound_data.cpp).
void inputPorts(TCPTool &link, const FrameReader &frame);
void outputPorts(TCPTool &link, const FrameReader &frame);
void axisRows(const FrameReader &frame);
void framData(const FrameReader &frame);
void keyEvent(const FrameReader &frame);
void netMessage(TCPTool &link, const FrameReader &frame);
void flashData(const FrameReader &frame);

} // namespace inbound
