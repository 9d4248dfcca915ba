/*
 * Swaps the process-wide Qt message handler for the object's lifetime and lists warning texts,
 * dropping other message types.
 */
#pragma once
// Collects the Qt warnings logged while the object lives.
#include <QStringList>
#include <QtGlobal>

namespace camtest {

class WarningCapture {
public:
    WarningCapture() : old(qInstallMessageHandler(&WarningCapture::handle)) { active() = this; }
    ~WarningCapture()
    {
        qInstallMessageHandler(old);
        active() = nullptr;
    }
    QStringList warnings;

private:
    // Qt accepts only a plain function as handler, so the static handle() reaches the object
    // through this shared pointer; captures must not overlap.
    static WarningCapture *&active()
    {
        static WarningCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg && active())
            active()->warnings << message;
    }
    QtMessageHandler old;
};

} // namespace camtest
