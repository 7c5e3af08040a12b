#include "chat/bubbles/ActiveToolFace.h"
#include "chat/bubbles/PriorToolsFolder.h"
#include "chat/bubbles/ToolCardRegistry.h"
#include "chat/bubbles/ToolOutputCards.h"
#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/bubbles/ToolWorkPanelView.h"
#include "chat/bubbles/VerbSheenText.h"
#include "chat/bubbles/WorkPanelLayout.h"
#include "chat/bubbles/WorkPanelMicroAppear.h"
#include "chat/bubbles/WorkPanelMotion.h"
#include "chat/engine/ToolCatalogue.h"
#include "chat/engine/WebUnlockOffer.h"
#include "chat/engine/WebUnlockStateStore.h"
#include "design/EffectiveAppearance.h"
#include "design/FailureShake.h"
#include "design/KavoLayout.h"
#include "design/MotionEffectInputs.h"
#include "design/ThemePackLoader.h"
#include "platform/AppClock.h"
#include "support/ChatFixtures.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kPanelThread = QStringLiteral("thread-1");

enum class RunState { Running, Succeeded, Failed };

QString webUnlockText(const QString& host)
{
    const auto offer = WebUnlockOffer::normalized(host, QStringLiteral("https://") + host + QStringLiteral("/page"), {});
    return QStringLiteral("Blocked by a check.\n") + WebUnlockOffer::markerBlock(*offer);
}

QString folderGrantText()
{
    return QStringLiteral("No access yet.\n<<<kavo_grant_folder>>>\n{\"path\": \"~/Documents/Projects\"}\n<<<end>>>");
}

QList<QUuid> ids(const QList<WorkPanelToolItem>& items)
{
    QList<QUuid> result;
    for (const WorkPanelToolItem& item : items)
        result << item.id();
    return result;
}

} // namespace

class TestToolWorkPanel : public QObject
{
    Q_OBJECT
private:
    static ChatMessage tool(const QString& name, RunState state, const QString& text = QStringLiteral("done"),
                            const std::optional<QString>& verb = {})
    {
        ChatMessage message(text, false, BubbleType::tool);
        message.toolName = name;
        message.toolDisplayVerb = verb;
        if (state == RunState::Running) {
            message.isStreaming = true;
        } else {
            message.toolSuccess = state == RunState::Succeeded;
        }
        return message;
    }

private slots:
    void init() { setMotionSettings(false, QStringLiteral("standard")); }

    void emptyPanelDrawsNothing()
    {
        QVERIFY(!WorkPanelLayout::build({}).has_value());
        ToolWorkPanelView panel(kPanelThread, new WebUnlockStateStore(this));
        panel.setTools({});
        QVERIFY(panel.accessibleName().isEmpty());
        QVERIFY(!panel.face()->isVisibleTo(&panel));
        QVERIFY(!panel.folder()->isVisibleTo(&panel));
        panel.resize(300, 50);
        QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(qAlpha(image.pixel(150, 25)), 0);
    }

    void layoutSplits()
    {
        const ChatMessage a = tool(QStringLiteral("read_file"), RunState::Succeeded);
        const ChatMessage b = tool(QStringLiteral("write_file"), RunState::Failed);
        const ChatMessage c = tool(QStringLiteral("search_web"), RunState::Succeeded);
        auto layout = WorkPanelLayout::build({a, b, c});
        QCOMPARE(layout->featured.id(), c.id());
        QCOMPARE(ids(layout->priors), (QList<QUuid>{a.id(), b.id()}));
        QCOMPARE(layout->priorFailureCount(), 1);

        // Two running tools: the later one is featured, the earlier is nowhere.
        const ChatMessage r1 = tool(QStringLiteral("run_shell"), RunState::Running);
        const ChatMessage r2 = tool(QStringLiteral("run_shell"), RunState::Running);
        layout = WorkPanelLayout::build({r1, r2});
        QCOMPARE(layout->featured.id(), r2.id());
        QVERIFY(layout->priors.isEmpty());
        QVERIFY(layout->enableItems.isEmpty());

        // The newest running tool wins over a newer finished one.
        layout = WorkPanelLayout::build({r1, c});
        QCOMPARE(layout->featured.id(), r1.id());
        QCOMPARE(ids(layout->priors), QList<QUuid>{c.id()});

        // A newest finished tool with a web-unlock offer is featured, not repeated as an offer.
        const ChatMessage unlock = tool(QStringLiteral("read_webpage"), RunState::Succeeded, webUnlockText("example.com"));
        layout = WorkPanelLayout::build({a, unlock});
        QCOMPARE(layout->featured.id(), unlock.id());
        QVERIFY(layout->enableItems.isEmpty());

        // An older tool with a capability offer shows as an offer even while it runs.
        ChatMessage capability = tool(QStringLiteral("cli_tools_available"), RunState::Running, QStringLiteral("CLI tools are off."));
        layout = WorkPanelLayout::build({capability, c});
        QCOMPARE(layout->featured.id(), capability.id()); // the newest running tool
        QVERIFY(layout->enableItems.isEmpty());
        layout = WorkPanelLayout::build({capability, r2});
        QCOMPARE(ids(layout->enableItems), QList<QUuid>{capability.id()});
        QVERIFY(layout->priors.isEmpty());
    }

    void folderGrantOffer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("offer");
        QTest::newRow("exact") << "search_filesystem" << true;
        QTest::newRow("surrounding blanks") << "  search_filesystem\n" << true;
        QTest::newRow("other case") << "Search_Filesystem" << false;
        QTest::newRow("other tool") << "read_file" << false;
    }
    void folderGrantOffer()
    {
        QFETCH(QString, name);
        QFETCH(bool, offer);
        QCOMPARE(WorkPanelLayout::carriesOffer(tool(name, RunState::Succeeded, folderGrantText())), offer);
    }

    void webUnlockCardsOfThePanel()
    {
        WebUnlockStateStore store;
        for (const char* host : {"Example.com", "other.org"})
            store.enqueueOffer(*WebUnlockOffer::normalized(QString::fromLatin1(host),
                                                           QStringLiteral("https://") + QString::fromLatin1(host).toLower(), {}),
                               kPanelThread);
        const ChatMessage carrying = tool(QStringLiteral("read_webpage"), RunState::Succeeded, webUnlockText("www.example.com"));
        const ChatMessage running = tool(QStringLiteral("search_web"), RunState::Running);
        QList<WebUnlockOffer> shown = WorkPanelLayout::visibleWebUnlockOffers({carrying, running}, kPanelThread, store);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().host, QStringLiteral("other.org"));
        // Nothing once no tool of the panel runs.
        shown = WorkPanelLayout::visibleWebUnlockOffers({carrying, tool(QStringLiteral("search_web"), RunState::Succeeded)},
                                                        kPanelThread, store);
        QVERIFY(shown.isEmpty());

        // The panel asks the registered card for it and drops it when the offer goes.
        ToolCardProvider hostCard = *ToolCardRegistry::find(ToolOutputCards::webUnlock());
        hostCard.make = [](const ToolOutputPreview& inputs, QWidget* parent) -> QWidget* {
            const std::optional<WebUnlockOffer> offer = WebUnlockOffer::parse(inputs.toolName, inputs.rawText);
            return offer && inputs.threadID == kPanelThread ? new QLabel(offer->host, parent) : nullptr;
        };
        ToolCardRegistry::add(ToolOutputCards::webUnlock(), hostCard);
        ToolWorkPanelView panel(kPanelThread, &store);
        panel.setTools({carrying, running});
        QCOMPARE(panel.webUnlockCardCount(), 1);
        store.clearPendingOffer(QStringLiteral("other.org"), kPanelThread);
        QCOMPARE(panel.webUnlockCardCount(), 0);
        ToolCardRegistry::add(ToolOutputCards::webUnlock(), ToolOutputCards::providers().value(ToolOutputCards::webUnlock()));
    }

    void singleFinishedTool()
    {
        ToolWorkPanelView panel(kPanelThread, new WebUnlockStateStore(this));
        panel.setTools({tool(QStringLiteral("read_file"), RunState::Succeeded)});
        panel.show();
        QVERIFY(!panel.folder()->isVisible());
        QVERIFY(panel.face()->hasToggle());
        QVERIFY(panel.face()->outputRow()->isVisible());
        QCOMPARE(panel.accessibleName(), QStringLiteral("Tool work panel"));
    }

    void detailToggleAndHandoff()
    {
        ToolWorkPanelView panel(kPanelThread, new WebUnlockStateStore(this));
        panel.show();
        const ChatMessage first = tool(QStringLiteral("read_file"), RunState::Succeeded, QStringLiteral("line one\nline two"));
        panel.setTools({first});
        QVERIFY(!panel.featuredPreview());
        panel.toggleFeaturedDetail();
        QVERIFY(panel.viewState().featuredDetailExpanded);
        QVERIFY(panel.featuredPreview());
        QVERIFY(panel.featuredPreview()->inputs().showsRawOutput);

        // A hand-off to a new running tool collapses the detail and beats once.
        const ChatMessage second = tool(QStringLiteral("search_web"), RunState::Running);
        panel.setTools({first, second});
        QVERIFY(!panel.viewState().featuredDetailExpanded);
        QVERIFY(!panel.featuredPreview());
        QCOMPARE(panel.viewState().handoffBeat, 1);
        QVERIFY(panel.lastHandoffAnimation() == MotionAnimation::easeIn(0.34));
        QVERIFY(!panel.face()->hasToggle());

        // Running A with a newer finished B: when A finishes, B takes over without a beat.
        const ChatMessage a = tool(QStringLiteral("run_shell"), RunState::Running);
        const ChatMessage b = tool(QStringLiteral("read_file"), RunState::Succeeded);
        ToolWorkPanelView other(kPanelThread, new WebUnlockStateStore(this));
        other.setTools({a, b});
        QCOMPARE(other.panelLayout()->featured.id(), a.id());
        ChatMessage aDone = a;
        aDone.isStreaming = false;
        aDone.toolSuccess = true;
        other.setTools({aDone, b});
        QCOMPARE(other.panelLayout()->featured.id(), b.id());
        QCOMPARE(other.viewState().handoffBeat, 0);
        QVERIFY(!other.viewState().featuredDetailExpanded);
    }

    void failedFeaturedToolShakesOnce()
    {
        ToolWorkPanelView panel(kPanelThread, new WebUnlockStateStore(this));
        panel.show();
        ChatMessage running = tool(QStringLiteral("run_shell"), RunState::Running);
        panel.setTools({running});
        QVERIFY(!panel.faceShake());
        running.isStreaming = false;
        running.toolSuccess = false;
        panel.setTools({running});
        QVERIFY(panel.faceShake());
        QVERIFY(panel.faceShake()->phase() != 0);
        QVERIFY(panel.face()->hasToggle());
        QCOMPARE(panel.face()->iconSymbol(), QStringLiteral("xmark.circle.fill"));
        // Once done the effect is taken off the face again (a loaded machine may take a while).
        QTRY_VERIFY_WITH_TIMEOUT(!panel.faceShake(), 30000);
        QVERIFY(!panel.face()->graphicsEffect());
        panel.setTools({running}); // the same failure again does not shake
        QVERIFY(!panel.faceShake());
        // Another failed tool becoming featured shakes again.
        ChatMessage another = tool(QStringLiteral("write_file"), RunState::Failed);
        panel.setTools({running, another});
        QVERIFY(panel.faceShake() && panel.faceShake()->phase() != 0);
    }

    // The shake's steps run late (its clock stands still while real time passes well beyond the
    // shake's length): the effect stays while any shake runs and goes as the last one ends.
    void lateShakeEffectGoesWhenShakeEnds_data()
    {
        QTest::addColumn<int>("secondFailureAfterSteps");
        QTest::newRow("one failure") << -1;
        QTest::newRow("another failure while it shakes") << 2;
    }
    void lateShakeEffectGoesWhenShakeEnds()
    {
        QFETCH(int, secondFailureAfterSteps);
        ManualClock clock;
        ToolWorkPanelView panel(kPanelThread, new WebUnlockStateStore(this));
        panel.setMotionInputs(MotionEffectInputs{nullptr, &clock});
        panel.show();
        ChatMessage running = tool(QStringLiteral("run_shell"), RunState::Running);
        panel.setTools({running});
        running.isStreaming = false;
        running.toolSuccess = false;
        panel.setTools({running});
        QVERIFY(panel.faceShake() && panel.faceShake()->isShaking());
        QTest::qWait(FailureShake::stepMs * (FailureShake::stepCount + 2) * 2);
        QVERIFY(panel.faceShake());
        QCOMPARE(panel.face()->graphicsEffect(), panel.faceShake());

        // A sequence is stepCount steps after its start, and comes to rest one step later.
        int restsAfterSteps = FailureShake::stepCount;
        if (secondFailureAfterSteps >= 0) {
            clock.advance(FailureShake::stepMs * secondFailureAfterSteps);
            panel.setTools({running, tool(QStringLiteral("write_file"), RunState::Failed)});
            restsAfterSteps += secondFailureAfterSteps;
        }
        for (int step = std::max(0, secondFailureAfterSteps); step < restsAfterSteps; ++step) {
            QVERIFY2(panel.faceShake() && panel.face()->graphicsEffect() == panel.faceShake(),
                     qPrintable(QStringLiteral("step %1").arg(step)));
            clock.advance(FailureShake::stepMs);
        }
        QVERIFY(!panel.faceShake());
        QVERIFY(!panel.face()->graphicsEffect());
    }

    void folderLabel_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("failures");
        QTest::addColumn<QString>("failureText");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("none") << 0 << 0 << "" << "0 prior tools";
        QTest::newRow("one failed") << 3 << 1 << "1 failed" << "3 prior tools, 1 failed";
        QTest::newRow("two failed") << 4 << 2 << "2 failed" << "4 prior tools, 2 failed";
    }
    void folderLabel()
    {
        QFETCH(int, count);
        QFETCH(int, failures);
        QFETCH(QString, failureText);
        QFETCH(QString, spoken);
        QCOMPARE(PriorToolsFolder::failureText(failures), failureText);
        QCOMPARE(PriorToolsFolder::accessibilityText(count, failures), spoken);
    }

    void folderOfTwoRunningToolsShowsZero()
    {
        ToolWorkPanelView panel(kPanelThread, new WebUnlockStateStore(this));
        panel.setTools({tool(QStringLiteral("run_shell"), RunState::Running), tool(QStringLiteral("run_shell"), RunState::Running)});
        panel.show();
        QVERIFY(panel.folder()->isVisible());
        QCOMPARE(panel.folder()->countLabel()->text(), QStringLiteral("0"));
        QVERIFY(!panel.folder()->failureLabel()->isVisible());
        QCOMPARE(panel.folder()->accessibleName(), QStringLiteral("0 prior tools"));
    }

    void folderRowsStayOpen()
    {
        ToolWorkPanelView panel(kPanelThread, new WebUnlockStateStore(this));
        const ChatMessage a = tool(QStringLiteral("read_file"), RunState::Succeeded, QStringLiteral("alpha"),
                                   QStringLiteral("Reading file\u2026"));
        const ChatMessage b = tool(QStringLiteral("write_file"), RunState::Failed, QStringLiteral("beta"));
        const ChatMessage c = tool(QStringLiteral("search_web"), RunState::Succeeded, QStringLiteral("gamma"));
        const ChatMessage d = tool(QStringLiteral("run_shell"), RunState::Succeeded, QStringLiteral("delta"));
        panel.setTools({a, b, c, d});
        panel.show();
        PriorToolsFolder* folder = panel.folder();
        QCOMPARE(folder->countLabel()->text(), QStringLiteral("3"));
        QVERIFY(folder->failureLabel()->isVisible());
        QCOMPARE(folder->failureLabel()->text(), QStringLiteral("1 failed"));
        QVERIFY(!folder->rowsWidget()->isVisible());
        folder->disclosureButton()->click();
        QVERIFY(panel.viewState().priorExpanded);
        QVERIFY(folder->rowsWidget()->isVisible());
        QCOMPARE(folder->rowButton(a.id())->accessibleName(), QStringLiteral("Reading file, Completed"));
        QCOMPARE(folder->rowButton(b.id())->accessibleName(), QStringLiteral("Write file, Failed"));
        QCOMPARE(folder->rowButton(a.id())->accessibleDescription(), QStringLiteral("Shows tool output"));

        folder->rowButton(a.id())->click();
        folder->rowButton(b.id())->click();
        QCOMPARE(panel.viewState().expandedPriorIDs, (QSet<QUuid>{a.id(), b.id()}));
        QVERIFY(folder->rowPreview(a.id()) && folder->rowPreview(b.id()));
        QVERIFY(folder->rowPreview(a.id())->inputs().showsRawOutput);
        QCOMPARE(folder->rowButton(a.id())->accessibleDescription(), QStringLiteral("Hides tool output"));

        // Closing and reopening the folder (the count opens it too), and a hand-off, keep both rows open.
        folder->disclosureButton()->click();
        QVERIFY(!folder->rowsWidget()->isVisible());
        QTest::mouseClick(folder->countLabel()->parentWidget(), Qt::LeftButton, {},
                          folder->countLabel()->geometry().center());
        QVERIFY(folder->rowsWidget()->isVisible());
        const ChatMessage e = tool(QStringLiteral("search_web"), RunState::Running);
        panel.setTools({a, b, c, d, e});
        QCOMPARE(folder->countLabel()->text(), QStringLiteral("4"));
        QVERIFY(folder->rowPreview(a.id()) && folder->rowPreview(b.id()));
        QVERIFY(!folder->rowPreview(c.id()));

        // The panel's state restores a rebuilt panel as it was.
        ToolWorkPanelView rebuilt(kPanelThread, new WebUnlockStateStore(this));
        rebuilt.setViewState(panel.viewState());
        rebuilt.setTools({a, b, c, d, e});
        QVERIFY(rebuilt.folder()->rowPreview(a.id()));
        QVERIFY(rebuilt.folder()->isExpanded());
    }

    void priorResultsWritesSayWhatTheySaved()
    {
        const QString reply = QStringLiteral("{\"ok\": true, \"deduped\": %1, \"project\": {\"title\": \"Q3 report\"}, "
                                             "\"revision\": {\"number\": 1}}");
        const QString commit = QStringLiteral("commit_results_deliverable");
        const QString saving = QStringLiteral("Saving to Results");
        const ChatMessage saved = tool(commit, RunState::Succeeded, reply.arg(QStringLiteral("false")), saving);
        const ChatMessage held = tool(commit, RunState::Succeeded, reply.arg(QStringLiteral("true")), saving);
        const ChatMessage refused = tool(commit, RunState::Failed, QStringLiteral("{\"ok\": false, \"error\": \"no\"}"), saving);
        ToolWorkPanelView panel(kPanelThread, new WebUnlockStateStore(this));
        panel.setTools({saved, held, refused, tool(QStringLiteral("search_web"), RunState::Succeeded)});
        panel.show();
        PriorToolsFolder* folder = panel.folder();
        folder->disclosureButton()->click();
        QCOMPARE(folder->rowButton(saved.id())->accessibleName(), QStringLiteral("Saving to Results, Completed"));
        QCOMPARE(folder->rowButton(held.id())->accessibleName(), QStringLiteral("Already in Results, Nothing new saved"));
        QCOMPARE(folder->rowButton(refused.id())->accessibleName(), QStringLiteral("Saving to Results, Failed"));
        QCOMPARE(folder->failureLabel()->text(), QStringLiteral("1 failed"));
        folder->rowButton(held.id())->click();
        QVERIFY(folder->rowPreview(held.id()));
        QCOMPARE(folder->rowPreview(held.id())->headerSymbol(), QStringLiteral("info.circle"));
        QCOMPARE(folder->rowPreview(held.id())->headerLabel()->text(), QStringLiteral("Already in Results"));
    }

    void longTextsNeverWidenThePanel()
    {
        const QString token = QString(600, QLatin1Char('x'));
        ChatMessage running = tool(QStringLiteral("run_shell"), RunState::Running, token, token);
        running.toolDisplayDetail = token;
        running.toolArgsSummary = token;
        ChatMessage finished = tool(QStringLiteral("read_file"), RunState::Succeeded, token + QLatin1Char('\n') + token, token);
        ToolWorkPanelView panel(kPanelThread, new WebUnlockStateStore(this));
        panel.setTools({finished, running});
        panel.folder()->toggleExpanded();
        panel.folder()->toggleRow(panel.panelLayout()->priors.first(), false);
        QVERIFY2(panel.minimumSizeHint().width() <= 320, qPrintable(QString::number(panel.minimumSizeHint().width())));
        panel.resize(320, 400);
        panel.show();
        QVERIFY(panel.face()->width() <= 320 - 24);
    }

    void disclosureAnimation_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<MotionAnimation>("animation");
        QTest::addColumn<double>("appear");
        QTest::newRow("reduce motion") << true << "vivid" << MotionAnimation::linear(0.08) << 0.08;
        QTest::newRow("calm") << false << "calm" << MotionAnimation::linear(0.08) << 0.08;
        QTest::newRow("vivid") << false << "vivid" << MotionAnimation::spring(0.275, 0.75) << 0.12;
        QTest::newRow("standard") << false << "standard" << MotionAnimation::spring(0.22, 0.8) << 0.12;
        QTest::newRow("unknown") << false << "wild" << MotionAnimation::spring(0.22, 0.8) << 0.12;
    }
    void disclosureAnimation()
    {
        QFETCH(bool, reduce);
        QFETCH(QString, preference);
        QFETCH(MotionAnimation, animation);
        QFETCH(double, appear);
        setMotionSettings(reduce, preference);
        const MotionContext context = WorkPanelMotion::currentContext();
        QCOMPARE(WorkPanelMotion::disclosure(context), animation);
        QCOMPARE(WorkPanelMotion::appearDuration(context), appear);
    }

    void microAppear()
    {
        // Disabled: fully visible at once, reported exactly once.
        QWidget still;
        int reports = 0;
        auto* disabled = new WorkPanelMicroAppear(&still, false, MotionContext{}, [&reports] { ++reports; });
        still.show();
        QCOMPARE(disabled->contentOpacity(), 1.0);
        QCOMPARE(reports, 1);
        still.hide();
        still.show();
        QCOMPARE(reports, 1);

        // Reduce motion still fades, in 0.08 s, then reports once.
        QWidget fading;
        int fadeReports = 0;
        MotionContext reduced;
        reduced.reduceMotion = true;
        auto* appear = new WorkPanelMicroAppear(&fading, true, reduced, [&fadeReports] { ++fadeReports; });
        QCOMPARE(appear->contentOpacity(), 0.0);
        fading.show();
        QVERIFY(appear->isStarted());
        QCOMPARE(appear->duration(), 0.08);
        QCOMPARE(fadeReports, 0);
        QTRY_VERIFY(appear->isCompleted());
        QCOMPARE(fadeReports, 1);
        QCOMPARE(appear->contentOpacity(), 1.0);
        QVERIFY(!fading.graphicsEffect());
        appear->setEnabled(false);
        QCOMPARE(fadeReports, 1);
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        const bool dark = appearance.look() == KavoAppearance::Dark;

        QWidget host;
        host.resize(520, 640);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(246, 246, 246));
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&host);
        column->setSpacing(12);
        KavoLayoutEnvironment::setLayout(&host, KavoLayout(layout));

        auto* runningPanel = new ToolWorkPanelView(kPanelThread, new WebUnlockStateStore(&host), &host);
        ChatMessage runningTool = tool(QStringLiteral("search_web"), RunState::Running, QString(), QStringLiteral("Searching the web\u2026"));
        runningTool.toolDisplayDetail = QStringLiteral("query: qt widgets offscreen rendering");
        runningTool.toolArgsSummary = QStringLiteral("{\"query\": \"qt widgets\"}");
        runningPanel->setTools({tool(QStringLiteral("read_file"), RunState::Succeeded), runningTool});

        auto* finishedPanel = new ToolWorkPanelView(kPanelThread, new WebUnlockStateStore(&host), &host);
        finishedPanel->setTools({tool(QStringLiteral("read_file"), RunState::Succeeded, QStringLiteral("{\"a\": 1, \"b\": [1, 2, 3]}"),
                                      QStringLiteral("Reading file\u2026")),
                                 tool(QStringLiteral("write_file"), RunState::Failed, QStringLiteral("Permission denied")),
                                 tool(QStringLiteral("run_shell"), RunState::Succeeded, QStringLiteral("/home/user/report.txt"))});
        finishedPanel->toggleFeaturedDetail();
        finishedPanel->folder()->toggleExpanded();

        auto* failedPanel = new ToolWorkPanelView(kPanelThread, new WebUnlockStateStore(&host), &host);
        failedPanel->setTools({tool(QStringLiteral("download_file"), RunState::Failed, QStringLiteral("HTTP 404"))});

        column->addWidget(runningPanel);
        column->addWidget(finishedPanel);
        column->addWidget(failedPanel);
        column->addStretch(1);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::qWait(50);
        const QString name = QStringLiteral("/tmp/toolviews-panel-%1-%2.png")
                                 .arg(appearance.suffix(),
                                      layout == int(KavoLayout::Modern) ? QStringLiteral("modern") : QStringLiteral("classic"));
        QVERIFY(host.grab().save(name));

        // Geometry: the face sits 12 points inside its panel and the panels stack without overlap.
        QCOMPARE(runningPanel->face()->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(runningPanel->face()->mapTo(runningPanel, QPoint(0, 0)), QPoint(12, 12));
        QVERIFY(runningPanel->geometry().bottom() < finishedPanel->geometry().top());
        QVERIFY(finishedPanel->geometry().bottom() < failedPanel->geometry().top());
        QCOMPARE(runningPanel->face()->titleText(), QStringLiteral("Searching the web\u2026"));
        QVERIFY(finishedPanel->featuredPreview()->isVisible());
        QCOMPARE(failedPanel->face()->accessibleName(), QStringLiteral("Download file, Failed"));
    }
};

KAVO_TEST(TestToolWorkPanel)
#include "TestToolWorkPanel.moc"
