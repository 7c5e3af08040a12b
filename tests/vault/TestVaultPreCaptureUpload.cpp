#include "app/AwaitTask.h"
#include "app/BackendRequest.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/transcript/VaultPreCaptureUpload.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A loopback server that keeps each raw request and answers every one with one accepted upload.
class RecordingUploadServer : public QObject
{
public:
    RecordingUploadServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto* buffer = new QByteArray;
                connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                    delete buffer;
                    socket->deleteLater();
                });
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                    if (headerEnd < 0)
                        return;
                    const QRegularExpressionMatch length =
                        QRegularExpression(QStringLiteral("(?i)content-length: *(\\d+)")).match(QString::fromLatin1(buffer->left(headerEnd)));
                    if (!length.hasMatch() || buffer->size() < headerEnd + 4 + length.captured(1).toLongLong())
                        return;
                    requests.append(*buffer);
                    buffer->clear();
                    const QByteArray body = "{\"ok\": true, \"attachment\": {\"id\": \"att-" + QByteArray::number(requests.size()) + "\"}}";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }

    QList<QByteArray> requests;

private:
    QTcpServer m_server;
};

} // namespace

class TestVaultPreCaptureUpload : public QObject
{
    Q_OBJECT
private slots:
    void bodyIsTheSharedMultipartLayoutByteForByte()
    {
        RecordingUploadServer server;
        StaticBackendEndpoint endpoint(server.baseUrl(), QStringLiteral("token-1"));
        QTemporaryDir dir;
        const QUrl notes = writeTestFile(dir.filePath(QStringLiteral("a\"b.txt")), "hello");
        const QUrl empty = writeTestFile(dir.filePath(QStringLiteral("empty.txt")), "");
        const QUrl second = writeTestFile(dir.filePath(QStringLiteral("plan.md")), "# Plan");
        const std::optional<QStringList> ids = awaitTask<QStringList>([&](CancelToken token) -> QCoro::Task<QStringList> {
            const BackendConnection connection{&endpoint, server.baseUrl()};
            const QList<QUrl> files{notes, empty, second};
            QCoro::Task<QStringList> uploading = VaultPreCaptureUpload::uploadFiles(token, files, connection);
            QStringList result = co_await token.task(std::move(uploading));
            co_return result;
        });
        // The empty file is skipped; the others keep their order.
        QVERIFY(ids);
        QCOMPARE(*ids, QStringList({"att-1", "att-2"}));
        QCOMPARE(server.requests.size(), 2);

        const QByteArray request = server.requests.first();
        const qsizetype headerEnd = request.indexOf("\r\n\r\n");
        const QByteArray head = request.left(headerEnd);
        QVERIFY(head.startsWith("POST /vault/attachments HTTP/1.1\r\n"));
        QVERIFY(head.contains("X-Auth-Token: token-1"));
        const QRegularExpressionMatch boundary = QRegularExpression(QStringLiteral(
            "multipart/form-data; boundary=\"?(KavoBoundary[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})\"?"))
                                                     .match(QString::fromLatin1(head));
        QVERIFY2(boundary.hasMatch(), head.constData());
        const QByteArray b = boundary.captured(1).toLatin1();
        const QByteArray expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"note_id\"\r\n\r\n\r\n"
            "--" + b + "\r\nContent-Disposition: form-data; name=\"project_id\"\r\n\r\n\r\n"
            "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a%22b.txt\"\r\n"
            "Content-Type: text/plain\r\n\r\nhello\r\n"
            "--" + b + "--\r\n";
        QCOMPARE(request.mid(headerEnd + 4), expected);
        // Every request gets a boundary of its own.
        QVERIFY(!server.requests.last().contains(b));
    }

    void storedUploadsRollBackAndMissingOnesCountAsGone()
    {
        StandinBackend standin;
        QVERIFY2(standin.start(), qPrintable(standin.standardError()));
        StaticBackendEndpoint endpoint(standin.baseUrl(), standin.token());
        QTemporaryDir dir;
        const QUrl file = writeTestFile(dir.filePath(QStringLiteral("n.txt")), "note");
        const std::optional<bool> rolledBack = awaitTask<bool>([&](CancelToken token) -> QCoro::Task<bool> {
            const std::optional<BackendConnection> connection = connectionNow(&endpoint);
            const QList<QUrl> files{file};
            QCoro::Task<QStringList> uploading = VaultPreCaptureUpload::uploadFiles(token, files, *connection);
            QStringList ids = co_await token.task(std::move(uploading));
            if (ids.size() != 1)
                co_return false;
            ids << QString() << QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
            QCoro::Task<bool> deleting = VaultPreCaptureUpload::rollbackDelete(token, ids, *connection);
            const bool first = co_await token.task(std::move(deleting));
            // The second round finds nothing: every reply is a 404, which counts as deleted.
            QCoro::Task<bool> again = VaultPreCaptureUpload::rollbackDelete(token, ids, *connection);
            const bool second = co_await token.task(std::move(again));
            co_return first && second;
        });
        QCOMPARE(rolledBack, std::optional<bool>(true));
    }

    void unreadableFilesAreSkippedAndTheirNamesStayOutOfTheLog()
    {
        StaticBackendEndpoint endpoint(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("t"));
        QTemporaryDir dir;
        const QUrl missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("tax return 2026.pdf")));
        QTest::ignoreMessage(QtCriticalMsg, "Skipped attachment (unreadable): <private>");
        const std::optional<QStringList> ids = awaitTask<QStringList>([&](CancelToken token) -> QCoro::Task<QStringList> {
            const std::optional<BackendConnection> connection = connectionNow(&endpoint);
            const QList<QUrl> files{missing};
            QCoro::Task<QStringList> uploading = VaultPreCaptureUpload::uploadFiles(token, files, *connection);
            co_return co_await token.task(std::move(uploading));
        });
        QCOMPARE(ids, std::optional<QStringList>(QStringList()));
    }
};

KAVO_TEST(TestVaultPreCaptureUpload)
#include "TestVaultPreCaptureUpload.moc"
