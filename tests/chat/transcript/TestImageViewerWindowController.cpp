#include "app/ImageViewerContent.h"
#include "chat/transcript/ImageViewerWindowController.h"
#include "design/ImageViewerWindowContent.h"
#include "platform/UserDefaults.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

QByteArray pngBytes(const QColor& color, QSize size = {64, 48})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), Qt::white);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A loopback HTTP peer that answers every request with one canned reply and keeps the requests.
class ImageServer : public QObject
{
public:
    ImageServer(int status, QByteArray body)
        : m_status(status), m_body(std::move(body))
    {
        m_server.listen(QHostAddress::Any, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    requests << m_pending.take(socket);
                    socket->write("HTTP/1.1 " + QByteArray::number(m_status) + " X\r\nContent-Type: image/png\r\nContent-Length: "
                                  + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    QList<QByteArray> requests;

private:
    QTcpServer m_server;
    int m_status;
    QByteArray m_body;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

QList<QWidget*> viewerWindows()
{
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("KavoImageViewer") && widget->isVisible())
            found << widget;
    return found;
}

ImageViewerWindowContent* waitForBody()
{
    ImageViewerWindowController* viewer = ImageViewerWindowController::current();
    if (!viewer)
        return nullptr;
    ImageViewerWindowContent* view = viewer->hostingView();
    if (!QTest::qWaitFor([view] { return !view->image().isNull() || view->loadError().has_value(); }, 10000))
        return nullptr;
    return view;
}

void closeCurrent()
{
    if (ImageViewerWindowController* viewer = ImageViewerWindowController::current())
        if (viewer->window())
            viewer->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestImageViewerWindowController : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { closeCurrent(); }

    void contentIDs()
    {
        const QUrl url(QStringLiteral("http://127.0.0.1:8765/files/a%20b.png"));
        QCOMPARE(ImageViewerContent::fromURL(url).id(), QStringLiteral("http://127.0.0.1:8765/files/a%20b.png"));
        const QByteArray red = pngBytes(Qt::red);
        QByteArray other = red;
        other[other.size() - 5] = char(other[other.size() - 5] ^ 0x5a); // same size, other bytes
        const QString redID = ImageViewerContent::fromData(red).id();
        QVERIFY(redID.startsWith(QStringLiteral("data-")));
        QCOMPARE(redID.size(), 5 + 64);
        QCOMPARE(ImageViewerContent::fromData(red).id(), redID);
        QVERIFY(ImageViewerContent::fromData(other).id() != redID);
    }

    void showsBytesInTheWindow()
    {
        int closed = 0;
        ImageViewerWindowController::present(ImageViewerContent::fromData(pngBytes(QColor("#3366cc"))), {}, std::nullopt,
                                             [&closed] { ++closed; });
        ImageViewerWindowController* viewer = ImageViewerWindowController::current();
        QVERIFY(viewer);
        QWidget* window = viewer->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Image Preview"));
        QCOMPARE(window->size(), QSize(720, 540));
        QCOMPARE(window->minimumSize(), QSize(320, 240));
        ImageViewerWindowContent* view = viewer->hostingView();
        QVERIFY(!view->image().isNull());
        QVERIFY(view->isSaveAvailable());
        QVERIFY(!view->loadError());
        // The entry fade must have finished, however slow the machine.
        const auto centreOf = [](const QImage& image) { return image.pixelColor(image.width() * 3 / 4, image.height() * 3 / 4); };
        QTRY_COMPARE_WITH_TIMEOUT(centreOf(window->grab().toImage()).name(), QStringLiteral("#3366cc"), 5000);
        const QImage shot = window->grab().toImage();
        shot.save(shotPath("image-viewer"));
        // Toolbar: Save on the left, Close on the right; the image fills the body.
        const auto* save = view->findChild<QToolButton*>();
        const auto* close = view->findChild<QPushButton*>();
        QCOMPARE(save->text(), QStringLiteral("Save"));
        QCOMPARE(close->text(), QStringLiteral("Close"));
        QVERIFY(save->geometry().left() < close->geometry().left());
        QCOMPARE(close->shortcut(), QKeySequence(Qt::Key_Escape));
        QCOMPARE(centreOf(shot).name(), QStringLiteral("#3366cc"));

        QTest::mouseClick(const_cast<QPushButton*>(close), Qt::LeftButton);
        QCOMPARE(closed, 1);
        QVERIFY(!ImageViewerWindowController::current());
    }

    void undecodableBytesShowError()
    {
        ImageViewerWindowController::present(ImageViewerContent::fromData("not an image"), {}, std::nullopt, [] {});
        ImageViewerWindowContent* view = ImageViewerWindowController::current()->hostingView();
        QCOMPARE(view->loadError().value_or(QString()), QStringLiteral("Invalid image data"));
        QCOMPARE(view->bodyText(), QStringLiteral("Invalid image data"));
        QVERIFY(!view->isSaveAvailable());
    }

    void secondPresentClosesFirstOnce()
    {
        int firstClosed = 0;
        int secondClosed = 0;
        ImageViewerWindowController::present(ImageViewerContent::fromData(pngBytes(Qt::red)), {}, std::nullopt,
                                             [&firstClosed] { ++firstClosed; });
        ImageViewerWindowController* first = ImageViewerWindowController::current();
        QPointer<QWidget> firstWindow = first->window();
        ImageViewerWindowController::present(ImageViewerContent::fromData(pngBytes(Qt::green)), {}, std::nullopt,
                                             [&secondClosed] { ++secondClosed; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(firstClosed, 1);
        QCOMPARE(secondClosed, 0);
        QVERIFY(!firstWindow);
        QCOMPARE(viewerWindows().size(), 1);
        QVERIFY(ImageViewerWindowController::current() != nullptr);
        closeCurrent();
        QCOMPARE(firstClosed, 1);
        QCOMPARE(secondClosed, 1);
        QCOMPARE(viewerWindows().size(), 0);
    }

    void tokenGoesOnlyToBackendOrigin_data()
    {
        QTest::addColumn<QString>("base");    // "{P}" is the server's port, "{Q}" another port
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("sendsToken");
        QTest::newRow("backend origin") << "http://127.0.0.1:{P}" << "http://127.0.0.1:{P}/files/x.png" << "tok" << true;
        QTest::newRow("LOCALHOST on the backend port") << "http://127.0.0.1:{P}" << "http://LOCALHOST:{P}/x.png" << "tok" << true;
        QTest::newRow("another local port") << "http://127.0.0.1:{Q}" << "http://127.0.0.1:{P}/x.png" << "tok" << false;
        QTest::newRow("127.0.0.2") << "http://127.0.0.1:{P}" << "http://127.0.0.2:{P}/x.png" << "tok" << false;
        QTest::newRow("IPv6 loopback") << "http://127.0.0.1:{P}" << "http://[::1]:{P}/x.png" << "tok" << false;
        QTest::newRow("empty token") << "http://127.0.0.1:{P}" << "http://127.0.0.1:{P}/x.png" << "" << false;
        QTest::newRow("no backend") << "" << "http://127.0.0.1:{P}/x.png" << "tok" << false;
    }

    void tokenGoesOnlyToBackendOrigin()
    {
        QFETCH(QString, base);
        QFETCH(QString, url);
        QFETCH(QString, token);
        QFETCH(bool, sendsToken);
        ImageServer server(200, pngBytes(Qt::blue));
        ImageServer other(200, pngBytes(Qt::blue));
        const auto fill = [&](QString text) {
            return text.replace("{P}", QString::number(server.port())).replace("{Q}", QString::number(other.port()));
        };
        const std::optional<QUrl> baseURL = base.isEmpty() ? std::nullopt : std::optional(QUrl(fill(base)));
        ImageViewerWindowController::present(ImageViewerContent::fromURL(QUrl(fill(url))), token, baseURL, [] {});
        ImageViewerWindowContent* view = waitForBody();
        QVERIFY(view);
        const bool reached = !server.requests.isEmpty();
        if (sendsToken) {
            QVERIFY(reached);
            QVERIFY(!view->image().isNull());
        }
        for (const QByteArray& request : server.requests)
            QCOMPARE(request.toLower().contains("x-auth-token: tok"), sendsToken);
        QVERIFY(other.requests.isEmpty());
    }

    void errorStatusBodyIsNeverShown_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("500 with a PNG body") << 500 << pngBytes(Qt::red) << "Could not load image";
        QTest::newRow("404 text") << 404 << QByteArray("not found") << "Could not load image";
        QTest::newRow("200 text") << 200 << QByteArray("{\"error\":\"nope\"}") << "Invalid image data";
    }

    void errorStatusBodyIsNeverShown()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        ImageServer server(status, body);
        ImageViewerWindowController::present(
            ImageViewerContent::fromURL(QUrl(QStringLiteral("http://127.0.0.1:%1/img.png").arg(server.port()))), {}, std::nullopt, [] {});
        ImageViewerWindowContent* view = waitForBody();
        QVERIFY(view);
        QVERIFY(view->image().isNull());
        QCOMPARE(view->loadError().value_or(QString()), error);
        QVERIFY(!view->isSaveAvailable());
    }

    void transportErrorShowsSystemText()
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 port = closed.serverPort();
        closed.close(); // nothing listens there now
        ImageViewerWindowController::present(
            ImageViewerContent::fromURL(QUrl(QStringLiteral("http://127.0.0.1:%1/x.png").arg(port))), {}, std::nullopt, [] {});
        ImageViewerWindowContent* view = waitForBody();
        QVERIFY(view);
        QVERIFY(view->loadError().has_value());
        QVERIFY(view->loadError()->contains(QStringLiteral("refused"), Qt::CaseInsensitive));
    }

    void loadsFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("pic.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(Qt::darkGreen));
        file.close();
        ImageViewerWindowController::present(ImageViewerContent::fromURL(QUrl::fromLocalFile(path)), {}, std::nullopt, [] {});
        ImageViewerWindowContent* view = waitForBody();
        QVERIFY(view && !view->image().isNull());
        closeCurrent();

        ImageViewerWindowController::present(ImageViewerContent::fromURL(QUrl::fromLocalFile(dir.filePath("missing.png"))), {},
                                             std::nullopt, [] {});
        view = waitForBody();
        QVERIFY(view);
        QCOMPARE(view->loadError().value_or(QString()), QStringLiteral("Could not load image"));
    }

    void entryAnimationFollowsMotion_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<bool>("spring");
        QTest::addColumn<int>("duration");
        QTest::newRow("vivid") << false << "vivid" << true << 220;
        QTest::newRow("standard") << false << "standard" << true << 220;
        QTest::newRow("unknown word") << false << "bouncy" << true << 220;
        QTest::newRow("calm") << false << "calm" << false << 80;
        QTest::newRow("reduce motion") << true << "vivid" << false << 80;
    }

    void entryAnimationFollowsMotion()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(QString, preference);
        QFETCH(bool, spring);
        QFETCH(int, duration);
        UserDefaults::standard().setValue(QStringLiteral("kavo_motion_preference"), preference);
        ImageViewerWindowController::setReduceMotionProvider([reduceMotion] { return reduceMotion; });
        ImageViewerWindowController::present(ImageViewerContent::fromData(pngBytes(Qt::red)), {}, std::nullopt, [] {});
        const auto animation = ImageViewerWindowController::current()->hostingView()->lastAnimation();
        ImageViewerWindowController::setReduceMotionProvider({});
        UserDefaults::standard().remove(QStringLiteral("kavo_motion_preference"));
        QVERIFY(animation);
        QCOMPARE(animation->spring, spring);
        QCOMPARE(animation->durationMs, duration);
    }

    void frameIsSavedUnderAutosaveName()
    {
        ImageViewerWindowController::present(ImageViewerContent::fromData(pngBytes(Qt::red)), {}, std::nullopt, [] {});
        QWidget* window = ImageViewerWindowController::current()->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->resize(500, 400);
        closeCurrent();
        QVERIFY(UserDefaults::standard().contains(QStringLiteral("KavoImageViewer")));
        ImageViewerWindowController::present(ImageViewerContent::fromData(pngBytes(Qt::red)), {}, std::nullopt, [] {});
        QCOMPARE(ImageViewerWindowController::current()->window()->size(), QSize(500, 400));
    }

    void savesPNGThroughWindowModalDialog()
    {
        ImageViewerWindowController::present(ImageViewerContent::fromData(pngBytes(QColor("#884422"), {30, 20})), {}, std::nullopt, [] {});
        ImageViewerWindowContent* view = ImageViewerWindowController::current()->hostingView();
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        view->saveAsPNG(); // returns at once: the dialog is not run in a nested loop
        QFileDialog* dialog = view->saveDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(dialog->selectedFiles().value(0).endsWith(QStringLiteral("/image.png")));
        QTemporaryDir dir;
        const QString target = dir.filePath("copy.png");
        dialog->selectFile(target);
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        QImage saved(target);
        QCOMPARE(saved.size(), QSize(30, 20));
        QCOMPARE(saved.pixelColor(25, 15).name(), QStringLiteral("#884422"));
        QVERIFY(ImageViewerWindowController::current()->window()->isVisible());

        QVERIFY(!ImageViewerWindowContent::writePNG(QImage(), target));
        QVERIFY(!ImageViewerWindowContent::writePNG(saved, dir.filePath("no/such/folder/x.png")));
    }
};

KAVO_TEST(TestImageViewerWindowController)
#include "TestImageViewerWindowController.moc"
