#include "app/BackendEndpointCalls.h"
#include "app/BackendState.h"
#include "app/PreferencesViewModel.h"
#include "app/StaticBackendEndpoint.h"
#include "settings/DiffView.h"
#include "settings/PendingSkillsModel.h"
#include "settings/PendingSkillsView.h"
#include "settings/ProposalDetailView.h"
#include "settings/ProposalRow.h"
#include "ShotAppearance.h"
#include "support/StandinTestRoutes.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(QList<DiffView::Line>)

// The pending updates in a sheet over the stand-in, as the settings open them.
struct PendingSkillsSheet
{
    PreferencesViewModel store;
    QDialog sheet;
    PendingSkillsView* view = nullptr;

    explicit PendingSkillsSheet(BackendEndpoint* backend)
    {
        store.setBackend(backend);
        auto* layout = new QVBoxLayout(&sheet);
        view = new PendingSkillsView(&store, &sheet);
        layout->addWidget(view);
        sheet.resize(560, 460);
    }

    // Shows the sheet; true once its list has loaded.
    bool showLoaded()
    {
        QSignalSpy loaded(view->model(), &PendingSkillsModel::proposalsLoaded);
        sheet.show();
        return loaded.wait(30000);
    }
};

// Writes the workflow file of `name` under ~/.kavo/skills.
bool writeSkillFile(const QString& name, const QByteArray& content)
{
    QDir().mkpath(QDir::homePath() + "/.kavo/skills/" + name);
    return !writeTestFile(QDir::homePath() + "/.kavo/skills/" + name + "/SKILL.md", content).isEmpty();
}

// The pending workflow updates against the stand-in: list, detail with its diff, decisions.
class TestPendingSkillsView : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    QString propose(const QString& name, const QString& proposed, const QJsonObject& metrics = {})
    {
        QJsonObject body{{"skill_name", name}, {"proposed_content", proposed}};
        if (!metrics.isEmpty())
            body.insert("metrics", metrics);
        QJsonObject reply;
        if (callStandinRoute(m_backend, "POST", "test/pending_skills", body, &reply) != 200)
            return {};
        return reply.value("id").toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
    }
    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }
    void init() { callStandinRoute(m_backend, "POST", "evolution/pending_skills/reject_all"); }

    void diffLines_data()
    {
        using L = DiffView::Line;
        using K = DiffView::Kind;
        QTest::addColumn<QString>("baseline");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QList<DiffView::Line>>("lines");
        QTest::newRow("both empty") << "" << "" << QList<L>{{K::Same, "  "}};
        QTest::newRow("deleted line shifts") << "a\nb\nc" << "a\nc"
                                             << QList<L>{{K::Same, "  a"}, {K::Removed, "- b"}, {K::Added, "+ c"}, {K::Removed, "- c"}};
        QTest::newRow("trailing newline") << "a\n" << "a" << QList<L>{{K::Same, "  a"}, {K::Same, "  "}};
        QTest::newRow("crlf is two breaks") << "a\r\nb" << "a\r\nb" << QList<L>{{K::Same, "  a"}, {K::Same, "  "}, {K::Same, "  b"}};
        QTest::newRow("new file") << "" << "x\n\ny" << QList<L>{{K::Added, "+ x"}, {K::Same, "  "}, {K::Added, "+ y"}};
        QTest::newRow("canonically equal") << QString("e\u0301") << QString("\u00e9") << QList<L>{{K::Same, QString("  e\u0301")}};
        QTest::newRow("separators") << QString("a\u2028b\u0085c") << "a\nb\nc" << QList<L>{{K::Same, "  a"}, {K::Same, "  b"}, {K::Same, "  c"}};
    }
    void diffLines()
    {
        QFETCH(QString, baseline);
        QFETCH(QString, proposed);
        QFETCH(QList<DiffView::Line>, lines);
        QCOMPARE(DiffView::diffLines(baseline, proposed), lines);
    }

    void readers()
    {
        QCOMPARE(PendingSkillsModel::scorePercent(0.625), QStringLiteral("62.5%"));
        QCOMPARE(ProposalRow::scoreLine(QJsonObject{{"metrics", QJsonObject{{"baseline_score", 0}, {"candidate_score", 1}}}}).value_or(""),
                 QStringLiteral("Score: 0.0% → 100.0%"));
        QVERIFY(!ProposalRow::scoreLine(QJsonObject{{"metrics", QJsonObject{{"baseline_score", 0.5}}}}));
        QCOMPARE(PendingSkillsModel::outcomeSourceLabel(QJsonObject{{"outcome_source", "kanban"}}).value_or(""), QStringLiteral("From a board task"));
        QVERIFY(!PendingSkillsModel::outcomeSourceLabel(QJsonObject{{"outcome_source", "Kanban"}}));
        QVERIFY(!PendingSkillsModel::outcomeSourceLabel(QJsonValue("mixed")));
        const QString generated = PendingSkillsModel::proposalID(QJsonObject{});
        QCOMPARE(generated, generated.toUpper());
        QVERIFY(generated != PendingSkillsModel::proposalID(QJsonObject{}));
    }

    void listDetailAcceptAndReject()
    {
        QVERIFY(writeSkillFile("notes", "# Notes\nold step\n"));
        propose("notes", "# Notes\nnew step\n", QJsonObject{{"baseline_score", 0.625}, {"candidate_score", 0.71}, {"outcome_source", "research"}});
        propose("fresh", "# Fresh\n");
        PendingSkillsSheet sheet(m_endpoint.get());
        PendingSkillsView* view = sheet.view;
        QVERIFY(sheet.showLoaded());
        QCOMPARE(view->model()->state().proposals.size(), 2);
        QTRY_COMPARE(view->listWidget()->findChildren<ProposalRow*>().size(), 2);

        ProposalRow* notesRow = nullptr;
        for (ProposalRow* row : view->listWidget()->findChildren<ProposalRow*>())
            if (row->proposal().value("skill_name") == "notes")
                notesRow = row;
        QVERIFY(notesRow);
        QTest::mouseClick(notesRow, Qt::LeftButton);
        QTRY_VERIFY(view->detailView());
        ProposalDetailView* detail = view->detailView();
        QVERIFY(!detail->staleBanner()->isVisible());
        QVERIFY(detail->findChild<DiffView*>()->lines().contains(DiffView::Line{DiffView::Kind::Added, "+ new step"}));

        QSignalSpy decided(view->model(), &PendingSkillsModel::decisionEnded);
        view->model()->accept();
        QVERIFY(decided.wait(30000));
        QTRY_VERIFY(!view->detailView());
        // The outcome stays readable on the list once the sheet has closed.
        QVERIFY(view->lastDecisionLabel()->isVisible());
        QVERIFY(view->lastDecisionLabel()->text().startsWith("Workflow updated. Version history note: "));
        QFile skill(QDir::homePath() + "/.kavo/skills/notes/SKILL.md");
        QVERIFY(skill.open(QIODevice::ReadOnly));
        QCOMPARE(skill.readAll(), QByteArray("# Notes\nnew step\n"));
        QTRY_COMPARE(view->model()->state().proposals.size(), 1);

        view->dismissAllButton()->click();
        QTRY_VERIFY(view->model()->state().proposals.isEmpty());
        QTRY_COMPARE(view->messageLabel()->text(), QStringLiteral("No pending workflow updates."));
        QVERIFY(!view->dismissAllButton()->isEnabled());
    }

    // Accept asks first; only "Replace" sends the decision.
    void acceptAsksBeforeReplacing()
    {
        QVERIFY(writeSkillFile("asked", "v1\n"));
        propose("asked", "v2\n");
        PendingSkillsSheet sheet(m_endpoint.get());
        PendingSkillsView& view = *sheet.view;
        QVERIFY(sheet.showLoaded());
        view.model()->openProposal(view.model()->state().proposals.value(0));
        QTRY_VERIFY(view.detailView());
        QWidget* detailSheet = view.detailView()->window();
        const auto answer = [&](const QString& button) {
            QMessageBox* box = nullptr;
            QTRY_VERIFY((box = detailSheet->findChild<QMessageBox*>("ProposalReplaceConfirmation")) && box->isVisible());
            QCOMPARE(box->text(), QStringLiteral("Replace current workflow file?"));
            QCOMPARE(box->informativeText(), PendingSkillsModel::confirmationMessage("asked"));
            for (QAbstractButton* candidate : box->buttons())
                if (candidate->text() == button)
                    candidate->click();
        };
        QSignalSpy decided(view.model(), &PendingSkillsModel::decisionEnded);
        view.detailView()->acceptButton()->click();
        answer("Cancel");
        QTRY_VERIFY(!view.model()->state().alert.shown);
        QTest::qWait(100);
        QCOMPARE(decided.count(), 0);
        view.detailView()->acceptButton()->click();
        answer("Replace");
        QVERIFY(decided.wait(30000));
        QVERIFY(view.model()->state().lastDecision.value_or("").startsWith("Workflow updated"));
        QFile skill(QDir::homePath() + "/.kavo/skills/asked/SKILL.md");
        QVERIFY(skill.open(QIODevice::ReadOnly));
        QCOMPARE(skill.readAll(), QByteArray("v2\n"));
    }

    void staleProposalAndFailedReject()
    {
        QVERIFY(writeSkillFile("stale", "v1\n"));
        const QString id = propose("stale", "v2\n");
        QVERIFY(writeSkillFile("stale", "edited\n"));
        PreferencesViewModel store;
        store.setBackend(m_endpoint.get());
        PendingSkillsView view(&store);
        QSignalSpy loaded(view.model(), &PendingSkillsModel::proposalsLoaded);
        view.show();
        QVERIFY(loaded.wait(30000));
        view.model()->openProposal(view.model()->state().proposals.value(0));
        QTRY_VERIFY(view.detailView());
        QVERIFY(view.detailView()->staleBanner()->isVisible());
        QVERIFY(!view.detailView()->acceptButton()->isEnabled());
        QVERIFY(view.detailView()->rejectButton()->isEnabled());

        // Rejected meanwhile by someone else: the reject is refused, and the sheet says so.
        QCOMPARE(callStandinRoute(m_backend, "POST", "evolution/pending_skills/" + id + "/reject"), 200);
        QSignalSpy decided(view.model(), &PendingSkillsModel::decisionEnded);
        view.detailView()->rejectButton()->click();
        QVERIFY(decided.wait(30000));
        QVERIFY(view.detailView());
        QCOMPARE(view.detailView()->resultLabel()->text(), QStringLiteral("Error: could not reject: Proposal not found."));
    }

    // A decision that reaches no server says so with the one text for a failed exchange, never
    // the transport's own error.
    void unreachableDecisionShowsTheFailureText_data()
    {
        QTest::addColumn<bool>("accepting");
        QTest::addColumn<QString>("expected");
        QTest::newRow("accept") << true << QStringLiteral("Error: Backend unavailable.");
        QTest::newRow("reject") << false << QStringLiteral("Error: could not reject: Backend unavailable.");
    }

    void unreachableDecisionShowsTheFailureText()
    {
        QFETCH(bool, accepting);
        QFETCH(QString, expected);
        const QString id = propose("unreachable", "v2\n");
        QVERIFY(!id.isEmpty());
        PreferencesViewModel store;
        store.setBackend(m_endpoint.get());
        PendingSkillsModel model(&store);
        QSignalSpy opened(&model, &PendingSkillsModel::proposalOpenEnded);
        model.openProposal(QJsonObject{{"id", id}});
        QVERIFY(opened.wait(30000));
        QVERIFY(opened.first().first().toBool());

        const QUrl nowhere = unreachableLoopbackURL();
        QVERIFY(nowhere.isValid());
        StaticBackendEndpoint unreachable(nowhere, m_backend.token());
        unreachable.setState(BackendState::ready());
        store.setBackend(&unreachable);
        QSignalSpy decided(&model, &PendingSkillsModel::decisionEnded);
        if (accepting)
            model.accept();
        else
            model.reject();
        QVERIFY(decided.wait(30000));
        QCOMPARE(model.state().resultMessage.value_or(QString()), expected);
        QVERIFY(model.state().showDetail);
        store.setBackend(m_endpoint.get());
        QCOMPARE(callStandinRoute(m_backend, "POST", "evolution/pending_skills/" + id + "/reject"), 200);
    }

    void hostileIdsStayOneSegment()
    {
        PreferencesViewModel store;
        store.setBackend(m_endpoint.get());
        PendingSkillsModel model(&store);
        // Unchecked, this id would fetch the preferences (an object) and show them as a proposal.
        QSignalSpy opened(&model, &PendingSkillsModel::proposalOpenEnded);
        model.openProposal(QJsonObject{{"id", "../../preferences"}});
        QVERIFY(opened.wait(30000));
        QCOMPARE(opened.first().first().toBool(), false);
        QVERIFY(!model.state().showDetail);
    }

    void renders_data() { addAppearanceRows(); }
    void renders()
    {
        const RowAppearance appearance;
        QVERIFY(writeSkillFile("review", "# Review\nRead the diff.\nAsk questions.\n"));
        propose("review", "# Review\nRead the whole diff.\nAsk questions.\nSummarise.\n",
                QJsonObject{{"baseline_score", 0.625}, {"candidate_score", 0.71}, {"outcome_source", "kanban"}});
        PendingSkillsSheet sheet(m_endpoint.get());
        PendingSkillsView* view = sheet.view;
        QVERIFY(sheet.showLoaded());
        QTRY_COMPARE(view->listWidget()->findChildren<ProposalRow*>().size(), 1);
        prepareShot(&sheet.sheet, appearance.look());
        QVERIFY(sheet.sheet.grab().save(shotPath("pending-skills-list-" + appearance.suffix())));
        view->model()->openProposal(view->model()->state().proposals.value(0));
        QTRY_VERIFY(view->detailView());
        view->detailView()->window()->resize(600, 560);
        prepareShot(view->detailView()->window(), appearance.look());
        QVERIFY(view->detailView()->window()->grab().save(shotPath("pending-skills-detail-" + appearance.suffix())));
    }

    void largeDiffOpensQuickly()
    {
        QString before;
        QString after;
        for (int i = 0; i < 20000; ++i) {
            before += QStringLiteral("line %1 of the current workflow\n").arg(i);
            after += QStringLiteral("line %1 of the %2 workflow\n").arg(i).arg(i % 3 ? "current" : "proposed");
        }
        // The time to open it is measured by bench/kavo_bench_plugin_review.
        DiffView view(before, after);
        view.resize(600, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
};

KAVO_TEST(TestPendingSkillsView)
#include "TestPendingSkillsView.moc"
