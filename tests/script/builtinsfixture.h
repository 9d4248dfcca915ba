#pragma once
// Shared fixture of the built-in tests: a fresh parameter table, a temporary application
// folder and working folder, the script level's bodies registered in the process-wide table,
// and MDI requests recorded instead of started.
#include "param/systemparam.h"
#include "script/builtins.h"
#include "script/hostfunctiontable.h"
#include "script/qtexecute.h"
#include "support/paramtable.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QVariant &value, std::ostream *out)
{
    *out << "QVariant(" << value.typeName() << ", \"" << value.toString().toStdString() << "\")";
}

namespace builtinstest {

inline QStringList &mdiRequests()
{
    static QStringList requests;
    return requests;
}

inline int recordMdiRequest(const QString &path)
{
    mdiRequests() << path;
    return 1;
}

// Runs `answer` on the next modal widget once it is shown, from a timer inside the dialog's
// own event loop.
inline void answerNextModal(std::function<void(QWidget *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

class BuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saveStatusParams();
        vornvtest::resetParamTable();
        restoreStatusParams();
        qputenv("VORNV_APP_DIR", QFile::encodeName(appFolder.path()));
        savedWorkingFolder = QDir::currentPath();
        QDir::setCurrent(workingFolder.path());
        registerScriptBuiltins(hostFunctionTable());
        mdiRequests().clear();
        setNcParserRunner(&recordMdiRequest);
    }
    void TearDown() override
    {
        setNcParserRunner(nullptr);
        QDir::setCurrent(savedWorkingFolder);
        qunsetenv("VORNV_APP_DIR");
        vornvtest::resetParamTable();
        restoreStatusParams();
    }

    // The interpreters' status parameters, set up once when they were built.
    void saveStatusParams()
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        for (int k = 0; k < 3; ++k)
            statusParams[k] = systemParam[kScriptStatusFirstParam + k];
    }
    void restoreStatusParams()
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        for (int k = 0; k < 3; ++k)
            systemParam[kScriptStatusFirstParam + k] = statusParams[k];
    }

    static QVariant call(const QString &func, const QString &widgetName = QString(),
                         const QString &widgetFunc = QString(), const QVariant &widgetParam = QVariant(),
                         QTExecute &interpreter = interpreter1)
    {
        return hostFunctionTable().call(interpreter, func, widgetName, widgetFunc, widgetParam);
    }
    static QVariant sysFunc(const QString &sub, const QString &widgetName = QString(),
                            const QVariant &widgetParam = QVariant(), QTExecute &interpreter = interpreter1)
    {
        return call(QStringLiteral("SysFunc"), widgetName, sub, widgetParam, interpreter);
    }
    QString appFile(const QString &key) const { return appFolder.filePath(key); }
    QString workFile(const QString &name) const { return workingFolder.filePath(name); }

    vornvtest::TempAppFolder appFolder;
    vornvtest::TempAppFolder workingFolder;
    QString savedWorkingFolder;
    SystemParamStruct statusParams[3];
};

} // namespace builtinstest
