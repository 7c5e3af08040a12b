#include "app/AwaitTask.h"
#include "app/BackendState.h"
#include "app/SaveLocationPanel.h"
#include "app/StaticBackendEndpoint.h"
#include "platform/FileReveal.h"
#include "platform/UserDefaults.h"
#include "results/ResultsCommitClient.h"
#include "results/ResultsExportNaming.h"
#include "results/ResultsFolder.h"
#include "results/ResultsHeaderControls.h"
#include "results/ResultsSession.h"
#include "results/ResultsView.h"
#include "support/StandinBackend.h"
#include "support/TestRegistry.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace {

QStringList resultsMenuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

QByteArray resultsFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The Results column's actions against the real stand-in: copy, export (with the file names
// and types it proposes), the Word document the backend builds, printing, revealing and the
// More menu, for deliverables saved to Results, inline and served.
class TestResultsViewActions : public QObject
{
    Q_OBJECT
    StandinBackend m_standin;
    QTemporaryDir m_folder;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;
    int m_count = 0;
    QList<SaveLocationRequest> m_asked;
    QString m_chosenPath;

    std::unique_ptr<UserDefaults> freshStore()
    {
        return std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("actions-%1.json").arg(++m_count)));
    }

    QString commit(const QString& thread, const QString& title, const QString& content,
                   const std::optional<QString>& project = std::nullopt)
    {
        const auto result = awaitTask<CommitFenceResult>([&](CancelToken t) {
            return ResultsCommitClient::commit(t, m_endpoint.get(), thread, title, QStringLiteral("markdown"), content,
                                               std::nullopt, project);
        });
        return result && result->payload ? result->payload->project.id : QString();
    }

    // A session showing the newest deliverable of the thread.
    std::unique_ptr<ResultsSession> hydratedSession(UserDefaults& store, const QString& thread)
    {
        auto session = std::make_unique<ResultsSession>(store, nullptr);
        session->bindThread(thread, m_endpoint.get());
        session->hydrate(m_endpoint.get());
        return session;
    }

    // A session showing `item` as the conversation's own, without a backend behind it.
    std::unique_ptr<ResultsSession> sessionShowing(UserDefaults& store, const DisplayWindowItem& item)
    {
        const QString thread = QStringLiteral("t-actions-item-") + QString::number(++m_count);
        auto session = std::make_unique<ResultsSession>(store, nullptr);
        session->bindThread(thread, static_cast<BackendEndpoint*>(nullptr));
        session->receiveDisplayItem(item, thread, static_cast<BackendEndpoint*>(nullptr), thread);
        return session;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_standin.start(), qPrintable(m_standin.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_standin.baseUrl(), m_standin.token());
        m_endpoint->setState(BackendState::ready());
        SaveLocationPanel::setChooserForTesting([this](const SaveLocationRequest& request) -> std::optional<QString> {
            m_asked.append(request);
            if (m_chosenPath.isEmpty())
                return std::nullopt;
            return m_chosenPath;
        });
    }

    void cleanupTestCase()
    {
        SaveLocationPanel::setChooserForTesting({});
        ResultsView::setPrintHandlerForTesting({});
        FileReveal::setHandlerForTesting({});
    }

    void exportFileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("name");
        QTest::newRow("unsafe characters") << QStringLiteral("  Q3: plan/notes?  ") << QStringLiteral("md")
                                           << QStringLiteral("Q3- plan-notes-.md");
        QTest::newRow("two in a row") << QStringLiteral("a||b") << QStringLiteral("txt") << QStringLiteral("a--b.txt");
        QTest::newRow("empty") << QStringLiteral(" \n ") << QStringLiteral("md") << QStringLiteral("result.md");
        QTest::newRow("extension kept") << QStringLiteral("Report.MD") << QStringLiteral("md") << QStringLiteral("Report.MD");
        QTest::newRow("other extension") << QStringLiteral("chart.svg") << QStringLiteral("png")
                                         << QStringLiteral("chart.svg.png");
    }
    void exportFileNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, extension);
        QFETCH(QString, name);
        QCOMPARE(resultsExportFileName(title, extension), name);
    }

    void exportTypes()
    {
        QCOMPARE(resultsFileExtension(QStringLiteral("video")), QStringLiteral("mp4"));
        QCOMPARE(resultsFileExtension(QStringLiteral("markdown")), QStringLiteral("md"));
        QCOMPARE(resultsFileExtension(QStringLiteral("Markdown")), QStringLiteral("png"));
        // A copy keeps the file's own bytes, so its real type is offered first.
        const QStringList svg = resultsExportNameFilters(ResultsExportSource::localFile, QStringLiteral("image"),
                                                         QStringLiteral("svg"));
        QCOMPARE(svg.size(), 4);
        QVERIFY(svg.first().endsWith(QStringLiteral("(*.svg)")));
        QVERIFY(svg.at(1).contains(QStringLiteral("*.png")));
        QCOMPARE(resultsExportNameFilters(ResultsExportSource::localFile, QStringLiteral("image"), QStringLiteral("png")).size(), 3);
        QCOMPARE(resultsExportNameFilters(ResultsExportSource::inlineText, QStringLiteral("html")).size(), 1);
        QVERIFY(resultsExportNameFilters(ResultsExportSource::wordDocument, QString()).first().contains(QStringLiteral("*.docx")));
    }

    void committedDeliverable()
    {
        const QString thread = QStringLiteral("t-actions-committed");
        const QString content = QStringLiteral("# Launch plan\n\nShip **on time**.");
        const QString project = commit(thread, QStringLiteral("Launch: plan"), content);
        auto store = freshStore();
        auto session = hydratedSession(*store, thread);
        QTRY_VERIFY(session->current() && session->current()->isCommittedArtifact());
        ResultsView view(session.get(), m_endpoint.get());
        QVERIFY(view.canExportWord());
        QVERIFY(view.actionButtons()->wordAction()->isEnabled());

        QGuiApplication::clipboard()->clear();
        view.copySource();
        QCOMPARE(QGuiApplication::clipboard()->text(), content);

        // Export replaces a file already there with the artifact's bytes.
        m_chosenPath = m_folder.filePath(QStringLiteral("exported.md"));
        QFile old(m_chosenPath);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old and longer than the new content, which must not keep a tail of this");
        old.close();
        m_asked.clear();
        view.exportCopy();
        QTRY_COMPARE(view.exportNotice(), std::optional<QString>(QStringLiteral("Exported to exported.md")));
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked.first().proposedName, QStringLiteral("Launch- plan.md"));
        QCOMPARE(resultsFileBytes(m_chosenPath), content.toUtf8());

        m_chosenPath = m_folder.filePath(QStringLiteral("plan.docx"));
        m_asked.clear();
        view.exportWordDocument();
        QTRY_COMPARE_WITH_TIMEOUT(view.exportNotice(), std::optional<QString>(QStringLiteral("Exported to plan.docx")), 20000);
        QCOMPARE(m_asked.first().proposedName, QDir(resultsFolderPath()).filePath(QStringLiteral("Launch- plan.docx")));
        QVERIFY(resultsFileBytes(m_chosenPath).startsWith("PK"));

        // A cancelled panel ends the action without a word.
        m_chosenPath.clear();
        view.showNotice(QStringLiteral("before"));
        view.exportCopy();
        QCOMPARE(view.exportNotice(), std::optional<QString>(QStringLiteral("before")));

        QString printed;
        ResultsView::setPrintHandlerForTesting([&printed](const QTextDocument& document) { printed = document.toPlainText(); });
        view.printResult();
        QVERIFY(printed.startsWith(QStringLiteral("Launch plan")));
        QVERIFY(!printed.contains(u'#') && !printed.contains(QStringLiteral("**")));

        QStringList revealed;
        FileReveal::setHandlerForTesting([&revealed](const QString& path) { revealed << path; });
        QVERIFY(view.revealTargetURL());
        view.revealInFinder();
        QCOMPARE(revealed, QStringList{session->current()->committedArtifactURL->toLocalFile()});

        QMenu menu;
        view.fillMoreMenu(&menu);
        QCOMPARE(resultsMenuTexts(&menu),
                 (QStringList{QStringLiteral("Print\u2026"), QStringLiteral("Show in File Manager"),
                              QStringLiteral("Open in window"), QStringLiteral("---"), QStringLiteral("Rename project\u2026"),
                              QStringLiteral("Delete result")}));
        commit(thread, QStringLiteral("Launch: plan"), QStringLiteral("# two"), project);
        commit(thread, QStringLiteral("Launch: plan"), QStringLiteral("# three"), project);
        session->refreshManifest(m_endpoint.get(), project);
        QTRY_COMPARE(session->revisionCount(), std::optional<qint64>(3));
        view.fillMoreMenu(&menu);
        QCOMPARE(resultsMenuTexts(&menu).mid(5),
                 (QStringList{QStringLiteral("Permanently delete revision"), QStringLiteral("Delete all 3 revisions")}));
    }

    void inlineAndServedDeliverables()
    {
        DisplayWindowItem page;
        page.id = QUuid::createUuid();
        page.contentType = QStringLiteral("html");
        page.title = QStringLiteral("Landing page");
        page.inlineHTML = QStringLiteral("<h1>Hello</h1>");
        auto store = freshStore();
        auto session = sessionShowing(*store, page);
        ResultsView view(session.get(), m_endpoint.get());
        QVERIFY(!view.canExportWord());
        QVERIFY(!view.isEditOffered());
        m_chosenPath = m_folder.filePath(QStringLiteral("page.html"));
        m_asked.clear();
        view.exportCopy();
        QTRY_COMPARE(view.exportNotice(), std::optional<QString>(QStringLiteral("Exported to page.html")));
        QCOMPARE(m_asked.first().proposedName, QStringLiteral("Landing page.html"));
        QCOMPARE(resultsFileBytes(m_chosenPath), QByteArray("<h1>Hello</h1>"));
        QString printed;
        ResultsView::setPrintHandlerForTesting([&printed](const QTextDocument& document) { printed = document.toPlainText(); });
        view.printResult();
        QCOMPARE(printed, QStringLiteral("<h1>Hello</h1>"));

        DisplayWindowItem video;
        video.id = QUuid::createUuid();
        video.contentType = QStringLiteral("video");
        video.title = QStringLiteral("Clip");
        video.url = QUrl(m_standin.baseUrl().toString() + QStringLiteral("/files/clip.mp4"));
        auto videoStore = freshStore();
        auto videoSession = sessionShowing(*videoStore, video);
        ResultsView videoView(videoSession.get(), m_endpoint.get());
        videoView.exportCopy();
        QCOMPARE(videoView.exportNotice(), std::optional<QString>(QStringLiteral("Nothing to export yet.")));
        QCOMPARE(videoView.revealTargetURL(),
                 std::optional<QUrl>(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Documents/Kavo"))));

        // A served text that is missing is not exported as its error page.
        DisplayWindowItem missing = video;
        missing.id = QUuid::createUuid();
        missing.contentType = QStringLiteral("markdown");
        missing.url = QUrl(m_standin.baseUrl().toString() + QStringLiteral("/files/no-such-note.md"));
        missing.authToken = m_standin.token();
        auto missingStore = freshStore();
        auto missingSession = sessionShowing(*missingStore, missing);
        ResultsView missingView(missingSession.get(), m_endpoint.get());
        missingView.exportCopy();
        QTRY_COMPARE(missingView.exportNotice(), std::optional<QString>(QStringLiteral("Nothing to export yet.")));
    }

    void wordRefusalsNameTheReason()
    {
        QFile artifact(m_folder.filePath(QStringLiteral("orphan.md")));
        QVERIFY(artifact.open(QIODevice::WriteOnly));
        artifact.write("# orphan");
        artifact.close();
        DisplayWindowItem orphan;
        orphan.id = QUuid::createUuid();
        orphan.contentType = QStringLiteral("markdown");
        orphan.title = QStringLiteral("Orphan");
        orphan.committedArtifactURL = QUrl::fromLocalFile(artifact.fileName());
        orphan.projectID = QStringLiteral("no-such-project");
        orphan.revisionNumber = 12;
        auto store = freshStore();
        auto session = sessionShowing(*store, orphan);
        ResultsView view(session.get(), m_endpoint.get());
        QVERIFY(view.canExportWord());
        m_chosenPath = m_folder.filePath(QStringLiteral("orphan.docx"));
        view.exportWordDocument();
        QTRY_COMPARE_WITH_TIMEOUT(view.exportNotice(),
                                  std::optional<QString>(QStringLiteral("Couldn't build the Word file: project not found")),
                                  20000);
        QVERIFY(!QFile::exists(m_chosenPath));
    }
};

KAVO_TEST(TestResultsViewActions)
#include "TestResultsViewActions.moc"
