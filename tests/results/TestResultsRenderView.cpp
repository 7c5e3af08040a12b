#include "app/BackendState.h"
#include "app/ScriptedHttpServer.h"
#include "app/StaticBackendEndpoint.h"
#include "results/ResultsRenderModel.h"
#include "results/ResultsRenderView.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QBuffer>
#include <QChildEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QStringList>
#include <QAccessible>
#include <QTest>

#include <algorithm>

namespace {

DisplayWindowItem renderTestItem(const QString& type, const std::optional<QUrl>& url, const QString& token = QString())
{
    DisplayWindowItem item;
    item.id = QUuid::createUuid();
    item.contentType = type;
    item.url = url;
    item.title = QStringLiteral("Quarterly numbers");
    item.authToken = token;
    return item;
}

QByteArray renderTestPNG()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Notes each watched piece made lower than it was, and watches each piece the column gains.
class ShrinkWatch : public QObject
{
public:
    QStringList shrunk;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            if (auto* piece = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                piece->installEventFilter(this);
        } else if (event->type() == QEvent::Resize) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            if (resize->oldSize().isValid() && resize->size().height() < resize->oldSize().height())
                shrunk << QStringLiteral("%1: %2 -> %3")
                              .arg(QString::fromLatin1(watched->metaObject()->className()))
                              .arg(resize->oldSize().height())
                              .arg(resize->size().height());
        }
        return false;
    }
};

} // namespace

class TestResultsRenderView : public QObject
{
    Q_OBJECT
    QTemporaryDir m_folder;

private slots:
    void previewTextKeepsTheFirstMillionBytes()
    {
        const QByteArray exact(ResultsRenderModel::kPreviewByteLimit, 'a');
        QCOMPARE(ResultsRenderModel::previewText(exact).size(), ResultsRenderModel::kPreviewByteLimit);
        const QString longer = ResultsRenderModel::previewText(exact + 'b');
        QVERIFY(longer.endsWith(QStringLiteral("a\n\n[Preview truncated to 1000000 bytes.]")));
        // A cut through a character and bytes that are not UTF-8 become replacement characters.
        QCOMPARE(ResultsRenderModel::previewText(QByteArray("ok \xff") + QByteArray("\xc3")),
                 QStringLiteral("ok \uFFFD\uFFFD"));
    }

    void contentIsChosenByTypeAndSource_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("inlineContent");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<int>("content");
        using C = ResultsRenderModel::Content;
        QTest::newRow("inline markdown") << "markdown" << true << false << int(C::inlineMarkdown);
        QTest::newRow("inline image is a page") << "image" << true << false << int(C::inlineHTML);
        QTest::newRow("committed html ignores inline") << "html" << true << true << int(C::committedHTML);
        QTest::newRow("loaded markdown") << "markdown" << false << true << int(C::markdown);
        QTest::newRow("capital Markdown") << "Markdown" << false << true << int(C::unsupported);
        QTest::newRow("pdf") << "pdf" << false << false << int(C::pdf);
    }

    void contentIsChosenByTypeAndSource()
    {
        QFETCH(QString, type);
        QFETCH(bool, inlineContent);
        QFETCH(bool, committed);
        QFETCH(int, content);
        DisplayWindowItem item = renderTestItem(type, QUrl(QStringLiteral("http://127.0.0.1:1/files/a")));
        if (inlineContent)
            item.inlineHTML = QStringLiteral("# Inline");
        if (committed)
            item.committedArtifactURL = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("missing.md")));
        ResultsRenderModel model;
        model.setItem(item);
        QCOMPARE(int(model.content()), content);
    }

    void remoteLoadsReportStatusAndSendTheTokenOnlyToTheBackend()
    {
        ScriptedHttpServer server([](const ScriptedHttpServer::Request& request) {
            if (request.target.contains("missing"))
                return ScriptedHttpServer::Response{404, "nope", {}, 0};
            if (request.target.contains("notimage"))
                return ScriptedHttpServer::Response{200, "plain words", {}, 0};
            if (request.target.contains("picture"))
                return ScriptedHttpServer::Response{200, renderTestPNG(), {}, 0};
            return ScriptedHttpServer::Response{200, "# Remote", {}, 0};
        });
        StaticBackendEndpoint backend(server.baseUrl(), QStringLiteral("tok"));
        backend.setState(BackendState::ready());
        const auto at = [&](const char* path) { return server.baseUrl().resolved(QUrl(QString::fromLatin1(path))); };

        ResultsRenderModel model;
        model.setBackend(&backend);
        model.setItem(renderTestItem(QStringLiteral("text"), at("/files/missing.txt"), QStringLiteral("tok")));
        QTRY_COMPARE(model.loadError(), std::optional<QString>(QStringLiteral("Could not load text (HTTP 404)")));
        QCOMPARE(server.requests.last().headers.value("x-auth-token"), QByteArray("tok"));

        model.setItem(renderTestItem(QStringLiteral("image"), at("/files/notimage.png"), QStringLiteral("tok")));
        QVERIFY(!model.loadError());
        QTRY_COMPARE(model.loadError(), std::optional<QString>(QStringLiteral("Could not load image (HTTP 200)")));

        model.setItem(renderTestItem(QStringLiteral("image"), at("/files/picture.png"), QStringLiteral("tok")));
        QTRY_VERIFY(model.image());
        QCOMPARE(model.image()->size(), QSize(4, 4));

        // Another origin never receives the token; an empty token sends no header at all.
        ScriptedHttpServer elsewhere([](const ScriptedHttpServer::Request&) {
            return ScriptedHttpServer::Response{200, "# Elsewhere", {}, 0};
        });
        model.setItem(renderTestItem(QStringLiteral("markdown"), elsewhere.baseUrl().resolved(QUrl(QStringLiteral("/a.md"))),
                                     QStringLiteral("tok")));
        QTRY_COMPARE(model.markdownContent(), std::optional<QString>(QStringLiteral("# Elsewhere")));
        QVERIFY(!elsewhere.requests.last().headers.contains("x-auth-token"));
        model.setItem(renderTestItem(QStringLiteral("markdown"), at("/files/doc.md")));
        QTRY_COMPARE(model.markdownContent(), std::optional<QString>(QStringLiteral("# Remote")));
        QVERIFY(!server.requests.last().headers.contains("x-auth-token"));
    }

    void localFilesAndMissingSources()
    {
        const QString path = m_folder.filePath(QStringLiteral("notes.md"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Local notes\n\nSome **bold** text.");
        file.close();
        ResultsRenderView view;
        view.resize(500, 300);
        view.setItem(renderTestItem(QStringLiteral("markdown"), QUrl::fromLocalFile(path)));
        QCOMPARE(view.shownViewName(), QStringLiteral("ResultsRenderMarkdown"));
        QVERIFY(view.model()->markdownContent()->startsWith(QStringLiteral("# Local notes")));

        view.setItem(renderTestItem(QStringLiteral("text"), std::nullopt));
        QCOMPARE(view.model()->loadError(), std::optional<QString>(QStringLiteral("Missing text URL")));
        QCOMPARE(view.shownViewName(), QStringLiteral("ResultsRenderError"));

        view.setItem(renderTestItem(QStringLiteral("pdf"), QUrl::fromLocalFile(path)));
        QCOMPARE(view.model()->loadError(), std::optional<QString>(QStringLiteral("Could not load PDF")));

        // A type without a loader says so instead of spinning for ever.
        view.setItem(renderTestItem(QStringLiteral("Markdown"), QUrl::fromLocalFile(path)));
        QCOMPARE(view.shownViewName(), QStringLiteral("ResultsRenderUnavailable"));
        view.setItem(renderTestItem(QStringLiteral("file"), QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("gone.csv")))));
        const QList<QLabel*> labels = view.findChildren<QLabel*>();
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](QLabel* label) {
            return label->text() == QStringLiteral("Preview unavailable for gone.csv.");
        }));
        QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](QLabel* label) {
            return label->text() == QStringLiteral("The file could not be found on disk.");
        }));
    }

    void aDocumentIsHeardByItsName_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("viewName");
        QTest::newRow("markdown") << QStringLiteral("markdown") << QStringLiteral("ResultsRenderMarkdown");
        QTest::newRow("text") << QStringLiteral("text") << QStringLiteral("ResultsRenderText");
    }
    void aDocumentIsHeardByItsName()
    {
        QFETCH(QString, type);
        QFETCH(QString, viewName);
        ResultsRenderView view;
        view.resize(560, 320);
        DisplayWindowItem item = renderTestItem(type, std::nullopt);
        item.inlineHTML = QStringLiteral("Water the beds daily.");
        view.setItem(item);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(!view.model()->displayName().isEmpty());
        QCOMPARE(view.shownViewName(), viewName);
        for (QWidget* shown : view.findChildren<QWidget*>(viewName)) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(shown);
            QVERIFY(element);
            QCOMPARE(element->text(QAccessible::Name), view.model()->displayName());
        }
    }

    void aDocumentIsReadAsItsWords()
    {
        ResultsRenderView view;
        view.resize(560, 320);
        DisplayWindowItem item = renderTestItem(QStringLiteral("markdown"), std::nullopt);
        item.inlineHTML = QStringLiteral("# Beds\n\n| Plant | Month |\n|---|---|\n| Garlic | October |\n\nWater **daily**.");
        view.setItem(item);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* area = view.findChild<QScrollArea*>(QStringLiteral("ResultsRenderMarkdown"));
        QVERIFY(area && area->widget());
        // Heard by the document's name.
        QVERIFY(!view.model()->displayName().isEmpty());
        QCOMPARE(area->accessibleName(), view.model()->displayName());
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(area->widget());
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), view.model()->displayName());
        QCOMPARE(element->childCount(), 0);
        QAccessibleTextInterface* text = element->textInterface();
        QVERIFY(text);
        const QString read = text->text(0, text->characterCount());
        for (const QString& word : {QStringLiteral("Beds"), QStringLiteral("Garlic"), QStringLiteral("October"), QStringLiteral("daily")})
            QVERIFY2(read.contains(word), qPrintable(read));
        for (const QChar mark : {QChar(0xfdd0), QChar(0xfdd1), QChar(QChar::ObjectReplacementCharacter)})
            QVERIFY2(!read.contains(mark), qPrintable(read));
        QVERIFY2(!read.contains(u'|') && !read.contains(u'*'), qPrintable(read));
    }

    void rendersInlineMarkdown_data() { addAppearanceRows(); }

    void rendersInlineMarkdown()
    {
        RowAppearance appearance;
        ResultsRenderView view;
        view.resize(560, 320);
        DisplayWindowItem item = renderTestItem(QStringLiteral("markdown"), std::nullopt);
        item.inlineHTML = QStringLiteral("# Launch plan\n\nShip the **beta** to ten teams.\n\n- Week 1: invite\n- Week 2: "
                                         "measure\n\n`kavo --send-text`");
        view.setItem(item);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.shownViewName(), QStringLiteral("ResultsRenderMarkdown"));
        QVERIFY(view.grab().save(shotPath(QStringLiteral("results-render-markdown-") + appearance.suffix())));
        view.setItem(renderTestItem(QStringLiteral("file"), std::nullopt));
        QVERIFY(view.grab().save(shotPath(QStringLiteral("results-render-unavailable-") + appearance.suffix())));
    }

    void markdownPieces_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("target");
        QTest::addColumn<QStringList>("pieces");

        QTest::newRow("short") << "# A\n\nbody" << 100 << QStringList{"# A\n\nbody"};
        QTest::newRow("cut at blank lines") << "aaaa\n\nbbbb\n\ncccc" << 5
                                            << QStringList{"aaaa\n\n", "bbbb\n\n", "cccc"};
        QTest::newRow("fence kept whole") << "x\n```\none\n\ntwo\n```\n\ny" << 2
                                          << QStringList{"x\n```\none\n\ntwo\n```\n\n", "y"};
        QTest::newRow("tilde fence") << "~~~\na\n\nb\n~~~\n\nz" << 1 << QStringList{"~~~\na\n\nb\n~~~\n\n", "z"};
        QTest::newRow("empty") << "" << 10 << QStringList{""};
    }

    void markdownPieces()
    {
        QFETCH(QString, markdown);
        QFETCH(int, target);
        QFETCH(QStringList, pieces);
        QCOMPARE(ResultsRenderView::markdownPieces(markdown, target), pieces);
        QCOMPARE(pieces.join(QString()), markdown);
    }

    void longMarkdownShowsItsStartAtOnceAndTheRestFollows()
    {
        QString markdown;
        for (int block = 0; markdown.size() < 60000; ++block)
            markdown += QStringLiteral("## Part %1\n\nSome **text** for part %1.\n\n").arg(block);
        ResultsRenderView view;
        view.resize(560, 320);
        DisplayWindowItem item = renderTestItem(QStringLiteral("markdown"), std::nullopt);
        item.inlineHTML = markdown;
        view.setItem(item);
        view.show();
        // The scroll area carries the body's name too; the body is the one inside it.
        QWidget* body = nullptr;
        for (QWidget* named : view.findChildren<QWidget*>(QStringLiteral("ResultsRenderMarkdown")))
            if (!qobject_cast<QScrollArea*>(named))
                body = named;
        QVERIFY(body);
        const int expected = int(ResultsRenderView::markdownPieces(markdown, ResultsRenderView::markdownPieceTarget).size());
        QVERIFY(expected > 3);
        QTRY_COMPARE_WITH_TIMEOUT(body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), expected,
                                  20000);
    }

    // While the rest of a long document follows piece by piece, no piece on screen is made
    // smaller than it was: a piece shown below never squeezes those above it.
    void followingPiecesNeverSqueezeTheShownOnes()
    {
        QString markdown;
        for (int block = 0; markdown.size() < 60000; ++block)
            markdown += QStringLiteral("## Part %1\n\nSome **text** for part %1 that runs on long enough to wrap in "
                                       "the column it is shown in, twice or more.\n\n")
                            .arg(block);
        ResultsRenderView view;
        view.resize(560, 320);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        DisplayWindowItem item = renderTestItem(QStringLiteral("markdown"), std::nullopt);
        item.inlineHTML = markdown;
        view.setItem(item);
        QWidget* body = nullptr;
        for (QWidget* named : view.findChildren<QWidget*>(QStringLiteral("ResultsRenderMarkdown")))
            if (!qobject_cast<QScrollArea*>(named))
                body = named;
        QVERIFY(body);
        const auto pieces = [body] { return body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly); };
        QTRY_VERIFY(!pieces().isEmpty() && pieces().first()->isVisible());
        QTRY_VERIFY(pieces().first()->height() > 0);
        ShrinkWatch watch;
        body->installEventFilter(&watch);
        for (QWidget* piece : pieces())
            piece->installEventFilter(&watch);
        const int expected = int(ResultsRenderView::markdownPieces(markdown, ResultsRenderView::markdownPieceTarget).size());
        QVERIFY(expected > 3);
        QTRY_COMPARE_WITH_TIMEOUT(pieces().size(), expected, 20000);
        QTRY_VERIFY([&pieces] {
            const QList<QWidget*> all = pieces();
            return std::all_of(all.begin(), all.end(), [](QWidget* piece) { return piece->isVisible(); });
        }());
        QCoreApplication::processEvents();
        QCOMPARE(watch.shrunk, QStringList());
    }
};

KAVO_TEST(TestResultsRenderView)
#include "TestResultsRenderView.moc"
