// Entry point of the three programs; they differ only by the 3D view's build switch.
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("TERVANE"));
    QApplication::setApplicationName(QStringLiteral("VORNV"));
    QLabel window(QStringLiteral(VORNV_PROGRAM_NAME));
    window.show();
    return application.exec();
}
