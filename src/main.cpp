#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavo"));
    QApplication::setOrganizationName(QStringLiteral("Kavo"));
    QApplication::setApplicationVersion(QStringLiteral(KAVO_VERSION));

    QMainWindow window;
    window.resize(1100, 750);
    window.setWindowTitle(QStringLiteral("Kavo"));
    window.show();
    return app.exec();
}
