/*
 * Turns short widget lists into Qt Designer XML, reads and writes the parameter table for a test,
 * and builds forms from that XML. SetUp brings shared state (table, folders, run mode, track view,
 * interpreters) to a known start; makeForm then writes the screen, constructs the form and stops
 * its timer. Parameters that a form should show from the start have to be set before makeForm.
 * TearDown destroys the forms first, while the temporary folder is still the current one, and then
 * undoes the rest.
 */
#pragma once
// Shared set-up of the form tests: a temporary application folder and settings folder, screens
// written by the test as ".ui" files, shown on the offscreen platform.
#include "param/paramgroups.h"
#include "param/runmode.h"
#include "param/systemparam.h"
#include "machine/vorn1system.h"
#include "script/qtexecute.h"
#include "forms/qtcustomform.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"
#include "support/testsupport.h"
#include "view3d/trackopenglwidget.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace formtest {

// One widget of a test screen: its class, object name, description and further XML.
struct UiWidget {
    QString className;
    QString name;
    QString description;
    // Inserted verbatim inside the widget element, so it must be well-formed XML; it can hold
    // properties or a whole nested widget.
    QString extraXml;
};

inline QString widgetXml(const UiWidget &w)
{
    // The two-argument arg fills both places in one pass, so a percent sign in the class name
    // cannot catch the object name.
    QString xml = QStringLiteral("<widget class=\"%1\" name=\"%2\">").arg(w.className, w.name);
    if (!w.description.isEmpty())
        xml += QStringLiteral("<property name=\"accessibleDescription\"><string>%1</string></property>")
                   .arg(w.description.toHtmlEscaped());
    return xml + w.extraXml + QStringLiteral("</widget>");
}

// A screen whose widgets stand one below the other in a vertical layout.
inline QByteArray screenXml(const QList<UiWidget> &widgets, int width = 400, int height = 600)
{
    QString items;
    for (const UiWidget &w : widgets)
        items += QStringLiteral("<item>") + widgetXml(w) + QStringLiteral("</item>");
    // The items go in last because each arg call scans the whole string again: a "%2" in a
    // widget's description would otherwise be replaced by the height.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ui version=\"4.0\"><class>Screen</class>"
               "<widget class=\"QWidget\" name=\"screen\"><property name=\"geometry\"><rect><x>0</x><y>0</y>"
               "<width>%1</width><height>%2</height></rect></property>"
               "<layout class=\"QVBoxLayout\" name=\"screenLayout\">%3</layout></widget></ui>")
        .arg(width)
        .arg(height)
        .arg(items)
        .toUtf8();
}

inline void defineGroup(int number, int count, const QVariant &fill = QVariant(0))
{
    // Held over both the resize and the fill, so that no other holder of the mutex sees a
    // half-filled group. A std::mutex is not recursive: don't call this with the lock already
    // held.
    std::lock_guard<std::mutex> lock(paramMutex);
    resizeParamGroup(number, count);
    for (QVariant &item : systemParam[number].item)
        item = fill;
}

inline void setValue(int number, const QVariant &value) { ParamHandle(number).store(value); }

// Field is deduced from the member and from the value, and both must agree: a double member needs
// -5.0, as -5 does not compile.
template <typename Field>
void setField(int number, Field SystemParamStruct::*field, const Field &value)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[number].*field = value;
}

// Returns a copy made under the lock, so the result stays valid after the lock is released.
template <typename Field>
Field field(int number, Field SystemParamStruct::*member)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[number].*member;
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        // Applies to QSettings objects created from here on. QSettings may keep a path it worked
        // out earlier in the process, so the environment variable alone might not move it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        runMode = 0;
        dropTrackView();
        // The interpreters outlive a test, and a form pointer left in one would point to a
        // destroyed form.
        for (QTExecute *interpreter : {&interpreter1, &interpreter2, &interpreter3}) {
            interpreter->form = nullptr;
            interpreter->busy = false;
        }
    }
    void TearDown() override
    {
        forms.clear();
        // Objects given to deleteLater wait for an event loop, which a test may not run again;
        // this destroys them before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dropTrackView();
        QDir::setCurrent(previousFolder);
        qunsetenv("VORNV_APP_DIR");
    }
    static void dropTrackView()
    {
        // Taken before the shared pointer is cleared, so that the view can still be deleted
        // afterwards; deleting null does nothing.
        trackOpenGLwidget *view = machineSystem.trackView.data();
        machineSystem.setTrackView(nullptr);
        delete view;
    }

    QString writeScreen(const QList<UiWidget> &widgets, const QString &name = QStringLiteral("/screen.ui"))
    {
        return folder.writeFile(name, screenXml(widgets));
    }
    // A form whose ticks the test drives; shown and exposed unless `show` is false. No widget
    // keeps the keyboard focus, since the refresh leaves focused widgets to the operator.
    QtCustomForm *makeForm(int mode, const QList<UiWidget> &widgets, bool show = true)
    {
        // The vector owns the form; the pointer handed out is valid until forms.clear() or
        // TearDown.
        forms.push_back(std::make_unique<QtCustomForm>(mode, writeScreen(widgets), WId(0), nullptr));
        QtCustomForm *form = forms.back().get();
        form->formTimer->stop();
        if (show) {
            form->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
            QApplication::setActiveWindow(form);
            if (QWidget *focused = QApplication::focusWidget())
                focused->clearFocus();
        }
        return form;
    }
    template <typename T>
    static T *child(QtCustomForm *form, const char *name)
    {
        T *widget = form->findChild<T *>(QLatin1String(name));
        // Records a failure but still returns null, because ASSERT cannot be used in a function
        // that returns a value.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static WidgetAttributeStruct recordOf(const QWidget *widget)
    {
        return widget->property("WidgetAttributeStruct").value<WidgetAttributeStruct>();
    }

    vornvtest::TempAppFolder folder;
    QTemporaryDir config;
    QString previousFolder;
    std::vector<std::unique_ptr<QtCustomForm>> forms;
};

} // namespace formtest
