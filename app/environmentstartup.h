#pragma once
// Brings the parameter store, the machine interpreter and the controller link into their
// working state, once, before the main window exists.
#include "app/startuptexts.h"

#include <QString>

// `controllerAddress` empty and `controllerPort` -1 unless given on the command line;
// `mainScript` a script key (child mode). `shareMemKey` names the instances' segment.
void environmentStartup(const QString &controllerAddress, int controllerPort, const QString &mainScript,
                        const QString &shareMemKey = QString::fromLatin1(startuptexts::kShareMemKey));

// Stops the link thread and destroys the link object, before the objects it uses go.
void stopLink();
