#pragma once
// One planned segment of an interpreter's queue: the parsed block that produced it, the queue
// links, the segment type and the planning data. Also a value type a parameter item can hold.
#include "param/parseblock.h"

#include <QDataStream>
#include <QMetaType>
#include <QtGlobal>
#include <atomic>

// Segment types.
enum SegmentType : int {
    SegmentStraight = 1,        // lines, backlash steps, pieces of arcs and splines
    SegmentBlockMarker = 2,     // synchronisation point
    SegmentDwell = 3,           // dwell or program stop
    SegmentSpindle = 4,
    SegmentCoolant = 5,         // M8/M9
    SegmentLubrication = 6,     // M10/M11
    SegmentHomeGroupX = 7,      // 7 to 12: homing M-code groups of X to C, nothing sent
    SegmentHomeGroupC = 12,
    SegmentHoming = 13,
    SegmentProbe = 14,
    SegmentSyncOutput = 15,
    SegmentSyncOutputRepeat = 16,
    SegmentToolLength = 17,
    SegmentWorkOffset = 18,
    SegmentLocalShift = 20      // G52
};

// Subtype of a straight move.
enum SegmentSubtype : int { SubtypeRapid = 0, SubtypeFeed = 1 };

// A byte flag that one thread sets and another polls. Setting it publishes every field written
// before (release); seeing it set makes them visible (acquire). Copies take the current value,
// so the record stays a plain value type.
class SegmentFlag {
public:
    SegmentFlag(bool on = false) : flag(on) {}
    SegmentFlag(const SegmentFlag &other) : flag(other.get()) {}
    SegmentFlag &operator=(const SegmentFlag &other)
    {
        set(other.get());
        return *this;
    }
    SegmentFlag &operator=(bool on)
    {
        set(on);
        return *this;
    }
    operator bool() const { return get(); }
    bool get() const { return flag.load(std::memory_order_acquire); }
    void set(bool on) { flag.store(on, std::memory_order_release); }

private:
    std::atomic<bool> flag;
};

// Fields in stream order (links excepted). Velocities mm/min, accelerations mm/s^2, jerks
// mm/s^3, lengths mm or degrees.
struct PARSELIST {
    PARSELIST() = default;
    // A zero-filled segment that starts with a copy of block.
    explicit PARSELIST(const PARSEBLOCK &producer) : block(producer) {}

    PARSEBLOCK block;
    PARSELIST *next = nullptr;  // not streamed
    PARSELIST *prev = nullptr;
    qint32 segmentType = 0;
    qint32 subtype = 0;                          // type 1: 0 rapid, 1 feed
    double axisDelta[kBlockAxisCount] = {};      // target minus start per axis
    double startPosition[kBlockAxisCount] = {};  // machine coordinates
    double givenVelocity = 0.0;                  // streamed, never planned
    double feed = 0.0;                           // planned cruise velocity
    double acceleration = 0.0;
    double jerk = 0.0;
    double junctionAcceleration = 0.0;           // allowed at the corner into the next segment
    double entryVelocity = 0.0;
    double exitVelocity = 0.0;
    double length = 0.0;
    double decelDistance = 0.0;                  // of the closing deceleration
    double cornerAngle = 0.0;                    // degrees into the next segment, 180 at a stop
    qint32 profileKind = 0;                      // velocity profile 0 to 8; 9 goes on with the ramp in progress
    double startDirection[kBlockAxisCount] = {};
    double endDirection[kBlockAxisCount] = {};
    quint8 axisDirection[kBlockAxisCount] = {};  // last travel direction: 1 positive, 0 negative
    qint32 n1[2] = {};                           // jerk periods: [0] acceleration, [1] deceleration
    qint32 n2[2] = {};                           // constant periods
    qint32 k[2] = {};                            // remainders
    SegmentFlag ready;                           // released by the look-ahead
    SegmentFlag sent;                            // passed on by the consumer
    SegmentFlag displayed;                       // fed to the tool-path view
    qint32 id = 0;                               // sequence number of the queue
};

// Every streamed field equal; the links are not compared.
bool operator==(const PARSELIST &a, const PARSELIST &b);
inline bool operator!=(const PARSELIST &a, const PARSELIST &b) { return !(a == b); }

// The "Variant_PARSELIST" stream form; a read record has null links.
QDataStream &operator<<(QDataStream &out, const PARSELIST &segment);
QDataStream &operator>>(QDataStream &in, PARSELIST &segment);

Q_DECLARE_METATYPE(PARSELIST)

// Registers the metatype "PARSELIST" and its stream operators under "Variant_PARSELIST".
// Safe to call any number of times, from any thread.
void registerParseListMetaType();
