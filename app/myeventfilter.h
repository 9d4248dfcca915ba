#pragma once
// The application's key filter: every key press and release of the program, in any window or
// dialog, goes to the main form's key handlers before it reaches a widget.
#include <QObject>
#include <QPointer>

class Widget;

class MyEventFilter : public QObject {
public:
    explicit MyEventFilter(Widget *mainWindow);
    ~MyEventFilter() override;

    // True when the main form consumed the key.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<Widget> mainWindow;
};
