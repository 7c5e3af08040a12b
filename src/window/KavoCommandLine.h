#pragma once

#include <QStringList>

class QCommandLineParser;

// Kavo's command line: its options, and the answers it gives without a display.
namespace KavoCommandLine {

// Help, version, the launch requests' options and the URL.
void addOptions(QCommandLineParser& parser);

// `arguments` without those Qt's application objects take for themselves (platform, style,
// window, session and debugging options), as a QApplication leaves them to its parser.
QStringList withoutQtOptions(const QStringList& arguments);

// The help and version forms and every option error, answered on the terminal before any display
// is opened (a build machine, a terminal over SSH, the manual page's generator); the process then
// ends. Returns when the command line starts Kavo.
void answerWithoutDisplay(int argc, char* argv[]);

} // namespace KavoCommandLine
