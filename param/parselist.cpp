/*
 * Compares, streams and registers a planned segment as a plain value. The two stream operators
 * mirror each other statement by statement, so their order is the stored format and a change to
 * one has to be made in the other. The queue links stay out of both the comparison and the stream.
 * Registration ties these operators to the metatype, which lets a QVariant that holds a segment be
 * saved and loaded.
 */
#include "param/parselist.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr char kParseListTypeName[] = "PARSELIST";
constexpr char kParseListStreamName[] = "Variant_PARSELIST";

template <typename T, int N>
bool sameArray(const T (&a)[N], const T (&b)[N])
{
    return std::equal(a, a + N, b);
}

template <typename T, int N>
void writeArray(QDataStream &out, const T (&values)[N])
{
    // No length is written, so the array sizes are part of the format: changing one shifts
    // everything that follows it in the stream.
    for (const T &v : values)
        out << v;
}

template <typename T, int N>
void readArray(QDataStream &in, T (&values)[N])
{
    for (T &v : values)
        in >> v;
}

void writeFlag(QDataStream &out, bool on) { out << on; }

bool readFlag(QDataStream &in)
{
    bool on = false;
    in >> on;
    return on;
}

void registerOnce()
{
    qRegisterMetaType<PARSELIST>(kParseListTypeName);
    qRegisterMetaTypeStreamOperators<PARSELIST>(kParseListStreamName);
}

} // namespace

bool operator==(const PARSELIST &a, const PARSELIST &b)
{
    // Doubles are compared exactly, so a rounding difference makes two segments unequal, and a NaN
    // in one of the planning fields makes a segment unequal to itself.
    return a.block == b.block && a.segmentType == b.segmentType && a.subtype == b.subtype
        && sameArray(a.axisDelta, b.axisDelta) && sameArray(a.startPosition, b.startPosition)
        && a.givenVelocity == b.givenVelocity && a.feed == b.feed
        && a.acceleration == b.acceleration && a.jerk == b.jerk
        && a.junctionAcceleration == b.junctionAcceleration
        && a.entryVelocity == b.entryVelocity && a.exitVelocity == b.exitVelocity
        && a.length == b.length && a.decelDistance == b.decelDistance
        && a.cornerAngle == b.cornerAngle && a.profileKind == b.profileKind
        && sameArray(a.startDirection, b.startDirection)
        && sameArray(a.endDirection, b.endDirection)
        && sameArray(a.axisDirection, b.axisDirection) && sameArray(a.n1, b.n1)
        && sameArray(a.n2, b.n2) && sameArray(a.k, b.k) && a.ready.get() == b.ready.get()
        && a.sent.get() == b.sent.get() && a.displayed.get() == b.displayed.get()
        && a.id == b.id;
}

QDataStream &operator<<(QDataStream &out, const PARSELIST &segment)
{
    out << segment.block;
    out << segment.segmentType << segment.subtype;
    writeArray(out, segment.axisDelta);
    writeArray(out, segment.startPosition);
    out << segment.givenVelocity << segment.feed << segment.acceleration << segment.jerk
        << segment.junctionAcceleration << segment.entryVelocity << segment.exitVelocity
        << segment.length << segment.decelDistance << segment.cornerAngle;
    out << segment.profileKind;
    writeArray(out, segment.startDirection);
    writeArray(out, segment.endDirection);
    // A direction travels as one bool byte, so anything other than 0 comes back as 1.
    for (quint8 direction : segment.axisDirection)
        writeFlag(out, direction != 0);
    writeArray(out, segment.n1);
    writeArray(out, segment.n2);
    writeArray(out, segment.k);
    writeFlag(out, segment.ready);
    writeFlag(out, segment.sent);
    writeFlag(out, segment.displayed);
    out << segment.id;
    return out;
}

QDataStream &operator>>(QDataStream &in, PARSELIST &segment)
{
    in >> segment.block;
    // The stream carries no links, so those the target had are dropped; a record that belongs in a
    // queue must be linked again after reading.
    segment.next = nullptr;
    segment.prev = nullptr;
    in >> segment.segmentType >> segment.subtype;
    readArray(in, segment.axisDelta);
    readArray(in, segment.startPosition);
    in >> segment.givenVelocity >> segment.feed >> segment.acceleration >> segment.jerk
        >> segment.junctionAcceleration >> segment.entryVelocity >> segment.exitVelocity
        >> segment.length >> segment.decelDistance >> segment.cornerAngle;
    in >> segment.profileKind;
    readArray(in, segment.startDirection);
    readArray(in, segment.endDirection);
    for (quint8 &direction : segment.axisDirection)
        direction = readFlag(in) ? 1 : 0;
    readArray(in, segment.n1);
    readArray(in, segment.n2);
    readArray(in, segment.k);
    // Assigning a bool is a release store, so a thread that sees ready set also sees the planning
    // fields read above it.
    segment.ready = readFlag(in);
    segment.sent = readFlag(in);
    segment.displayed = readFlag(in);
    in >> segment.id;
    // A short stream is not reported here; it shows only in the status of the stream, which the
    // caller has to check.
    return in;
}

void registerParseListMetaType()
{
    static std::once_flag once;
    // Concurrent callers wait until the first one has finished, so the type is registered for each
    // of them on return.
    std::call_once(once, registerOnce);
}
