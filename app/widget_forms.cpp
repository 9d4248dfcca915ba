// The main window's forms: the main form inside the window and the aux, tool and sys dialogs.
#include "app/widget.h"

#include "machine/vorn1system.h"
#include "script/qtexecute.h"
#include "param/runmode.h"
#include "script/runners.h"
#include "app/startupconstants.h"
#include "app/startuptexts.h"
#include "param/systemparam.h"
#include "script/loadingdialog.h"
#include "forms/qtcustomform.h"
#include "view3d/trackopenglwidget.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>
#include <QtDebug>

using namespace startup;

namespace {

// The run-time forms: a QtCustomForm per request; its root is the screen it loaded, and its
// embedded children are the child windows it keeps.
RuntimeFormAccess customForms()
{
    RuntimeFormAccess access;
    access.create = [](int mode, const QString &uiFile, WId hostWindow, QWidget *parent) -> QWidget * {
        return new QtCustomForm(mode, uiFile, hostWindow, parent);
    };
    access.rootWidget = [](QWidget *form) -> QWidget * {
        auto *customForm = qobject_cast<QtCustomForm *>(form);
        // A form of another class, or one whose screen is gone, gives null; callers have to expect
        // that.
        return customForm ? customForm->formWidget.data() : nullptr;
    };
    access.hasEmbeddedChildren = [](QWidget *form) {
        auto *customForm = qobject_cast<QtCustomForm *>(form);
        return customForm && !customForm->childWindowIds.isEmpty();
    };
    return access;
}

RuntimeFormAccess &currentAccess()
{
    // Built on first use, so the accessors work however early they are called.
    static RuntimeFormAccess access = customForms();
    return access;
}

bool resizableBothWays(const QWidget *root)
{
    // A null root counts as not resizable, so callers can pass the result of rootWidget() without
    // a test of their own.
    return root && root->sizePolicy().horizontalPolicy() != QSizePolicy::Fixed
           && root->sizePolicy().verticalPolicy() != QSizePolicy::Fixed;
}

QRect storedGeometry(int item)
{
    const QVariant stored = ParamHandle(kGeometryParam, item).value();
    // An unset item or one of another type gives QRect(), whose isValid() is false; buildDialog()
    // relies on that to leave the dialog where it is.
    return stored.canConvert<QRect>() ? stored.toRect() : QRect();
}

QIcon configuredWindowIcon()
{
    QString path;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // The icon's path is kept in the record's unit text. It is copied under the lock, and the
        // icon is made after the lock is released.
        path = systemParam[kDisplaySettingsParam].unit;
    }
    return QIcon(path);
}

QString paramTitle(int number)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[number].title;
}

// Aux: the second of two or more texts joined by "<<"; otherwise (and always for tool and
// sys) the title names a record whose title is used. Null when nothing applies.
QString dialogTitle(const QString &formTitle, bool aux)
{
    if (aux) {
        // "Main<<Probe" gives two parts and returns "Probe". Empty parts are skipped, so "<<Probe"
        // counts as one part and goes on to the number test below.
        const QStringList parts =
            formTitle.split(QLatin1String(startuptexts::kTitleSeparator), Qt::SkipEmptyParts);
        if (parts.size() >= 2)
            return parts.at(1);
    }
    // toInt() gives 0 for text that is not a number, which selects record 0. A number below 0 or
    // from kParamCount up ends in the null string, and buildDialog() then sets no title.
    const int number = formTitle.toInt();
    if (number >= 0 && number < kParamCount)
        return paramTitle(number);
    return QString();
}

} // namespace

void setRuntimeFormAccess(RuntimeFormAccess access)
{
    // The create member alone decides: without it the built-in forms come back. A replacement that
    // has it must fill the other two as well, since they are called untested and an empty
    // std::function throws.
    currentAccess() = access.create ? std::move(access) : customForms();
}

const RuntimeFormAccess &runtimeFormAccess() { return currentAccess(); }

void Widget::loadMainForm()
{
    // Cleared before the path is checked, so a missing file is not tried again on every tick.
    interpreter1.formRequest = false;
    const QString path = interpreter1.formPath;
    // Without the file the window closes through closeEvent(), so the rules of the run mode apply
    // and may keep it open.
    if (!QFileInfo(path).isFile()) {
        close();
        if (runMode == kChildMode)
            show();
        return;
    }
    if (machineSystem.trackViewLive()) {
        // Released before it dies, so nothing reads the guarded pointer of a view mid-destruction.
        trackOpenGLwidget *view = machineSystem.trackView.data();
        machineSystem.setTrackView(nullptr);
        delete view;
    }
    // Taken before the delete, which sets the guarded pointer to null; sizeForMainForm() needs to
    // know whether an earlier form is being replaced.
    const bool reload = !mainForm.isNull();
    delete mainForm.data();
    mainForm = runtimeFormAccess().create(kMainFormMode, path, winId(), this);
    // Assigned before the null test, so the interpreter does not keep the deleted form when no new
    // one was made.
    interpreter1.form = mainForm.data();
    if (!mainForm)
        return;

    auto *formLayout = new QVBoxLayout;
    formLayout->addWidget(mainForm);
    formLayout->setContentsMargins(0, 0, 0, 0);
    // setLayout() does not replace a layout that is already there, so the old one has to go first.
    // Deleting a layout does not delete its widgets. sizeForMainForm() uses layout() and therefore
    // comes after this.
    delete layout();
    setLayout(formLayout);
    sizeForMainForm(runtimeFormAccess().rootWidget(mainForm), reload);

    {
        // The block ends the lock before configuredWindowIcon() takes the same mutex; std::mutex
        // is not recursive, so holding it on would deadlock.
        std::lock_guard<std::mutex> lock(paramMutex);
        setWindowTitle(systemParam[kDisplaySettingsParam].description);
    }
    setWindowIcon(configuredWindowIcon());
    mainForm->show();
    if (interpreter2.waitDialog)
        interpreter2.waitDialog->cancelBtnClicked();
    if (runMode == kChildMode)
        show();
}

void Widget::sizeForMainForm(QWidget *root, bool reload)
{
    if (!root)
        return;
    const QRect desktop = QApplication::desktop()->geometry();
    const QSize size = root->size();
    const auto centre = [&] {
        resize(size);
        // On a 1920 x 1080 desktop an 800 x 600 form goes to (560, 240).
        move((desktop.width() - size.width()) / 2, (desktop.height() - size.height()) / 2);
    };
    // A form that is fixed in either direction caps the window at its own size, unless full screen
    // is set and the cap has to be lifted. A resizable form on the first load takes neither
    // branch, so the window keeps the geometry it already has.
    if (!resizableBothWays(root)) {
        layout()->setAlignment(Qt::AlignHCenter);
        if (ParamHandle(kDisplaySettingsParam, kFullScreenItem).toInt() != 0)
            setMaximumSize(kMaximumWidgetSize, kMaximumWidgetSize);
        else
            setMaximumSize(size);
        centre();
    } else if (reload) {
        setMaximumSize(kMaximumWidgetSize, kMaximumWidgetSize);
        centre();
    }
}

Widget::DialogSlot Widget::dialogSlot(DialogKind kind)
{
    // The slot holds references to the window's own pointers, so assigning through it changes the
    // members even though the slot is passed by value. Sys is returned after the switch so that
    // every path has a result.
    switch (kind) {
    case DialogKind::Aux:
        return {auxDialog, auxForm, kAuxFormMode, kAuxGeometryItem};
    case DialogKind::Tool:
        return {toolDialog, toolForm, kToolFormMode, kToolGeometryItem};
    case DialogKind::Sys:
        break;
    }
    return {sysDialog, sysForm, kSysFormMode, kSysGeometryItem};
}

void Widget::clearInterpreterForm(DialogKind kind)
{
    if (kind == DialogKind::Aux)
        interpreter2.form = nullptr;
    else if (kind == DialogKind::Tool)
        interpreter3.form = nullptr;
    else
        machineSystem.form = nullptr;
}

// Stores the dialog's geometry (when asked) and destroys form and dialog once control is
// back in the event loop, since this may run inside the dialog's own signal.
void Widget::releaseDialog(DialogSlot slot, bool storeGeometry)
{
    if (!slot.dialog)
        return;
    if (storeGeometry)
        ParamHandle(kGeometryParam, slot.geometryItem).store(slot.dialog->geometry());
    // Keeps a late finished() signal of the dying dialog from reaching the close slots, where it
    // would be taken for the end of its successor.
    slot.dialog->disconnect(this);
    if (slot.form)
        slot.form->deleteLater();
    slot.dialog->deleteLater();
    // Nulled at once although the objects live on until the event loop runs, so that openDialog()
    // can fill the slot with a new dialog straight away.
    slot.dialog = nullptr;
    slot.form = nullptr;
}

void Widget::openDialog(DialogKind kind)
{
    DialogSlot slot = dialogSlot(kind);
    QString path;
    if (kind == DialogKind::Aux || kind == DialogKind::Tool) {
        QTExecute &interpreter = kind == DialogKind::Aux ? interpreter2 : interpreter3;
        interpreter.formRequest = false;
        path = interpreter.formPath;
        // A new request replaces an open dialog. Its geometry is stored only when the form is
        // resizable both ways, and the root is read before the release clears slot.form.
        if (slot.dialog)
            releaseDialog(slot, resizableBothWays(runtimeFormAccess().rootWidget(slot.form)));
    } else {
        path = machineSystem.formPath;
    }
    if (!QFileInfo(path).isFile()) {
        slot.dialog = nullptr;
        slot.form = nullptr;
        clearInterpreterForm(kind);
        // The machine interpreter waits for its dialog without a time-out: a form that does
        // not exist is declined as a closed dialog would be.
        if (kind == DialogKind::Sys)
            declineSysRequest(0);
        return;
    }
    if (!buildDialog(kind, path) && kind == DialogKind::Sys)
        declineSysRequest(0);
}

bool Widget::buildDialog(DialogKind kind, const QString &path)
{
    DialogSlot slot = dialogSlot(kind);
    auto *dialog = new QDialog(this);
    // The dialog is the form's parent, so a form cannot outlive it.
    QWidget *form = runtimeFormAccess().create(slot.formMode, path, winId(), dialog);
    QWidget *root = form ? runtimeFormAccess().rootWidget(form) : nullptr;
    if (!form) {
        delete dialog;
        clearInterpreterForm(kind);
        return false;
    }
    slot.dialog = dialog;
    slot.form = form;
    if (kind == DialogKind::Aux)
        interpreter2.form = form;
    else if (kind == DialogKind::Tool)
        interpreter3.form = form;
    else
        machineSystem.form = form;

    auto *dialogLayout = new QHBoxLayout;
    dialogLayout->addWidget(form);
    dialogLayout->setContentsMargins(0, 0, 0, 0);
    dialog->setLayout(dialogLayout);
    const QString title = dialogTitle(root ? root->windowTitle() : QString(), kind == DialogKind::Aux);
    if (!title.isNull())
        dialog->setWindowTitle(title);
    const bool resizable = resizableBothWays(root);
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
    if (!resizable)
        flags |= Qt::MSWindowsFixedSizeDialogHint;
    // Has to come before show(), because changing the flags of a visible window hides it.
    dialog->setWindowFlags(flags);
    if (kind == DialogKind::Aux)
        dialog->setWindowIcon(configuredWindowIcon());
    dialog->show();
    const QRect geometry = storedGeometry(slot.geometryItem);
    // The sys dialog's geometry is stored whatever its form, but a stored rectangle is applied
    // only to a form that is resizable both ways, so it cannot stretch a fixed one.
    if (resizable && geometry.isValid())
        dialog->setGeometry(geometry);
    if (kind == DialogKind::Aux)
        connect(dialog, &QDialog::finished, this, &Widget::auxDialogClose);
    else if (kind == DialogKind::Tool)
        connect(dialog, &QDialog::finished, this, &Widget::toolDialogClose);
    else
        connect(dialog, &QDialog::finished, this, &Widget::sysDialogClose);
    return true;
}

void Widget::auxDialogClose(int)
{
    if (!auxDialog)
        return;
    // The interpreter's form pointer is cleared before the close script is started. The script
    // belongs to this path only: when openDialog() replaces an open aux dialog it calls
    // releaseDialog() directly and the script does not run.
    releaseDialog(dialogSlot(DialogKind::Aux), resizableBothWays(runtimeFormAccess().rootWidget(auxForm)));
    interpreter2.form = nullptr;
    runInterpreter1(QLatin1String(startuptexts::kAuxCloseScript));
}

void Widget::toolDialogClose(int)
{
    if (!toolDialog)
        return;
    releaseDialog(dialogSlot(DialogKind::Tool), resizableBothWays(runtimeFormAccess().rootWidget(toolForm)));
    interpreter3.form = nullptr;
}

void Widget::sysDialogClose(int result)
{
    if (sysDialog) {
        releaseDialog(dialogSlot(DialogKind::Sys), true);
        machineSystem.form = nullptr;
    }
    // Reached with or without an open dialog, so the waiting interpreter gets its answer either
    // way. A rejected dialog has result 0 and stores false; an accepted one has 1 and stores true.
    declineSysRequest(result);
}

// Releases the waiting machine interpreter with the dialog's result.
// The accepted flag is written before the request is released: the waiting program thread
// reads it once it sees the request cleared.
void Widget::declineSysRequest(int result)
{
    machineSystem.formResult.store(result != 0, std::memory_order_release);
    machineSystem.formRequest.store(false, std::memory_order_release);
}
