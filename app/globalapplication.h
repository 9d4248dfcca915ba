#pragma once
// The application object. Touch presses on buttons act as mouse presses, so touch screens
// work with forms whose buttons only handle clicks.
#include <QApplication>

class GlobalApplication : public QApplication {
public:
    GlobalApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

// Whether `className` is one of the button classes whose touches become mouse presses; the
// comparison is exact, so a subclass with its own meta-object is not translated.
bool isTouchTranslatedClass(const char *className);
