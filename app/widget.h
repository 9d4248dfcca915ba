#pragma once
// The program's one top-level window. The operator interface is a run-time form that a
// script asks for and the window loads into itself, plus up to three dialogs (aux, tool,
// sys); its 100 ms tick drives the machine interpreter's status refresh and serves those
// requests, one per tick.
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QFrame;
class QSettings;
class QTimer;
class QVBoxLayout;

// The designer-made content of the window.
class Ui_Widget {
public:
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *frame = nullptr;

    void setupUi(QWidget *widget);
    void retranslateUi(QWidget *widget);
};

// How the window builds and reads run-time forms: a form for an interpreter's form mode
// from a ".ui" file, the root widget loaded from that file, and whether the form embeds
// child instances. Replaceable so that the window's logic can be exercised on its own.
struct RuntimeFormAccess {
    std::function<QWidget *(int mode, const QString &uiFile, WId hostWindow, QWidget *parent)> create;
    std::function<QWidget *(QWidget *form)> rootWidget;
    std::function<bool(QWidget *form)> hasEmbeddedChildren;
};
void setRuntimeFormAccess(RuntimeFormAccess access);
const RuntimeFormAccess &runtimeFormAccess();

class Widget : public QWidget {
    Q_OBJECT
public:
    explicit Widget(QWidget *parent = nullptr);
    ~Widget() override;

    QWidget *mainFormWidget() const { return mainForm; }
    QDialog *auxDialogWidget() const { return auxDialog; }
    QDialog *toolDialogWidget() const { return toolDialog; }
    QDialog *sysDialogWidget() const { return sysDialog; }

public slots:
    void timerTimeOut();
    void auxDialogClose(int result);
    void sysDialogClose(int result);
    void toolDialogClose(int result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class DialogKind { Aux, Tool, Sys };
    struct DialogSlot {
        QPointer<QDialog> &dialog;
        QPointer<QWidget> &form;
        int formMode;
        int geometryItem;  // of #9992
    };

    void writeIdFile();
    void applyWindowMode();
    void writeTickState(int tick);
    void serveOneFormRequest();
    bool mainFormVisible() const;
    void loadMainForm();
    void sizeForMainForm(QWidget *root, bool reload);
    void openDialog(DialogKind kind);
    DialogSlot dialogSlot(DialogKind kind);
    bool buildDialog(DialogKind kind, const QString &path);
    void releaseDialog(DialogSlot slot, bool storeGeometry);
    void clearInterpreterForm(DialogKind kind);
    void declineSysRequest(int result);
    void closeStandalone(QCloseEvent *event);
    void closeContainer(QCloseEvent *event);
    void closeChild(QCloseEvent *event);

    std::unique_ptr<Ui_Widget> ui;
    std::unique_ptr<QSettings> idSettings;  // "ID.ini", synchronised by the event loop
    QTimer *tickTimer = nullptr;
    QElapsedTimer elapsedTimer;
    int tickCount = 0;
    QPointer<QWidget> mainForm;
    QPointer<QDialog> auxDialog;
    QPointer<QWidget> auxForm;
    QPointer<QDialog> toolDialog;
    QPointer<QWidget> toolForm;
    QPointer<QDialog> sysDialog;
    QPointer<QWidget> sysForm;
    bool fullScreen = false;
};
