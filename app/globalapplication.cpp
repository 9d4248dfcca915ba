/*
 * Replaces the start and end of a touch on certain button classes with a left mouse press and
 * release, sent at once to the same receiver. Other events, touch moves among them, take the
 * normal QApplication route.
 */
#include "app/globalapplication.h"

#include <QMouseEvent>
#include <cstring>

GlobalApplication::GlobalApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool isTouchTranslatedClass(const char *className)
{
    static const char *const buttonClasses[] = {"QPushButton", "QToolButton", "QCommandLinkButton",
                                                "QRadioButton"};
    for (const char *name : buttonClasses) {
        if (std::strcmp(className, name) == 0)
            return true;
    }
    return false;
}

bool GlobalApplication::notify(QObject *receiver, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::TouchBegin || type == QEvent::TouchEnd) && receiver
        && isTouchTranslatedClass(receiver->metaObject()->className())) {
        const QEvent::Type mouseType =
            type == QEvent::TouchBegin ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease;
        QMouseEvent press(mouseType, QPointF(0, 0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // This send passes through notify again, but with a mouse type, so it takes the normal
        // route and does not recurse.
        QCoreApplication::sendEvent(receiver, &press);
        event->accept();
        return true;
    }
    return QApplication::notify(receiver, event);
}
