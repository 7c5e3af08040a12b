// The reference kavo_bench_startup measures Kavo against: a plain Qt widgets program that reads
// its command line as Kavo does (so "--version" prints and ends) and shows one window.
#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
    QLabel window(QStringLiteral("A plain Qt window"));
    window.resize(1100, 750);
    window.show();
    return app.exec();
}
