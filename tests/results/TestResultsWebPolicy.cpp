#include "app/DisplayWindowItem.h"
#include "results/ResultsWebContent.h"
#include "results/ResultsWebPolicy.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The rules of the Results web previews, without a web engine: which URLs a page preview shows,
// the pages that wrap inline HTML and embeds, navigation decisions and what each kind loads.
class TestResultsWebPolicy : public QObject
{
    Q_OBJECT
    QTemporaryDir m_folder;

private slots:
    void htmlPreviewURLs_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("html");
        QTest::newRow("upper-case scheme, host and extension") << "HTTP://LOCALHOST:8000/files/a.HTML" << true << true;
        QTest::newRow("htm on 127.0.0.1") << "https://127.0.0.1/files/b.htm" << true << true;
        QTest::newRow("capital Files") << "http://localhost/Files/a.html" << false << false;
        QTest::newRow("pdf is a preview, not a page") << "http://localhost/files/a.pdf" << true << false;
        QTest::newRow("another host") << "http://example.com/files/a.html" << false << false;
        QTest::newRow("file scheme") << "file:///files/a.html" << false << false;
    }

    void htmlPreviewURLs()
    {
        QFETCH(QString, url);
        QFETCH(bool, preview);
        QFETCH(bool, html);
        QCOMPARE(isAllowedPreviewURL(QUrl(url)), preview);
        QCOMPARE(isAllowedHTMLPreviewURL(QUrl(url)), html);
        QVERIFY(!isAllowedHTMLPreviewURL(std::nullopt));
    }

    void pagesWrapTheirContent()
    {
        const QString page = ResultsWebPages::cspPage(QStringLiteral("<script>x()</script>"));
        QVERIFY(page.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Security-Policy\" "
                                               "content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline';\">")));
        QVERIFY(page.endsWith(QStringLiteral("<body><script>x()</script></body>\n</html>")));
        const QString embed = ResultsWebPages::embedPage(
            QUrl(QStringLiteral("https://www.youtube.com/embed/abc?start=1&autoplay=1")));
        QVERIFY(embed.contains(QStringLiteral("<iframe src=\"https://www.youtube.com/embed/abc?start=1&amp;autoplay=1\" allow=")));
        QCOMPARE(ResultsWebPages::escapedAttribute(QStringLiteral("a&\"<>")), QStringLiteral("a&amp;&quot;&lt;&gt;"));
    }

    void navigationDecisions_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("linkClicked");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<int>("decision");
        using D = ResultsWebDecision;
        QTest::newRow("link https opens") << "link" << "https://example.com/" << true << true << int(D::cancelAndOpenExternally);
        QTest::newRow("link mailto stays") << "link" << "mailto:a@b.c" << true << true << int(D::allow);
        QTest::newRow("link redirect stays") << "link" << "https://example.com/" << false << true << int(D::allow);
        QTest::newRow("file allowed") << "file" << "http://127.0.0.1:9/files/a.html" << true << false << int(D::allow);
        QTest::newRow("file elsewhere") << "file" << "https://example.com/a.html" << true << true << int(D::cancel);
        QTest::newRow("embed link opens") << "embed" << "https://youtube.com/watch" << true << false << int(D::cancelAndOpenExternally);
        QTest::newRow("embed own page") << "embed" << "http://localhost/" << false << true << int(D::allow);
        QTest::newRow("embed about") << "embed" << "about:blank" << false << true << int(D::allow);
        QTest::newRow("embed main elsewhere") << "embed" << "https://example.com/" << false << true << int(D::cancel);
        QTest::newRow("embed https frame") << "embed" << "https://www.youtube.com/embed/x" << false << false << int(D::allow);
        QTest::newRow("embed http frame") << "embed" << "http://www.youtube.com/embed/x" << false << false << int(D::cancel);
        QTest::newRow("embed frame without url") << "embed" << "" << false << false << int(D::cancel);
        QTest::newRow("embed blob frame") << "embed" << "blob:https://x/1" << false << false << int(D::allow);
    }

    void navigationDecisions()
    {
        QFETCH(QString, policy);
        QFETCH(QString, url);
        QFETCH(bool, linkClicked);
        QFETCH(bool, mainFrame);
        QFETCH(int, decision);
        ResultsWebDecision got = ResultsWebDecision::allow;
        if (policy == QLatin1String("link"))
            got = ResultsWebNavigation::linkPolicy(QUrl(url), linkClicked);
        else if (policy == QLatin1String("file"))
            got = ResultsWebNavigation::filePolicy(QUrl(url));
        else
            got = ResultsWebNavigation::embedPolicy(QUrl(url), linkClicked, mainFrame);
        QCOMPARE(int(got), decision);
        QVERIFY(ResultsWebNavigation::newWindowOpensExternally(QUrl(QStringLiteral("https://a.b/"))));
        QVERIFY(!ResultsWebNavigation::newWindowOpensExternally(QUrl(QStringLiteral("kavo://open"))));
    }

    void loadsByKind()
    {
        using Kind = ResultsWebContent::Kind;
        using Mode = ResultsWebContent::Load::Mode;
        ResultsWebContent::Setup setup;
        setup.kind = Kind::committedHTML;
        setup.url = QUrl(QStringLiteral("http://localhost/files/a.html"));
        QCOMPARE(ResultsWebContent::loadFor(setup).html, ResultsWebPages::invalidPathPage());

        const QString bad = m_folder.filePath(QStringLiteral("latin1.html"));
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<p>caf\xe9</p>");
        file.close();
        setup.url = QUrl::fromLocalFile(bad);
        QCOMPARE(ResultsWebContent::loadFor(setup).html, ResultsWebPages::unreadablePage());
        setup.url = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("gone.html")));
        QCOMPARE(ResultsWebContent::loadFor(setup).html, ResultsWebPages::unreadablePage());
        const QString good = m_folder.filePath(QStringLiteral("good.html"));
        QFile goodFile(good);
        QVERIFY(goodFile.open(QIODevice::WriteOnly));
        goodFile.write("<p>caf\xc3\xa9</p>");
        goodFile.close();
        setup.url = QUrl::fromLocalFile(good);
        QCOMPARE(ResultsWebContent::loadFor(setup).html, ResultsWebPages::cspPage(QStringLiteral("<p>caf\u00e9</p>")));

        // The "/files/" page: blocked outside the rule; the token only for the backend's origin.
        setup.kind = Kind::fileHTML;
        setup.authToken = QStringLiteral("tok");
        setup.backendOrigin = QUrl(QStringLiteral("http://127.0.0.1:4100"));
        setup.url = QUrl(QStringLiteral("http://127.0.0.1:4100/files/a.pdf"));
        QCOMPARE(ResultsWebContent::loadFor(setup).html, ResultsWebPages::blockedPage());
        setup.url = QUrl(QStringLiteral("http://127.0.0.1:4100/files/a.html"));
        ResultsWebContent::Load load = ResultsWebContent::loadFor(setup);
        QCOMPARE(load.mode, Mode::request);
        QCOMPARE(load.authToken, QStringLiteral("tok"));
        setup.url = QUrl(QStringLiteral("http://127.0.0.1:4999/files/a.html"));
        QCOMPARE(ResultsWebContent::loadFor(setup).authToken, QString());
        setup.backendOrigin.reset();
        setup.url = QUrl(QStringLiteral("http://127.0.0.1:4100/files/a.html"));
        QCOMPARE(ResultsWebContent::loadFor(setup).authToken, QString());

        setup.kind = Kind::webEmbed;
        setup.url = QUrl(QStringLiteral("http://www.youtube-nocookie.com/embed/abc"));
        QCOMPARE(ResultsWebContent::loadFor(setup).mode, Mode::nothing);
        setup.url = QUrl(QStringLiteral("https://www.youtube-nocookie.com/embed/abc"));
        load = ResultsWebContent::loadFor(setup);
        QCOMPARE(load.mode, Mode::page);
        QCOMPARE(load.baseURL, QUrl(QStringLiteral("http://localhost")));
    }
};

KAVO_TEST(TestResultsWebPolicy)
#include "TestResultsWebPolicy.moc"
