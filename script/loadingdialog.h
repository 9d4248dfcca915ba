#pragma once
// The wait box a script opens ("waitBox") while it waits for a long operation: an animation,
// a tip and a cancel button on a white rounded area, frameless and above all windows.
#include <QDialog>

class QFrame;
class QLabel;
class QMovie;
class QPushButton;

class LoadingDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoadingDialog(QWidget *parent = nullptr);
    ~LoadingDialog() override;

    void setTipsText(const QString &text);
    void setCanCancel(bool canCancel);
    // Centres the box on `widget`; nothing when it is null.
    void moveToCenter(QWidget *widget);

signals:
    void cancelWaiting();

public slots:
    // Emits cancelWaiting() and closes the dialog with result -1; the dialog is hidden, not
    // deleted, so a second call does no harm.
    void cancelBtnClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFrame *background = nullptr;
    QLabel *movieLabel = nullptr;
    QMovie *movie = nullptr;
    QLabel *tipLabel = nullptr;
    QPushButton *cancelButton = nullptr;
};
