#include "app/singleinstance.h"

#include "app/startuptexts.h"
#include "platform/messagebox.h"

#include <QFile>
#include <QSharedMemory>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {
// Processes attached to the System V segment behind `segment` (Qt derives its key from the
// native key file with the project id 'Q'); -1 when it cannot be told.
int attachedProcessCount(const QSharedMemory &segment)
{
    const key_t key = ::ftok(QFile::encodeName(segment.nativeKey()).constData(), 'Q');
    if (key == -1)
        return -1;
    const int id = ::shmget(key, 0, 0400);
    if (id == -1)
        return -1;
    struct shmid_ds status {};
    if (::shmctl(id, IPC_STAT, &status) != 0)
        return -1;
    return int(status.shm_nattch);
}
} // namespace

bool otherInstanceRunning(const QString &key)
{
    QSharedMemory probe(key);
    if (!probe.attach(QSharedMemory::ReadWrite))
        return false;
    // Unlike a Windows section, a System V segment outlives a crashed owner. When the probe
    // is its only user, detaching removes it and this start goes on.
    const int attached = attachedProcessCount(probe);
    if (attached == 1) {
        probe.detach();
        return false;
    }
    return true;
}

bool guardSingleInstance(const QString &key)
{
    if (!otherInstanceRunning(key))
        return true;
    showWarningBox(QString::fromUtf8(startuptexts::kAlreadyRunningTitle),
                   QString::fromUtf8(startuptexts::kAlreadyRunningText));
    return false;
}
