#include "app/AwaitTask.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/BackendState.h"
#include "app/StaticBackendEndpoint.h"
#include "design/KavoTheme.h"
#include "kanban/KanbanBoardView.h"
#include "kanban/KanbanDrawerActionBar.h"
#include "kanban/KanbanDrawerRunsSection.h"
#include "kanban/KanbanDrawerTriageBox.h"
#include "platform/FileReveal.h"
#include "kanban/KanbanTaskDrawer.h"
#include "kanban/KanbanViewModel.h"
#include "support/EndpointJsonRequest.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

QString drawerSectionsStatus(const KanbanViewModel& model, const QString& id)
{
    for (const KanbanTask& task : model.tasks()) {
        if (task.id == id)
            return task.status;
    }
    return QStringLiteral("<absent>");
}

QStringList drawerSectionsTexts(QWidget* box)
{
    QStringList texts;
    for (QLabel* label : box->findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

} // namespace

// The drawer's runs, similar tasks and moves against the stand-in.
class TestKanbanDrawerSections : public QObject
{
    Q_OBJECT
private:
    StandinBackend m_backend;
    std::unique_ptr<StaticBackendEndpoint> m_endpoint;

    std::optional<QJsonObject> request(const QString& path, const QByteArray& method, const std::optional<QJsonObject>& body)
    {
        return endpointJsonRequest(m_endpoint.get(), path, method, body);
    }

    QString createTask(const QString& title)
    {
        const std::optional<QJsonObject> created = request("kanban/tasks", "POST", QJsonObject{{"title", title}});
        return created ? created->value("id").toString() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_backend.start(), qPrintable(m_backend.standardError()));
        m_endpoint = std::make_unique<StaticBackendEndpoint>(m_backend.baseUrl(), m_backend.token());
        m_endpoint->setState(BackendState::ready());
        // No dispatcher: tasks stay where the test puts them.
        QVERIFY(request("preferences", "POST", QJsonObject{{"_config_kanban", QJsonObject{{"enabled", false}}}}));
    }

    void cleanupTestCase()
    {
        m_endpoint.reset();
        m_backend.stop();
    }

    void outcomeLabelsAndColours_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("colour");
        QTest::newRow("gave up") << "gave_up" << "Gave up" << "red";
        QTest::newRow("crashed") << "crashed" << "crashed" << "red";
        QTest::newRow("parse failure") << "parse_failure" << "parse_failure" << "red";
        QTest::newRow("completed") << "completed" << "completed" << "green";
        QTest::newRow("done") << "done" << "done" << "green";
        QTest::newRow("active") << "active" << "active" << "blue";
        QTest::newRow("other") << "blocked" << "blocked" << "secondary";
        QTest::newRow("empty") << "" << "" << "secondary";
    }

    void outcomeLabelsAndColours()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, label);
        QFETCH(QString, colour);
        const KavoAppearance look = KavoAppearance::Light;
        const QColor secondary(1, 2, 3);
        const QHash<QString, QColor> expected{{"red", KavoSystemColors::red(look)},
                                              {"green", KavoSystemColors::green(look)},
                                              {"blue", KavoSystemColors::blue(look)},
                                              {"secondary", secondary}};
        QCOMPARE(KanbanDrawerRunsSection::outcomeLabel(outcome), label);
        QCOMPARE(KanbanDrawerRunsSection::outcomeColor(outcome, secondary, look), expected.value(colour));
    }

    void scoresAndReasons()
    {
        QCOMPARE(KanbanDrawerRunsSection::scoreText(0.873), QStringLiteral("87% match"));
        QCOMPARE(KanbanDrawerRunsSection::scoreText(1.0), QStringLiteral("100% match"));
        QCOMPARE(KanbanDrawerRunsSection::scoreText(0.0), QStringLiteral("0% match"));
        QCOMPARE(KanbanDrawerRunsSection::scoreText(0.5), QStringLiteral("50% match"));
        QCOMPARE(KanbanDrawerActionBar::blockReason(QString()), QStringLiteral("manual"));
        QCOMPARE(KanbanDrawerActionBar::blockReason("  "), QStringLiteral("  "));
        QCOMPARE(KanbanDrawerActionBar::blockReason("waiting on legal"), QStringLiteral("waiting on legal"));
    }

    // A long summary shows its first six lines whole, in a drawer of a laptop screen's height, and
    // ends them with "…".
    void aLongSummaryShowsWholeLines()
    {
        const QString id = createTask(QStringLiteral("Walk task: check the logs"));
        QVERIFY(!id.isEmpty());
        const QString summary = QStringLiteral("Here is a short plan for: Walk task: check the logs\n\n1. Look at what is there\n"
                                               "2. Change one thing\n\n| Step | What to do | Minutes |\n|---|---|---|\n"
                                               "| 1 | Look | 5 |\n| 2 | Change | 10 |\nDone.");
        QVERIFY(request("test/kanban/run", "POST",
                        QJsonObject{{"task_id", id}, {"attempt", 1}, {"outcome", "completed"}, {"summary", summary}}));
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 5000);
        KanbanTaskDrawer drawer(&model, id);
        drawer.resize(600, 700);
        drawer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&drawer));
        KanbanDrawerRunsSection* runs = drawer.runsSection();
        QTRY_COMPARE_WITH_TIMEOUT(runs->runBoxes().size(), 1, 5000);
        QLabel* shown = nullptr;
        for (QLabel* label : runs->runBoxes().at(0)->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Here is")))
                shown = label;
        }
        QVERIFY(shown);
        // As tall as the same label with the first six lines, less than with seven.
        const auto heightOfLines = [shown, &summary](int count) {
            QLabel probe(summary.split(QLatin1Char('\n')).mid(0, count).join(QLatin1Char('\n')));
            probe.setTextFormat(Qt::PlainText);
            probe.setWordWrap(true);
            probe.setFont(shown->font());
            probe.setTextInteractionFlags(shown->textInteractionFlags());
            return probe.heightForWidth(shown->width());
        };
        QTRY_VERIFY2(shown->height() >= heightOfLines(6) && shown->height() < heightOfLines(7),
                     qPrintable(QStringLiteral("%1 high, six lines %2, seven %3")
                                    .arg(shown->height())
                                    .arg(heightOfLines(6))
                                    .arg(heightOfLines(7))));
        // The cut reads as one: the sixth line ends with "…".
        QTRY_COMPARE(shown->text().split(QLatin1Char('\n')).size(), 6);
        QVERIFY2(shown->text().endsWith(QChar(0x2026)), qPrintable(shown->text()));
    }

    // On a board as short as a small window's, the drawer stays inside it: the action bar whole
    // at the bottom and the sections above it scrolled into view one after the other.
    void drawerOnAShortBoardKeepsEveryControlWhole()
    {
        const QString id = createTask(QStringLiteral("Water the tomatoes"));
        QVERIFY(!id.isEmpty());
        QVERIFY(request("test/kanban/run", "POST",
                        QJsonObject{{"task_id", id}, {"attempt", 1}, {"outcome", "completed"},
                                    {"summary", "Here is a short plan\n\n1. Look\n2. Change one thing\n3. Check"}}));
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(drawerSectionsStatus(model, id) != QStringLiteral("<absent>"), 5000);
        KanbanBoardView board(&model, false, std::nullopt);
        board.resize(960, 440);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        model.setSelectedTaskID(id);
        auto* drawer = qobject_cast<KanbanTaskDrawer*>(board.drawer());
        QVERIFY(drawer);
        QTRY_COMPARE_WITH_TIMEOUT(drawer->runsSection()->runBoxes().size(), 1, 5000);
        QTRY_VERIFY(!board.leavingDrawer() && !drawer->graphicsEffect());
        const auto wholeIn = [](QWidget* widget, QWidget* outer) {
            const QRect frame(widget->mapTo(outer, QPoint(0, 0)), widget->size());
            return widget->isVisibleTo(outer) && outer->rect().contains(frame);
        };
        QVERIFY2(drawer->height() <= board.height(), qPrintable(QString::number(drawer->height())));
        for (QWidget* control : drawer->actionBar()->findChildren<QWidget*>()) {
            if (control->isVisibleTo(drawer))
                QVERIFY2(wholeIn(control, &board), qPrintable(control->metaObject()->className()));
        }
        QVERIFY(wholeIn(drawer->closeButton(), drawer));
        QVERIFY(board.grab().save(shotPath("kanban-drawer-short-board")));
        // What the body cannot show at once it scrolls to: the title at the top, the runs at the end.
        QScrollArea* body = drawer->body();
        body->verticalScrollBar()->setValue(0);
        QVERIFY(wholeIn(drawer->titleLabel(), body->viewport()));
        body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
        QVERIFY(wholeIn(drawer->runsSection()->parentWidget()->parentWidget(), body->viewport()));
        // The runs keep their lines, scrolling on their own.
        for (QLabel* line : drawer->runsSection()->runBoxes().at(0)->findChildren<QLabel*>())
            QVERIFY2(line->height() >= line->heightForWidth(line->width()),
                     qPrintable(QStringLiteral("%1: %2 high of %3").arg(line->text()).arg(line->height()).arg(line->heightForWidth(line->width()))));
        model.stop();
    }

    void runsSimilarTasksAndMoves()
    {
        const QString id = createTask(QStringLiteral("Fix the login form"));
        const QString twin = createTask(QStringLiteral("Fix the login page"));
        QVERIFY(!id.isEmpty() && !twin.isEmpty());
        QVERIFY(request("test/kanban/run", "POST",
                        QJsonObject{{"task_id", id}, {"attempt", 1}, {"outcome", "crashed"}, {"summary", " "},
                                    {"error", "Traceback: boom"}, {"tail_excerpt", "last line"}}));
        QVERIFY(request("test/kanban/run", "POST",
                        QJsonObject{{"task_id", id}, {"attempt", 2}, {"outcome", "gave_up"},
                                    {"typed_reason", "missing_input"}, {"next_action", "Ask for the form URL"}}));
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QTRY_VERIFY_WITH_TIMEOUT(model.connected(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(drawerSectionsStatus(model, id), QStringLiteral("ready"), 5000);

        KanbanTaskDrawer drawer(&model, id);
        drawer.resize(520, 900);
        drawer.show();
        KanbanDrawerRunsSection* runs = drawer.runsSection();
        QTRY_COMPARE_WITH_TIMEOUT(runs->runBoxes().size(), 2, 5000);
        QVERIFY(!runs->emptyRunsLabel()->isVisibleTo(runs));
        // The latest attempt comes first.
        const QStringList latest = drawerSectionsTexts(runs->runBoxes().at(0));
        QVERIFY2(latest.contains("Attempt 2") && latest.contains("Gave up") && latest.contains("Missing Input")
                     && latest.contains("Next: Ask for the form URL"),
                 qPrintable(latest.join('|')));
        const QStringList first = drawerSectionsTexts(runs->runBoxes().at(1));
        QCOMPARE(first, (QStringList{"Attempt 1", "crashed", " ", "Traceback: boom", "last line"}));
        QTRY_VERIFY_WITH_TIMEOUT(!runs->similarRows().isEmpty(), 5000);
        QCOMPARE(runs->similarRows().at(0)->objectName(), twin);
        QLabel* score = runs->similarRows().at(0)->findChild<QLabel*>("KanbanSimilarScore");
        QVERIFY(score);
        QCOMPARE(score->text(), QStringLiteral("75% match"));

        // Ready: the reason field, Block and Cancel.
        KanbanDrawerActionBar* bar = drawer.actionBar();
        QVERIFY(bar->blockButton()->isVisibleTo(bar));
        QVERIFY(bar->reasonField()->isVisibleTo(bar));
        QCOMPARE(bar->cancelButton()->text(), QStringLiteral("Cancel"));
        QVERIFY(!bar->unblockButton()->isVisibleTo(bar));
        QVERIFY(!bar->restartButton()->isVisibleTo(bar));
        QVERIFY(drawer.grab().save(shotPath("kanban-drawer-runs")));

        // Return in the field sends nothing; Block sends the typed reason and keeps it.
        QTest::keyClicks(bar->reasonField(), "waiting on legal");
        QTest::keyClick(bar->reasonField(), Qt::Key_Return);
        QTest::qWait(300);
        QCOMPARE(drawerSectionsStatus(model, id), QStringLiteral("ready"));
        bar->blockButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(drawerSectionsStatus(model, id), QStringLiteral("blocked"), 5000);
        QCOMPARE(bar->reasonField()->text(), QStringLiteral("waiting on legal"));
        QCOMPARE(request("kanban/tasks/" + id, "GET", std::nullopt).value_or(QJsonObject()).value("metadata").toObject().value("block_reason").toString(),
                 QStringLiteral("waiting on legal"));
        QTRY_VERIFY_WITH_TIMEOUT(bar->unblockButton()->isVisibleTo(bar), 5000);
        QCOMPARE(bar->unblockButton()->toolTip(), QStringLiteral("Move back to Ready and retry"));
        QCOMPARE(bar->cancelButton()->text(), QStringLiteral("Cancel task"));

        // Cancel is guarded while its request runs, then the task offers Restart.
        bar->cancelButton()->click();
        QVERIFY(!bar->cancelButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(drawerSectionsStatus(model, id), QStringLiteral("cancelled"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(bar->restartButton()->isVisibleTo(bar), 5000);
        QVERIFY(!bar->cancelButton()->isVisibleTo(bar));
        bar->restartButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(drawerSectionsStatus(model, id) != QStringLiteral("cancelled"), 5000);

        // A similar task becomes the selection; Close clears it.
        QTest::mouseClick(runs->similarRows().at(0), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(model.selectedTaskID(), std::optional<QString>(twin));
        bar->closeButton()->click();
        QVERIFY(!model.selectedTaskID());
        model.stop();
    }

    void runFolderLookup_data()
    {
        QTest::addColumn<QJsonObject>("taskMetadata");
        QTest::addColumn<QJsonObject>("runMetadata");
        QTest::addColumn<QString>("folder");
        QTest::newRow("task entry wins") << QJsonObject{{"web_act_run_dir", "~/runs/a"}}
                                         << QJsonObject{{"web_act_run_dir", "/b"}} << "~/runs/a";
        QTest::newRow("run entry") << QJsonObject{{"web_act_run_dir", ""}} << QJsonObject{{"web_act_run_dir", "/b"}} << "/b";
        QTest::newRow("artifact script gives its folder")
            << QJsonObject{} << QJsonObject{{"artifact_paths", QJsonArray{3, "/tmp/x", " /w/web_runs/7/step.py "}}}
            << "/w/web_runs/7";
        QTest::newRow("none") << QJsonObject{} << QJsonObject{{"artifact_paths", QJsonArray{"/tmp/x.py"}}} << "<none>";
    }

    void runFolderLookup()
    {
        QFETCH(QJsonObject, taskMetadata);
        QFETCH(QJsonObject, runMetadata);
        QFETCH(QString, folder);
        KanbanTask task;
        task.metadata = taskMetadata;
        KanbanRun run;
        run.metadata = runMetadata;
        QCOMPARE(KanbanTaskDrawer::runFolder(task, {run}).value_or("<none>"), folder);
        QCOMPARE(KanbanTaskDrawer::expandedRunFolder("~/runs/a"), QDir::homePath() + "/runs/a");
        QCOMPARE(KanbanTaskDrawer::expandedRunFolder("/abs/~x"), QStringLiteral("/abs/~x"));
    }

    void revealParentsAndTriageReassignment()
    {
        const QString parent = createTask(QStringLiteral("Collect the figures"));
        const std::optional<QJsonObject> created = request(
            "kanban/tasks", "POST",
            QJsonObject{{"title", "Summarise the figures"}, {"assignee", "triage"}, {"parent_ids", QJsonArray{parent}},
                        {"metadata", QJsonObject{{"web_act_run_dir", "~/runs/a"}}}});
        QVERIFY(created);
        const QString id = created->value("id").toString();
        QVERIFY(request("kanban/tasks/" + id, "PATCH", QJsonObject{{"status", "blocked"}}));
        QStringList revealed;
        FileReveal::setHandlerForTesting([&revealed](const QString& path) { revealed.append(path); });
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QTRY_COMPARE_WITH_TIMEOUT(drawerSectionsStatus(model, id), QStringLiteral("blocked"), 5000);
        KanbanTaskDrawer drawer(&model, id);
        drawer.resize(520, 900);
        drawer.show();
        QVERIFY(drawer.revealButton()->isVisibleTo(&drawer));
        QCOMPARE(drawer.revealButton()->text(), QStringLiteral("Show in File Manager"));
        QCOMPARE(drawer.revealButton()->toolTip(), QStringLiteral("~/runs/a"));
        drawer.revealButton()->click();
        QCOMPARE(revealed, QStringList{QDir::homePath() + "/runs/a"});
        FileReveal::setHandlerForTesting(nullptr);
        QVERIFY(drawer.parentsLabel()->isVisibleTo(&drawer));
        QCOMPARE(drawer.parentsLabel()->text(), parent);

        KanbanDrawerTriageBox* triage = drawer.triageBox();
        QVERIFY(triage->isVisibleTo(&drawer));
        QVERIFY(!triage->reassignButton()->isEnabled());
        QCOMPARE(triage->picker()->itemText(0), QStringLiteral("Select profile\u2026"));
        QCOMPARE(triage->picker()->findData("triage"), -1);
        const int general = triage->picker()->findData("general");
        QVERIFY(general > 0);
        triage->picker()->setCurrentIndex(general);
        QVERIFY(triage->reassignButton()->isEnabled());
        QVERIFY(drawer.grab().save(shotPath("kanban-drawer-triage")));
        triage->reassignButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!triage->isVisibleTo(&drawer), 5000);
        QCOMPARE(request("kanban/tasks/" + id, "GET", std::nullopt).value_or(QJsonObject()).value("assignee").toString(),
                 QStringLiteral("general"));
        model.stop();
    }

    void doneTaskShowsOnlyClose()
    {
        const QString id = createTask(QStringLiteral("Archive the notes"));
        QVERIFY(request("kanban/tasks/" + id, "PATCH", QJsonObject{{"status", "done"}}));
        KanbanViewModel model;
        model.start(m_endpoint.get());
        QTRY_COMPARE_WITH_TIMEOUT(drawerSectionsStatus(model, id), QStringLiteral("done"), 5000);
        KanbanTaskDrawer drawer(&model, id);
        drawer.show();
        KanbanDrawerActionBar* bar = drawer.actionBar();
        for (QWidget* item : std::initializer_list<QWidget*>{bar->unblockButton(), bar->cancelButton(), bar->blockButton(),
                                                             bar->restartButton(), bar->reasonField()})
            QVERIFY(!item->isVisibleTo(bar));
        QVERIFY(bar->closeButton()->isVisibleTo(bar));
        // Without runs: the heading and "No attempts yet."
        QTest::qWait(300);
        QVERIFY(drawer.runsSection()->runBoxes().isEmpty());
        QVERIFY(drawer.runsSection()->emptyRunsLabel()->isVisibleTo(drawer.runsSection()));
        model.stop();
    }
};

KAVO_TEST(TestKanbanDrawerSections)
#include "TestKanbanDrawerSections.moc"
