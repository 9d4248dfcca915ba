// Construction, destruction and the 40 ms tick of the run-time form.
#include "forms/qtcustomform.h"
#include "forms/openforms.h"
#include "forms/trackviewhook.h"

#include "platform/applicationfolder.h"
#include "param/paramgroups.h"
#include "machine/vorn1system.h"
#include "param/runmode.h"
#include "script/runners.h"
#include "param/systemparam.h"
#include "forms/constants.h"
#include "forms/texts.h"
#include "interp/language/languageconstants.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QSettings>
#include <QTimer>
#include <QUiLoader>
#include <QUrl>
#include <QVBoxLayout>
#include <QtDebug>

using namespace forms;

QtCustomForm::QtCustomForm(int formMode, const QString &uiFile, WId hostWindowId, QWidget *parent)
    : QWidget(parent)
{
    registerOpenForm(this);
    fillOperatorPrecedence();
    rebindPending = false;
    loadScreen(uiFile);
    mode = formMode;
    installFormLayout();
    mainInitDone = false;
    hostWindow = hostWindowId;
    if (mode == kMainFormMode)
        clearWidgetRegistry();
    bindWidgetTree(formWidget, false);
    bindChildren(formWidget);
    createTrackView();
    connectButtonBox();
    connect(this, &QtCustomForm::ext_key_signal, this, &QtCustomForm::ExtNc);
    // Emitting thread (the bus service or a menu handler, GUI) -> GUI thread: the script runs
    // once the emitting call has returned.
    connect(this, &QtCustomForm::parser_signal, this, &QtCustomForm::ScriptParser, Qt::QueuedConnection);
    if (formWidget)
        deviceTable = formWidget->findChild<QTableWidget *>(QLatin1String(kDeviceTableName));
    startFormTimer();
    repeatTimer = nullptr;
    setUpKeySound();
    if (runMode == kStandaloneRunMode && childWindowIds.isEmpty())
        readHostWindowId();
}

// A child process still running is ended with its form; one deleted elsewhere is skipped.
// The shared view dies with the form when the form holds it; it is released first, so nothing
// reads the guarded pointer of a view in mid-destruction.
QtCustomForm::~QtCustomForm()
{
    unregisterOpenForm(this);
    if (QWidget *view = formhooks::currentTrackView(); view && isAncestorOf(view))
        machineSystem.setTrackView(nullptr);
    for (const QPointer<QProcess> &process : qAsConst(childProcesses)) {
        if (process)
            process->close();
    }
}

void QtCustomForm::fillOperatorPrecedence()
{
    for (const gcode::OperatorPrecedence &entry : gcode::kOperatorPrecedences)
        operatorPrecedence.insert(QString::fromLatin1(entry.text), entry.precedence);
}

// A file that cannot be opened or parsed leaves the form without a screen; the tick, the key
// sound and the periodic scripts still run.
void QtCustomForm::loadScreen(const QString &uiFile)
{
    QUiLoader loader;
    QFile file(uiFile);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "form screen not loaded:" << uiFile << "-" << file.errorString();
        return;
    }
    formWidget = loader.load(&file, nullptr);
    file.close();
    if (!formWidget)
        qWarning().noquote() << "form screen not loaded:" << uiFile << "-" << loader.errorString();
}

void QtCustomForm::installFormLayout()
{
    auto *formLayout = new QVBoxLayout;
    if (formWidget)
        formLayout->addWidget(formWidget);
    if (mode == kMainFormMode)
        formLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(formLayout);
}

// The main form publishes its widgets afresh: the registry starts empty.
void QtCustomForm::clearWidgetRegistry()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    for (int number = kWidgetRegistryFirstParam; number <= kRegistryLastParam; ++number) {
        resizeParamGroup(number, 0);
        systemParam[number].classify = kRegistryClassify;
    }
}

// The process keeps one 3D view; only the first screen with a "track" frame gets it.
void QtCustomForm::createTrackView()
{
    QFrame *frame = formWidget ? formWidget->findChild<QFrame *>(QLatin1String(kTrackFrameName)) : nullptr;
    if (!frame || !machineSystem.trackView.isNull())
        return;
    if (QLayout *frameLayout = frame->layout()) {
        if (QWidget *view = formhooks::makeTrackView(formWidget))
            frameLayout->addWidget(view);
        return;
    }
    QWidget *view = formhooks::makeTrackView(nullptr);
    if (!view)
        return;
    auto *newLayout = new QVBoxLayout(frame);
    newLayout->setContentsMargins(0, 0, 0, 0);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setFocusPolicy(Qt::NoFocus);
    newLayout->addWidget(view);
}

void QtCustomForm::connectButtonBox()
{
    if (formWidget)
        buttonBox = formWidget->findChild<QDialogButtonBox *>(QLatin1String(kButtonBoxName));
    if (!buttonBox)
        return;
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QtCustomForm::buttonBox_accepted);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QtCustomForm::buttonBox_rejected);
}

void QtCustomForm::startFormTimer()
{
    formTimer = new QTimer(this);
    formTimer->setObjectName(QStringLiteral("formTimer"));
    formTimer->start(kTickPeriodMs);
    connect(formTimer, &QTimer::timeout, this, &QtCustomForm::timerTimeOut);
}

// A missing sound file only makes the click silent. It is not handed to Qt, which starts its
// sample-loading thread (and from it network and bus threads) for any source, only to fail.
void QtCustomForm::setUpKeySound()
{
    const QString file = applicationFolder() + QLatin1String(kKeySoundFile);
    if (QFileInfo::exists(file))
        keySound.setSource(QUrl::fromLocalFile(file));
    keySound.setLoopCount(1);
    keySound.setVolume(1.0);
}

// The main window of this instance wrote its id; a missing file or key gives id 0.
void QtCustomForm::readHostWindowId()
{
    const QSettings idFile(QLatin1String(kIdFile), QSettings::IniFormat);
    childWindowIds.append(idFile.value(QLatin1String(kIdKey), 0).toULongLong());
}

void QtCustomForm::timerTimeOut()
{
    if (mode == kMainFormMode)
        runPeriodicScripts();
    if (rebindPending)
        rebindPending = false;
    else
        refreshVisibleWidgets();
    simulateJog();
}

// The timer script runs before the one-time script, and the one-time flag is set first, so
// mainInit runs once even when its interpreter is busy and skips it.
void QtCustomForm::runPeriodicScripts()
{
    const bool standalone = runMode == kStandaloneRunMode;
    runInterpreter3(QLatin1String(standalone ? kTimerScript : kSlaveTimerScript));
    if (mainInitDone)
        return;
    mainInitDone = true;
    runInterpreter1(QLatin1String(standalone ? kMainInitScript : kSlaveMainInitScript));
}

void QtCustomForm::paintEvent(QPaintEvent *) {}
