#pragma once
// The script interpreter of the operator interface: no machine motion, host functions.
// Scripts run synchronously on the GUI thread, one at a time per object.
#include "interp/language/gexecute.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <mutex>

class LoadingDialog;
class QThread;
class QTimer;

class QTExecute : public GExecute {
    Q_OBJECT
public:
    explicit QTExecute(QObject *parent = nullptr);
    ~QTExecute() override;

    // Runs one script file to its end: an index pass, then an execute pass. 1 when it ran
    // (errors inside are reported, not returned), 0 at once when this object is already
    // inside a script: the request is dropped, not queued.
    int runScript(const QString &path);

    // ---- Interpreter hooks.
    // Assignments (6), the dialog statement (17) and "Debug" (18); every other statement,
    // motion blocks included, does nothing. A positive result is reported and ends the run.
    int executeStatement(int type) override;
    // Numbered variables are the parameter table itself: item and number base 0.
    int setVariable(const MacroReference &target, const QVariant &value) override;
    int getVariable(const MacroReference &source, QVariant &value) override;
    // Starts arguments {program, argument text or parameter number, item number} without a
    // shell and without waiting; the value is always 0.
    QVariant system(const QVariantList &arguments) override;
    // Remote hooks: the bus service's client operations, arguments {target, type, script},
    // {target, number, item, attribute, value} and {target, number, item, attribute}.
    int callRemoteParser(const QVariantList &arguments) override;
    int setRemoteParam(const QVariantList &arguments) override;
    QVariant getRemoteParam(const QVariantList &arguments) override;
    // Form request served by the main window on a later tick.
    int showDialog(const QString &path) override;
    // Host functions, through the process-wide table (hostfunctiontable.h); never an error.
    QVariant widgetFunc(const QString &functionName, const QString &widgetName, const QString &widgetFunction,
                        const QVariant &widgetParam) override;

    // Widget work on the form's child of that object name; GUI thread only.
    void setWidgetDescription(const QString &widgetName, const QString &text);
    void setWidgetStyleSheet(const QString &widgetName, const QString &styleSheet);

    // The run-time forms sit above the script level; the shell installs their re-binding of
    // one widget at start-up, before any script runs.
    using WidgetRebinder = void (*)(QWidget *form, QWidget *widget);
    static void setWidgetRebinder(WidgetRebinder rebinder);

    // Arms the poll timer (`working`) when the thread starts.
    void connectThreadStart(QThread *thread);

    std::atomic<bool> formRequest{false};  // set by showDialog, cleared by the main window
    QString formPath;                      // application folder + the dialog statement's path
    bool busy = false;                     // inside runScript
    // The run-time form of this interpreter; null when none or deleted. Not owned.
    QPointer<QWidget> form;
    QElapsedTimer elapsed;                 // invalid until `working`
    QTimer *pollTimer = nullptr;           // owned through the Qt parent
    LoadingDialog *waitDialog = nullptr;   // the last "waitBox"; not deleted here
    // Flash-read replies: the link thread appends and wakes, a flash host function waits.
    std::mutex flashMutex;
    std::condition_variable flashReady;
    QByteArray flashBuffer;

public slots:
    void netlink();
    void xgotoPosition();
    void ygotoPosition();
    void zgotoPosition();
    void agotoPosition();
    void bgotoPosition();
    void cgotoPosition();
    void extrst();
    void spindlectrl();
    void working();
    void parseTimeOut();

private:
    void setUpStatusParam();
    void resetRunPosition(const QString &path);
    void stopAtError(int code);
    void runKey(const char *scriptKey);
    QWidget *formChild(const QString &widgetName) const;
};

// The script interpreters, numbered 1 to 3 after the machine interpreter; defined with the
// other process-wide objects in the shell, in their construction order.
extern QTExecute interpreter1;  // main form and its scripts
extern QTExecute interpreter2;  // aux dialog, link scripts
extern QTExecute interpreter3;  // tool dialog, the form timer
