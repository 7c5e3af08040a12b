#include "app/BackendState.h"
#include "app/SaveLocationPanel.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "results/DisplayWindowContent.h"
#include "results/DisplayWindowController.h"
#include "results/ResultsRenderView.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "text/MessageLinkOpener.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

DisplayWindowItem displayTestItem(const QString& type, const std::optional<QUrl>& url, const QString& token = QString())
{
    DisplayWindowItem item;
    item.id = QUuid::createUuid();
    item.contentType = type;
    item.url = url;
    item.title = QStringLiteral("Sunset over the bay");
    item.authToken = token;
    return item;
}

QByteArray displayTestPNG(const QColor& colour)
{
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString displayTestWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

} // namespace

// The display window: one at a time, the committed artifact shown from its file without a
// token, its header actions by item, Close and Escape, Save as PNG, and how it looks.
class TestDisplayWindow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        SaveLocationPanel::setChooserForTesting({});
        MessageLinkOpener::setOpenHandlerForTesting({});
    }

    void committedCopyIsTheLocalFileWithoutToken()
    {
        DisplayWindowItem item = displayTestItem(QStringLiteral("markdown"), QUrl(QStringLiteral("http://127.0.0.1:9/x")),
                                                 QStringLiteral("tok"));
        QCOMPARE(item.forDisplayWindow(), item); // not committed: unchanged
        item.committedArtifactURL = QUrl::fromLocalFile(QStringLiteral("/r/p/r001.md"));
        item.inlineHTML = QStringLiteral("# inline");
        item.revisionNumber = 3;
        item.webPageURL = QUrl(QStringLiteral("https://youtube.com/watch?v=1"));
        const DisplayWindowItem copy = item.forDisplayWindow();
        QVERIFY(copy.id != item.id);
        QCOMPARE(copy.url, item.committedArtifactURL);
        QVERIFY(!copy.inlineHTML);
        QCOMPARE(copy.authToken, QString());
        QCOMPARE(copy.projectID, std::optional<QString>(QString()));
        QCOMPARE(copy.revisionNumber, std::optional<int>(3));
        QCOMPARE(copy.revisionCount, std::optional<int>(3));
        QCOMPARE(copy.projectTitle, std::optional<QString>(item.title));
        QVERIFY(!copy.webPageURL);
    }

    void oneWindowAtATimeAndEscapeCloses()
    {
        DisplayWindowController first;
        DisplayWindowController second;
        int closed = 0;
        first.show(displayTestItem(QStringLiteral("image"), std::nullopt), [&closed] { ++closed; });
        QVERIFY(first.window());
        QCOMPARE(first.window()->windowTitle(), QStringLiteral("Sunset over the bay"));
        QCOMPARE(first.window()->size(), QSize(880, 660));
        QCOMPARE(DisplayWindowController::currentWindow(), first.window());
        // Another controller's item closes the first window.
        second.show(displayTestItem(QStringLiteral("image"), std::nullopt));
        QCOMPARE(closed, 1);
        QVERIFY(!first.window());
        QVERIFY(!first.shownItem());
        QCOMPARE(DisplayWindowController::currentWindow(), second.window());
        QVERIFY(QTest::qWaitForWindowExposed(second.window()));
        second.window()->activateWindow();
        QTest::keyClick(second.content(), Qt::Key_Escape);
        QTRY_VERIFY(!second.window());
        QVERIFY(!DisplayWindowController::currentWindow());

        // The frame is remembered for the next window.
        DisplayWindowController third;
        third.show(displayTestItem(QStringLiteral("image"), std::nullopt));
        third.window()->setGeometry(QRect(40, 50, 500, 400));
        third.content()->closeButton()->click();
        QTRY_VERIFY(!third.window());
        third.show(displayTestItem(QStringLiteral("image"), std::nullopt));
        QCOMPARE(third.window()->size(), QSize(500, 400));
        third.close();
    }

    void headerActionsFollowTheItem()
    {
        const QString documents = QDir::homePath() + QStringLiteral("/Documents/Kavo/");
        displayTestWrite(documents + QStringLiteral("chart.png"), displayTestPNG(Qt::blue));
        DisplayWindowContent picture(displayTestItem(QStringLiteral("image"),
            QUrl(QStringLiteral("http://127.0.0.1:9/files/chart.png"))), nullptr, {});
        QVERIFY(picture.saveButton());
        QVERIFY(picture.openFileButton());
        QVERIFY(picture.openFileButton()->text().startsWith(QStringLiteral("Open in ")));
        QVERIFY(!picture.openOnPlatformButton());

        DisplayWindowContent missing(displayTestItem(QStringLiteral("pdf"),
            QUrl(QStringLiteral("http://127.0.0.1:9/files/absent.pdf"))), nullptr, {});
        QVERIFY(!missing.saveButton());
        QVERIFY(!missing.openFileButton());

        DisplayWindowItem embed = displayTestItem(QStringLiteral("web_embed"),
            QUrl(QStringLiteral("https://player.kick.com/somebody")));
        DisplayWindowContent noPage(embed, nullptr, {});
        QVERIFY(!noPage.openOnPlatformButton());
        embed.webPageURL = QUrl(QStringLiteral("https://kick.com/somebody"));
        embed.platform = QStringLiteral("kick");
        DisplayWindowContent kick(embed, nullptr, {});
        QCOMPARE(kick.openOnPlatformButton()->text(), QStringLiteral("Open on Kick"));
        embed.platform = QStringLiteral("myspace");
        DisplayWindowContent other(embed, nullptr, {});
        QCOMPARE(other.openOnPlatformButton()->text(), QStringLiteral("Open on the Web"));
        QList<QUrl> opened;
        MessageLinkOpener::setOpenHandlerForTesting([&opened](const QUrl& url) { opened << url; });
        other.openOnPlatformButton()->click();
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://kick.com/somebody"))});
    }

    void savesPicturesAsPNG()
    {
        const QString target = QDir::homePath() + QStringLiteral("/saved.png");
        SaveLocationPanel::setChooserForTesting([target](const SaveLocationRequest&) { return std::optional<QString>(target); });
        int requests = 0;
        QByteArray lastToken;
        ScriptedHttpServer server([&](const ScriptedHttpServer::Request& request) {
            ++requests;
            lastToken = request.headers.value("x-auth-token");
            if (request.target.contains("error"))
                return ScriptedHttpServer::Response{500, displayTestPNG(Qt::black), {}, 0};
            return ScriptedHttpServer::Response{200, displayTestPNG(Qt::green), {}, 0};
        });
        StaticBackendEndpoint backend(server.baseUrl(), QStringLiteral("tok"));
        backend.setState(BackendState::ready());

        // A committed artifact loads from its file and sends nothing.
        const QString artifact = displayTestWrite(QDir::homePath() + QStringLiteral("/art.png"), displayTestPNG(Qt::red));
        DisplayWindowItem committed = displayTestItem(QStringLiteral("image"), std::nullopt);
        committed.committedArtifactURL = QUrl::fromLocalFile(artifact);
        DisplayWindowContent local(committed.forDisplayWindow(), &backend, {});
        QSignalSpy localDone(&local, &DisplayWindowContent::pictureSaveFinished);
        local.savePicture();
        QTRY_COMPARE(localDone.count(), 1);
        QCOMPARE(localDone.first().first().toBool(), true);
        QCOMPARE(QImage(target).pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(requests, 0);

        // From the backend with the token; an error reply saves nothing.
        DisplayWindowContent remote(displayTestItem(QStringLiteral("image"),
            server.baseUrl().resolved(QUrl(QStringLiteral("/files/p.png"))), QStringLiteral("tok")), &backend, {});
        QSignalSpy remoteDone(&remote, &DisplayWindowContent::pictureSaveFinished);
        remote.savePicture();
        QTRY_COMPARE(remoteDone.count(), 1);
        QCOMPARE(lastToken, QByteArray("tok"));
        QCOMPARE(QImage(target).pixelColor(0, 0), QColor(Qt::green));
        DisplayWindowContent failing(displayTestItem(QStringLiteral("image"),
            server.baseUrl().resolved(QUrl(QStringLiteral("/files/error.png")))), &backend, {});
        QSignalSpy failingDone(&failing, &DisplayWindowContent::pictureSaveFinished);
        failing.savePicture();
        QTRY_COMPARE(failingDone.count(), 1);
        QCOMPARE(failingDone.first().first().toBool(), false);
        QVERIFY(lastToken.isEmpty()); // no token on the item, no header
        QCOMPARE(QImage(target).pixelColor(0, 0), QColor(Qt::green));

        // Cancelling the panel writes nothing.
        QFile::remove(target);
        SaveLocationPanel::setChooserForTesting([](const SaveLocationRequest&) { return std::optional<QString>(); });
        local.savePicture();
        QTRY_COMPARE(localDone.count(), 2);
        QVERIFY(!QFile::exists(target));
    }

    void rendersTheWindow_data() { addAppearanceRows(); }

    void rendersTheWindow()
    {
        RowAppearance appearance;
        const QString path = displayTestWrite(QDir::homePath() + QStringLiteral("/Documents/Kavo/notes.md"),
                                              "# Field notes\n\nThe **tide** turned at six.\n\n- gulls\n- wind from the west");
        DisplayWindowController controller;
        controller.show(displayTestItem(QStringLiteral("markdown"), QUrl(QStringLiteral("http://127.0.0.1:9/files/notes.md"))));
        QWidget* window = controller.window();
        window->resize(640, 420);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The backend is not running here: the viewer reports its failure in place.
        QTRY_COMPARE(controller.content()->renderView()->shownViewName(), QStringLiteral("ResultsRenderError"));
        QVERIFY(window->grab().save(shotPath(QStringLiteral("display-window-") + appearance.suffix())));
        DisplayWindowItem item = displayTestItem(QStringLiteral("markdown"), std::nullopt);
        item.committedArtifactURL = QUrl::fromLocalFile(path);
        controller.show(item);
        window = controller.window();
        window->resize(640, 420);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(controller.content()->renderView()->shownViewName(), QStringLiteral("ResultsRenderMarkdown"));
        QVERIFY(controller.content()->openFileButton());
        QVERIFY(window->grab().save(shotPath(QStringLiteral("display-window-committed-") + appearance.suffix())));
        controller.close();
    }
};

KAVO_TEST(TestDisplayWindow)
#include "TestDisplayWindow.moc"
