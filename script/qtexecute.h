#pragma once
// The script interpreter of the operator interface: no machine motion, host functions.
#include "interp/language/gexecute.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>

class QTExecute : public GExecute {
    Q_OBJECT
public:
    explicit QTExecute(QObject *parent = nullptr);
    ~QTExecute() override;

    // Form request served by the main window on a later tick.
    int showDialog(const QString &path);
    std::atomic<bool> formRequest{false};
    QString formPath;
    // The run-time form of this interpreter (a QtCustomForm); null when none or deleted.
    QPointer<QWidget> form;

    // Widget work on the form's child of that object name; GUI thread only.
    void setWidgetDescription(const QString &widgetName, const QString &text);
    void setWidgetStyleSheet(const QString &widgetName, const QString &styleSheet);

private:
    QWidget *formChild(const QString &widgetName) const;
};
