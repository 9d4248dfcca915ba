#pragma once
// The wait dialog a script opens ("waitBox") while it waits for the machine.
#include <QDialog>

class LoadingDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoadingDialog(QWidget *parent = nullptr);

signals:
    void cancelWaiting();

public slots:
    // Emits cancelWaiting() and closes the dialog with result -1.
    void cancelBtnClicked();
};
