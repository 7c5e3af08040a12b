#include "app/BackendState.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "results/QuickLookFilePreviewView.h"
#include "results/ResultsMediaControls.h"
#include "results/ResultsRenderModel.h"
#include "results/ResultsRenderView.h"
#include "results/VideoPlayerView.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "text/MessageLinkOpener.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMediaPlayer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

QString mediaTestFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

DisplayWindowItem mediaTestItem(const QString& type, const QUrl& url, const QString& token = QString())
{
    DisplayWindowItem item;
    item.id = QUuid::createUuid();
    item.contentType = type;
    item.url = url;
    item.title = QStringLiteral("Clip");
    item.authToken = token;
    return item;
}

} // namespace

// Videos with the backend token on our own request only for the backend's origin, and the
// previews of local files by kind (text, csv, rtf, audio, other files with their open button).
class TestResultsMediaViews : public QObject
{
    Q_OBJECT
    QTemporaryDir m_folder;

private slots:
    void cleanup() { MessageLinkOpener::setOpenHandlerForTesting({}); }

    void videoRequestsCarryTheTokenOnlyToTheBackend_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("ownRequest");
        QTest::newRow("backend with token") << "http://127.0.0.1:4100/files/a.mp4" << "tok" << true;
        QTest::newRow("backend without token") << "http://127.0.0.1:4100/files/a.mp4" << "" << false;
        QTest::newRow("another port") << "http://127.0.0.1:4101/files/a.mp4" << "tok" << false;
        QTest::newRow("local file") << "file:///tmp/a.mp4" << "tok" << false;
    }

    void videoRequestsCarryTheTokenOnlyToTheBackend()
    {
        QFETCH(QString, url);
        QFETCH(QString, token);
        QFETCH(bool, ownRequest);
        const std::optional<QNetworkRequest> request =
            VideoPlayerView::authenticatedRequest(QUrl(url), token, QUrl(QStringLiteral("http://127.0.0.1:4100")));
        QCOMPARE(request.has_value(), ownRequest);
        if (request)
            QCOMPARE(request->rawHeader("X-Auth-Token"), token.toUtf8());
    }

    void backendVideoPlaysFromTheAuthenticatedReply()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::Response{200, QByteArray(2048, '\0'), {{"Content-Type", "video/mp4"}}, 0};
        });
        StaticBackendEndpoint backend(server.baseUrl(), QStringLiteral("tok"));
        backend.setState(BackendState::ready());
        ResultsRenderView view;
        view.setBackend(&backend);
        view.setItem(mediaTestItem(QStringLiteral("video"), server.baseUrl().resolved(QUrl(QStringLiteral("/files/a.mp4"))),
                                   QStringLiteral("tok")));
        QCOMPARE(view.shownViewName(), QStringLiteral("ResultsRenderVideo"));
        auto* player = view.findChild<VideoPlayerView*>();
        QVERIFY(player);
        QVERIFY(player->playsFromOwnRequest());
        QTRY_VERIFY(!server.requests.isEmpty());
        QCOMPARE(server.requests.first().headers.value("x-auth-token"), QByteArray("tok"));
        // The same item again keeps the player.
        view.setItem(view.model()->item());
        QCOMPARE(view.findChild<VideoPlayerView*>(), player);
        QCOMPARE(ResultsMediaControls::timeText(65000, 3600000), QStringLiteral("1:05 / 60:00"));
    }

    void filesArePreviewedByKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("shown");
        using S = QuickLookFilePreviewView::Shown;
        QTest::newRow("csv") << "table.csv" << QByteArray("a,b\n1,2\n") << int(S::text);
        QTest::newRow("rtf") << "letter.rtf" << QByteArray("{\\rtf1 Hi}") << int(S::text);
        QTest::newRow("log") << "run.log" << QByteArray("line\n") << int(S::text);
        QTest::newRow("wav") << "tone.wav" << QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) << int(S::audio);
        QTest::newRow("zip") << "bundle.zip" << QByteArray("PK\x03\x04", 4) << int(S::summary);
        QTest::newRow("docx") << "report.docx" << QByteArray("PK\x03\x04", 4) << int(S::summary);
    }

    void filesArePreviewedByKind()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, shown);
        const QString path = mediaTestFile(m_folder, name, bytes);
        QCOMPARE(int(QuickLookFilePreviewView::kindFor(path)), shown);
        QuickLookFilePreviewView view(QUrl::fromLocalFile(path));
        QCOMPARE(int(view.shown()), shown);
        QWidget* before = view.shownWidget();
        view.setFileURL(QUrl::fromLocalFile(path));
        QCOMPARE(view.shownWidget(), before); // the same file keeps its preview
    }

    void rtfShowsItsText()
    {
        const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}{\\*\\generator Kit;}\\f0 Dear caf\\'e9,\\par "
                               "See \\{braces\\}.\\tab Done}";
        QCOMPARE(QuickLookFilePreviewView::plainTextFromRTF(rtf), QStringLiteral("Dear caf\u00e9,\nSee {braces}.\tDone"));
    }

    void otherFilesOfferTheirApplication()
    {
        const QString path = mediaTestFile(m_folder, QStringLiteral("archive.zip"), QByteArray(1500, 'x'));
        QuickLookFilePreviewView view(QUrl::fromLocalFile(path));
        auto* open = view.findChild<QPushButton*>(QStringLiteral("QuickLookOpenButton"));
        QVERIFY(open);
        QVERIFY(open->text().startsWith(QStringLiteral("Open in ")));
        const QList<QLabel*> labels = view.findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](QLabel* l) { return l->text() == QStringLiteral("archive.zip"); }));
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](QLabel* l) { return l->text() == QStringLiteral("1.5 kB"); }));
        QList<QUrl> opened;
        MessageLinkOpener::setOpenHandlerForTesting([&opened](const QUrl& url) { opened << url; });
        open->click();
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    }

    void rendersFilePreviews_data() { addAppearanceRows(); }

    void rendersFilePreviews()
    {
        RowAppearance appearance;
        const QString csv = mediaTestFile(m_folder, QStringLiteral("figures.csv"),
                                          "quarter,revenue,cost\nQ1,120,80\nQ2,140,85\nQ3,180,90\n");
        ResultsRenderView view;
        view.resize(520, 300);
        DisplayWindowItem item = mediaTestItem(QStringLiteral("file"), QUrl::fromLocalFile(csv));
        view.setItem(item);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.shownViewName(), QStringLiteral("ResultsRenderFile"));
        QVERIFY(view.findChild<QPlainTextEdit*>()->toPlainText().startsWith(QStringLiteral("quarter,revenue")));
        QVERIFY(view.grab().save(shotPath(QStringLiteral("results-render-file-csv-") + appearance.suffix())));
        const QString zip = mediaTestFile(m_folder, QStringLiteral("bundle.zip"), QByteArray(52000, 'x'));
        view.setItem(mediaTestItem(QStringLiteral("file"), QUrl::fromLocalFile(zip)));
        QVERIFY(view.grab().save(shotPath(QStringLiteral("results-render-file-other-") + appearance.suffix())));
        const QString wav = mediaTestFile(m_folder, QStringLiteral("tone.wav"), QByteArray("RIFF\0\0\0\0WAVEfmt ", 16));
        view.setItem(mediaTestItem(QStringLiteral("file"), QUrl::fromLocalFile(wav)));
        QVERIFY(view.grab().save(shotPath(QStringLiteral("results-render-file-audio-") + appearance.suffix())));
    }
};

KAVO_TEST(TestResultsMediaViews)
#include "TestResultsMediaViews.moc"
