#pragma once

#include <QStringList>

class KavoApp;
class QCommandLineParser;

// The command-line forms that reach Kavo, also from a second launch through the single-instance
// socket: "--send-text <text>", "--ask [prompt]", "--quick-capture <text>", "--open-inbox" and
// kavo:// or kavo-app:// URLs. They travel as (kind, value) pairs.
namespace LaunchRequests {

// Adds the options to a parser.
void addOptions(QCommandLineParser& parser);

// The pairs a processed command line asks for. With "--ask", the positional arguments are the
// prompt (joined by spaces); otherwise each is a URL.
QStringList fromCommandLine(const QCommandLineParser& parser);

// The pairs that may be acted on: known kinds only, within their caps; anything else (an odd
// count, an unknown kind, an oversized value, a URL of another scheme) is dropped.
QStringList accepted(const QStringList& requests);

// The command line's arguments Kavo does not open (a file, a web address: anything but a kavo://
// or kavo-app:// link), and the line that tells the user so.
QStringList refusedArguments(const QStringList& requests);
QString refusalLine(const QString& argument);

// Acts on accepted pairs: text goes to the conversation, URLs to the URL router, and the three
// intents are posted once the application's observers exist.
void deliver(KavoApp& kavo, const QStringList& requests);

// What a second launch hands over: its requests delivered; with none to act on (a plain
// "kavo" from the desktop's launcher), the main window brought forward instead.
void handOver(KavoApp& kavo, const QStringList& requests);

} // namespace LaunchRequests
