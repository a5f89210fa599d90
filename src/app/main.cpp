#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvale"));
    // The start-up sequence comes with the splash and login windows; until then the
    // application starts and ends cleanly.
    QTimer::singleShot(0, &app, &QApplication::quit);
    return QApplication::exec();
}
