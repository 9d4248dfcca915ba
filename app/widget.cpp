/*
 * Runs the main window from construction to close. The constructor lays out the empty window,
 * records its id, applies the run mode and starts the tick timer, whose timerTimeOut() publishes
 * the blink state, refreshes the machine's status outside container mode and serves a form
 * request. Requests are flags on the interpreters and machineSystem; this code picks the one to
 * serve and the form methods clear it. closeEvent() branches by run mode, and paintEvent() draws a
 * start screen until a main form exists.
 */
#include "app/widget.h"

#include "platform/applicationfolder.h"
#include "param/paramgroups.h"
#include "machine/vorn1system.h"
#include "script/qtexecute.h"
#include "link/dbusservice.h"
#include "param/runmode.h"
#include "script/runners.h"
#include "param/settingsfiles.h"
#include "app/startupconstants.h"
#include "app/startuptexts.h"
#include "param/systemparam.h"
#include "platform/messagebox.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

using namespace startup;

void Ui_Widget::setupUi(QWidget *widget)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("Widget"));
    widget->resize(kDefaultWindowWidth, kDefaultWindowHeight);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
    widget->setStyleSheet(QString());
    // loadMainForm() later deletes this layout, so the verticalLayout pointer must not be used
    // once a main form is loaded.
    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    frame = new QFrame(widget);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    verticalLayout->addWidget(frame);
    retranslateUi(widget);
    QMetaObject::connectSlotsByName(widget);
}

void Ui_Widget::retranslateUi(QWidget *widget)
{
    widget->setWindowTitle(QCoreApplication::translate("Widget", "Widget", nullptr));
}

Widget::Widget(QWidget *parent) : QWidget(parent), ui(new Ui_Widget)
{
    ui->setupUi(this);
    writeIdFile();
    // Set before applyWindowMode(), which may already show the window full screen; the attribute
    // only matters at the moment a window is shown.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QLatin1String(startuptexts::kWindowTitle));
    applyWindowMode();
    tickTimer = new QTimer(this);
    tickTimer->setObjectName(QStringLiteral("tickTimer"));
    connect(tickTimer, &QTimer::timeout, this, &Widget::timerTimeOut);
    tickTimer->start(kTickPeriodMs);
    elapsedTimer.start();
    setAttribute(Qt::WA_AcceptTouchEvents);
}

// Defined here because the header only forward-declares QSettings, and the unique_ptr member needs
// the complete type to destroy it.
Widget::~Widget() = default;

// A container embeds a child's window by the id it reads from "ID.ini" in the working folder.
void Widget::writeIdFile()
{
    idSettings = std::make_unique<QSettings>(QLatin1String(startuptexts::kIdFile), QSettings::IniFormat);
    idSettings->setValue(QLatin1String(startuptexts::kIdKey), quint64(winId()));
}

void Widget::applyWindowMode()
{
    if (runMode == kChildMode) {
        setWindowFlags(Qt::FramelessWindowHint);
        fullScreen = false;
        return;
    }
    if (ParamHandle(kDisplaySettingsParam, kFullScreenItem).toInt() != 0) {
        setWindowFlags(Qt::Window);
        showFullScreen();
        fullScreen = true;
        return;
    }
    const QVariant stored = ParamHandle(kGeometryParam, kMainGeometryItem).value();
    // A missing or empty rectangle is skipped, so the window keeps the default size from
    // setupUi().
    if (stored.canConvert<QRect>() && stored.toRect().isValid())
        setGeometry(stored.toRect());
    fullScreen = false;
}

void Widget::timerTimeOut()
{
    const int tick = ++tickCount;
    writeTickState(tick);
    if (runMode != kContainerMode)
        machineSystem.refreshStatus(tick);
    serveOneFormRequest();
}

// Straight into the record, without the change dispatch: forms blink on the value.
void Widget::writeTickState(int tick)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &record = systemParam[kTickStateParam];
    // The value changes every kBlinkTicks ticks: with n for that constant, ticks n to 2n - 1
    // divide to 1, which is odd and gives 0, and ticks 2n to 3n - 1 give 1 again. The version
    // flips on every tick.
    record.value = int((tick / kBlinkTicks) % 2 == 0 ? 1 : 0);
    record.version = tick % 2;
    record.channel = int(elapsedTimer.elapsed());
}

// At most one request per tick, in this order; a pending aux request holds back the rest.
void Widget::serveOneFormRequest()
{
    if (interpreter1.formRequest.load()) {
        // A child shows itself again once its new main form is in place.
        if (runMode == kChildMode)
            hide();
        loadMainForm();
        return;
    }
    if (interpreter2.formRequest.load()) {
        // While the main form is hidden or missing the request flag stays set, so the dialog is
        // tried again on the next tick.
        if (mainFormVisible())
            openDialog(DialogKind::Aux);
        return;
    }
    if (interpreter3.formRequest.load()) {
        if (mainFormVisible())
            openDialog(DialogKind::Tool);
        return;
    }
    // Unlike the others, this flag stays set while its dialog is open, because the interpreter
    // waits on it; the sysDialog test keeps each tick from building another one. A main form must
    // exist but need not be visible.
    if (machineSystem.formRequest.load(std::memory_order_acquire) && mainForm && !sysDialog)
        openDialog(DialogKind::Sys);
}

bool Widget::mainFormVisible() const { return mainForm && mainForm->isVisible(); }

void Widget::paintEvent(QPaintEvent *)
{
    if (mainForm)
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QPixmap logo(applicationFolder() + QLatin1String(startuptexts::kLogoImage));
    const QRect makerLine(QPoint(0, height() - kMakerLineHeight),
                          QPoint(width() - kMakerLineMargin, height() - kMakerLineMargin));
    painter.drawText(makerLine, Qt::AlignRight | Qt::AlignBottom, QLatin1String(startuptexts::kMakerLine));
    if (!logo.isNull())
        painter.drawPixmap((width() - logo.width()) / 2, (height() - logo.height()) / 2, logo);
}

void Widget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    using SetBorder = void (*)(QWindow *, bool);
    if (auto function = QGuiApplication::platformFunction(startuptexts::kBorderFunction))
        reinterpret_cast<SetBorder>(function)(windowHandle(), true);
}

void Widget::closeEvent(QCloseEvent *event)
{
    if (runMode == kContainerMode)
        closeContainer(event);
    else if (runMode == kChildMode)
        closeChild(event);
    else
        closeStandalone(event);
}

void Widget::closeStandalone(QCloseEvent *event)
{
    if (!askYesNo(QLatin1String(startuptexts::kQuitQuestion))) {
        event->ignore();
        return;
    }
    // Full-screen geometry is not stored, so the last windowed rectangle stays in the record.
    if (!fullScreen)
        ParamHandle(kGeometryParam, kMainGeometryItem).store(geometry());
    runInterpreter1(QLatin1String(startuptexts::kCloseScript));
    appClosing = true;
    if (dbusService)
        dbusService->announceClose();
    event->accept();
}

// The container's own scripts close the children when they see the request in #9993.
void Widget::closeContainer(QCloseEvent *event)
{
    // With no embedded children the container closes without a question. Otherwise the event is
    // ignored whatever the answer, and a later close succeeds once the children are gone.
    if (!mainForm || !runtimeFormAccess().hasEmbeddedChildren(mainForm)) {
        event->accept();
        return;
    }
    // The form is tested again because the guarded pointer may have become null while the question
    // was open.
    if (askYesNo(QLatin1String(startuptexts::kQuitQuestion)) && mainForm) {
        {
            std::lock_guard<std::mutex> lock(paramMutex);
            // Item 1 must exist before the stores below, so a shorter group is grown to two items
            // first.
            if (paramItemCount(systemParam[kCloseRequestParam]) < 2)
                resizeParamGroup(kCloseRequestParam, 2);
        }
        ParamHandle(kCloseRequestParam, 0).store(int(-1));
        ParamHandle(kCloseRequestParam, 1).store(int(1));
    }
    event->ignore();
}

// An orderly end of a child: no interrupted run on its next start.
void Widget::closeChild(QCloseEvent *event)
{
    ParamHandle(kGeometryParam, kMainGeometryItem).store(geometry());
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // Zeroed before saveParamBak(), so that the backup sees the cleared version. The size test
        // covers a group too short to hold the item.
        QVector<qint32> &versions = systemParam[kRunFlagsParam].itemversion;
        if (kRunRequestItem < versions.size())
            versions[kRunRequestItem] = 0;
    }
    saveParamBak(false);
    appClosing = true;
    if (dbusService)
        dbusService->announceClose();
    event->accept();
}
