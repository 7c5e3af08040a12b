// The reference for Kavo's main window in kavo_bench_startup: a plain Qt widgets program that,
// as Kavo does, shows its window only once its Python backend answers. It starts the
// interpreter Kavo starts (~/.kavo/venv/bin/python3) on a standard-library HTTP server on
// loopback, reads the line naming its port, asks it once and shows one window with the answer.
// The server ends when this program's end closes its standard input.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QUrl>

#include <cstdio>

namespace {

constexpr char kServer[] = R"(import http.server, json, os, sys, threading
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        body = json.dumps({"ok": True}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
print("READY:%d" % server.server_address[1], flush=True)
server.serve_forever()
)";

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel window;
    window.resize(1100, 750);
    QNetworkAccessManager network;
    QProcess backend;
    QByteArray output;
    QObject::connect(&backend, &QProcess::readyReadStandardOutput, &app, [&] {
        output += backend.readAllStandardOutput();
        const qsizetype end = output.indexOf('\n');
        if (!output.startsWith("READY:") || end < 0)
            return;
        const int port = output.mid(6, end - 6).trimmed().toInt();
        output.clear();
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))));
        QObject::connect(reply, &QNetworkReply::finished, &window, [&window, reply] {
            window.setText(QString::fromUtf8(reply->readAll()));
            reply->deleteLater();
            window.show();
        });
    });
    QObject::connect(&backend, &QProcess::errorOccurred, &app, [&backend] {
        std::fprintf(stderr, "the reference's backend did not start: %s\n", qPrintable(backend.errorString()));
        QCoreApplication::exit(1);
    });
    backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    backend.start(QDir::homePath() + QStringLiteral("/.kavo/venv/bin/python3"),
                  {QStringLiteral("-u"), QStringLiteral("-c"), QString::fromLatin1(kServer)});
    const int code = app.exec();
    backend.closeWriteChannel();
    backend.waitForFinished(5000);
    return code;
}
