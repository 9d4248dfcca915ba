// The block executor: one program block through the modal steps into planned motion.
#include "interp/motion/trackclass.h"

#include <QtDebug>

int TrackClass::executeBlock(BlockStatementStruct &, qint32, qint64)
{
    qWarning("TrackClass: block executor not built yet");
    return -4;
}
