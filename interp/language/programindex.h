#pragma once
// The program index of one interpreter: a block per program number with the file position of
// its O line, its labels (sequence numbers and loop points) and the data of a pending call.
#include "param/parseblock.h"

#include <QByteArray>
#include <QVariant>
#include <QtGlobal>

// One recorded sequence number or loop point of a program.
struct LabelCodeStruct {
    LabelCodeStruct *next = nullptr;
    qint32 number = 0;    // sequence number, or a loop code 100000 + 2n / 100001 + 2n
    qint64 position = 0;  // byte offset of the labelled statement in its file
    qint32 line = 0;      // line of the labelled statement, from 0
};

constexpr int kSavedGCodeCount = kGCodeGroupCount - 1;  // groups 1 to 12

// One program of the index. Lists are in insertion order and lookups take the first match, so
// a program or label defined twice keeps its first definition.
struct ProgramBlockStruct {
    ProgramBlockStruct *next = nullptr;
    LabelCodeStruct *labelsHead = nullptr;
    LabelCodeStruct *labelsTail = nullptr;
    // Data of the pending call of this program, written when it is called.
    qint32 callerProgram = -1;                       // -1 = none
    qint32 savedRepeatLimit = 0;
    qint32 savedRepeatCount = 0;
    qint64 returnPosition = 0;                       // byte offset after the calling statement
    qint32 returnLine = 0;                           // mainLine to return to
    qint32 savedGCodes[kSavedGCodeCount] = {};       // caller's G codes of groups 1 to 12
    WordValue savedWords[kAddressWordCount];         // caller's modal word values
    QByteArray returnFile;                           // local 8-bit; null = none
    qint32 active = 0;
    qint32 programNumber = 0;
    qint32 frameHandle = 0;                          // from gcode_driver::openCallFrame
    qint64 position = 0;                             // byte offset of the O line
    qint32 line = 0;                                 // line of the O line
    QByteArray path;                                 // local 8-bit; null for a placeholder
};
