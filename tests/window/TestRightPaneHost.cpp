#include "activity/ActivityFeedView.h"
#include "activity/ActivityViewModel.h"
#include "activity/AttentionStripView.h"
#include "activity/SubagentTracker.h"
#include "activity/TerminalState.h"
#include "activity/TerminalView.h"
#include "chat/approvals/ShellApprovalReviewStrip.h"
#include "chat/approvals/ShellConfirmPoller.h"
#include "chat/engine/ChatViewModel.h"
#include "design/KavoLayout.h"
#include "design/KavoSurfaceModifier.h"
#include "design/RightPane.h"
#include "design/ThemeLookup.h"
#include "memory/MemoryInspectorView.h"
#include "memory/MemoryInspectorViewModel.h"
#include "mesh/MeshActivityView.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "settings/PluginDashboardView.h"
#include "settings/PluginDashboardViewModel.h"
#include "support/TestFixtures.h"
#include "support/RightPaneHostModels.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/LiveViewPanel.h"
#include "window/RightPaneHost.h"
#include "window/SessionStatusCardView.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using PaneKind = AttentionStripView::AttentionKind;

QString paneHostFailureEvent(const QString& job, const QString& state, qint64 seq)
{
    const QJsonObject event{{"source", "cron"}, {"state", state}, {"job_id", job}, {"seq", seq},
                            {"ts_ms", QDateTime::currentMSecsSinceEpoch()}, {"summary", "nightly digest"}};
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

QString paneHostViewClass(RightPane pane)
{
    switch (pane) {
    case RightPane::none:
        return QStringLiteral("QWidget");
    case RightPane::terminal:
        return QStringLiteral("TerminalView");
    case RightPane::liveView:
        return QStringLiteral("LiveViewPanel");
    case RightPane::pluginDashboard:
        return QStringLiteral("PluginDashboardView");
    case RightPane::activity:
        return QStringLiteral("RightPaneActivityColumn");
    case RightPane::mesh:
        return QStringLiteral("MeshActivityView");
    case RightPane::memory:
        return QStringLiteral("MemoryInspectorView");
    }
    return {};
}

// The models a main window would own, and a window of the chosen layout holding one host.
struct PaneHostWindow : RightPaneHostModels
{
    QList<QString> calls;
    QWidget window;
    RightPaneHost* host = nullptr;

    explicit PaneHostWindow(RightPane pane, KavoLayout layout = KavoLayout::Classic)
    {
        KavoLayoutEnvironment::setLayout(&window, layout);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        RightPaneHost::Fields fields = boundFields(pane);
        fields.onNavigateFromActivity = [this](const ActivityItem&) { calls.append(QStringLiteral("navigate")); };
        fields.onOpenKanbanForThread = [this](const QString& id) { calls.append(QStringLiteral("kanban:") + id); };
        fields.onCopyDiagnostics = [this] { calls.append(QStringLiteral("diagnostics")); };
        fields.onShellActivate = [this] { calls.append(QStringLiteral("shell")); };
        fields.onBackendStart = [this] { calls.append(QStringLiteral("backend")); };
        fields.onFocusActivity = [this] { calls.append(QStringLiteral("focus")); };
        host = new RightPaneHost(std::move(fields), &window);
        column->addWidget(host);
        window.resize(360, 640);
    }
};

} // namespace

class TestRightPaneHost : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        for (const QString& key : UserDefaults::standard().keys())
            UserDefaults::standard().remove(key);
        ReduceMotion::shared().setOverride(true);
    }

    void onlyTheLiveViewFollowsAnotherThreadInPlace()
    {
        PaneHostWindow live(RightPane::liveView);
        auto* panel = qobject_cast<LiveViewPanel*>(live.host->paneView());
        QVERIFY(panel);
        QVERIFY(live.host->followThreadInPlace(QStringLiteral("other-thread")));
        QCOMPARE(live.host->paneView(), panel);
        QCOMPARE(panel->threadID(), QStringLiteral("other-thread"));
        QCOMPARE(live.host->currentTabThreadID(), QStringLiteral("other-thread"));
        PaneHostWindow memory(RightPane::memory);
        QVERIFY(!memory.host->followThreadInPlace(QStringLiteral("other-thread")));
        QCOMPARE(memory.host->currentTabThreadID(), QStringLiteral("tab-thread"));
    }

    void cleanup() { ReduceMotion::shared().setOverride(std::nullopt); }

    void eachPaneBuildsItsView_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<QString>("viewClass");
        for (RightPane pane : RightPaneStorage::allCases)
            QTest::newRow(RightPaneStorage::rawValue(pane).toUtf8().constData()) << int(pane) << paneHostViewClass(pane);
    }
    void eachPaneBuildsItsView()
    {
        QFETCH(int, pane);
        QFETCH(QString, viewClass);
        PaneHostWindow fixture{RightPane(pane)};
        QWidget* view = fixture.host->paneView();
        QVERIFY(view);
        QCOMPARE(QString::fromLatin1(view->metaObject()->className()), viewClass);
        QCOMPARE(fixture.host->rightPane(), RightPane(pane));
        QCOMPARE(fixture.host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        if (RightPane(pane) == RightPane::none)
            QVERIFY(view->findChildren<QObject*>().isEmpty());
        if (auto* live = qobject_cast<LiveViewPanel*>(view)) {
            QCOMPARE(live->baseURL(), QUrl(QStringLiteral("http://127.0.0.1:8765")));
            QCOMPARE(live->threadID(), QStringLiteral("tab-thread"));
            QCOMPARE(live->subagentTracker(), &fixture.tracker);
            live->imageViewerContent().setValue(ImageViewerContent::fromURL(QUrl(QStringLiteral("file:///a.png"))));
            QVERIFY(fixture.image.has_value());
        }
        if (auto* plugins = qobject_cast<PluginDashboardView*>(view))
            QCOMPARE(plugins->viewModel(), &fixture.plugins);
        if (auto* memory = qobject_cast<MemoryInspectorView*>(view)) {
            QCOMPARE(memory->viewModel(), &fixture.memory);
            QCOMPARE(memory->tabThreadID(), QStringLiteral("tab-thread"));
            QVERIFY(!memory->agentBusy());
        }
        if (auto* column = fixture.host->activityColumn()) {
            QCOMPARE(column->statusCard()->threadID(), QStringLiteral("tab-thread"));
            QCOMPARE(column->feed()->selectedThreadID(), QStringLiteral("tab-thread"));
            QCOMPARE(column->feed()->viewModel(), &fixture.activity);
            QCOMPARE(column->feed()->subagentTracker(), &fixture.tracker);
            column->feed()->openThread(ActivityItem{});
            column->feed()->openKanbanForThread(QStringLiteral("t1"));
            column->feed()->copyDiagnostics();
            QCOMPARE(fixture.calls, (QList<QString>{"navigate", "kanban:t1", "diagnostics"}));
        }
    }

    void changingThePaneReplacesTheView()
    {
        PaneHostWindow fixture(RightPane::activity);
        QPointer<QWidget> before = fixture.host->paneView();
        fixture.host->setRightPane(RightPane::terminal);
        QVERIFY(qobject_cast<TerminalView*>(fixture.host->paneView()));
        QVERIFY(!fixture.host->activityColumn());
        QTRY_VERIFY(before.isNull());
        fixture.host->setRightPane(RightPane::none);
        QCOMPARE(fixture.host->paneView()->objectName(), QStringLiteral("RightPaneEmpty"));
    }

    // The window sizes the inspector by what its pane needs to show without scrolling sideways: a
    // pane swapped in tells the host at once, before any layout has run again.
    void aSwappedPaneTellsWhatItNeedsAtOnce()
    {
        PaneHostWindow fixture(RightPane::pluginDashboard, KavoLayout::Modern);
        fixture.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
        const int before = fixture.host->widthWithoutScrolling();
        fixture.host->setRightPane(RightPane::terminal);
        const int terminal = fixture.host->paneView()->minimumSizeHint().width();
        QVERIFY(terminal > before);
        QVERIFY(fixture.host->widthWithoutScrolling() >= terminal);
    }

    void activityColumnFollowsTheLayout_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("surface");
        QTest::newRow("modern") << int(KavoLayout::Modern) << 12 << 14 << false;
        QTest::newRow("classic") << int(KavoLayout::Classic) << 8 << 8 << true;
    }
    void activityColumnFollowsTheLayout()
    {
        QFETCH(int, layout);
        QFETCH(int, spacing);
        QFETCH(int, padding);
        QFETCH(bool, surface);
        PaneHostWindow fixture(RightPane::activity, KavoLayout(layout));
        RightPaneActivityColumn* column = fixture.host->activityColumn();
        QVERIFY(column);
        QCOMPARE(column->stack()->spacing(), spacing);
        QCOMPARE(column->stack()->contentsMargins(), QMargins(padding, padding, padding, padding));
        KavoSurfaceModifier* modifier = KavoSurfaceModifier::find(column);
        QCOMPARE(modifier != nullptr, surface);
        if (modifier) {
            QCOMPARE(modifier->role(), PaperSurfaceRole::panel);
            QCOMPARE(modifier->legacy(), QColor(Qt::transparent));
            QVERIFY(!modifier->ignoresSafeArea());
        }
        // Switching the window's layout restyles the column in place.
        const KavoLayout other = KavoLayout(layout) == KavoLayout::Modern ? KavoLayout::Classic : KavoLayout::Modern;
        KavoLayoutEnvironment::setLayout(&fixture.window, other);
        QCOMPARE(column->stack()->spacing(), other == KavoLayout::Modern ? 12 : 8);
        QCOMPARE(KavoSurfaceModifier::find(column) != nullptr, other == KavoLayout::Classic);
    }

    void panelSurfaceOnlyWhenEnabled()
    {
        QWidget content;
        InspectorPanelSurface{false}.apply(&content);
        QVERIFY(!KavoSurfaceModifier::find(&content));
        InspectorPanelSurface{true}.apply(&content);
        QVERIFY(KavoSurfaceModifier::find(&content));
        QCOMPARE(KavoSurfaceModifier::find(&content)->role(), PaperSurfaceRole::panel);
    }

    // The memory pane opens the atlas through the window's state hub, and the activity pane
    // beside it still reaches the window's callbacks (the field sits between them in the host).
    void memoryPaneOpensTheAtlasThroughTheStateHub()
    {
        PaneHostWindow fixture(RightPane::memory);
        auto* memory = qobject_cast<MemoryInspectorView*>(fixture.host->paneView());
        QVERIFY(memory);
        QVERIFY(!fixture.appState.memoryAtlasPresented());
        memory->openMemoryAtlas();
        QVERIFY(fixture.appState.memoryAtlasPresented());
        fixture.host->setRightPane(RightPane::activity);
        QVERIFY(fixture.host->activityColumn());
        fixture.host->handleAttentionAction(AttentionStripView::AttentionKind::errors);
        QCOMPARE(fixture.calls, QList<QString>{QStringLiteral("focus")});
    }

    void memoryPaneFollowsTheChatsBusyState()
    {
        PaneHostWindow fixture(RightPane::memory);
        auto* memory = qobject_cast<MemoryInspectorView*>(fixture.host->paneView());
        QVERIFY(memory);
        QVERIFY(!memory->agentBusy());
        fixture.chat.setSendButtonState(QStringLiteral("stop"));
        QVERIFY(!fixture.chat.isThinking());
        QVERIFY(memory->agentBusy());
        fixture.chat.setSendButtonState(QStringLiteral("send"));
        QVERIFY(!memory->agentBusy());
        fixture.chat.setIsThinking(true);
        QCOMPARE(fixture.chat.sendButtonState(), QStringLiteral("send"));
        QVERIFY(memory->agentBusy());
        fixture.chat.setIsThinking(false);
        QVERIFY(!memory->agentBusy());
        // A pane built while the chat is busy starts busy.
        fixture.chat.setIsThinking(true);
        fixture.host->setRightPane(RightPane::memory);
        QVERIFY(qobject_cast<MemoryInspectorView*>(fixture.host->paneView())->agentBusy());
    }

    void attentionPillsReachTheirCallbacks()
    {
        PaneHostWindow fixture(RightPane::activity);
        fixture.host->handleAttentionAction(PaneKind::backend);
        fixture.host->handleAttentionAction(PaneKind::errors);
        fixture.host->handleAttentionAction(PaneKind::shell);
        QCOMPARE(fixture.calls, (QList<QString>{"backend", "focus", "shell"}));

        // A real press on the strip goes the same way.
        fixture.calls.clear();
        fixture.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
        fixture.activity.applyEventBatch({paneHostFailureEvent("j1", "started", 1), paneHostFailureEvent("j1", "error", 2)});
        AttentionStripView* strip = fixture.host->activityColumn()->attentionStrip();
        QTRY_COMPARE(strip->pillButtons().size(), 1);
        QTest::mouseClick(strip->pillButtons().first(), Qt::LeftButton);
        QCOMPARE(fixture.calls, QList<QString>{"focus"});
    }

    void feedTakesTheHeightTheStripsLeave()
    {
        PaneHostWindow fixture(RightPane::activity, KavoLayout::Modern);
        fixture.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
        RightPaneActivityColumn* column = fixture.host->activityColumn();
        SessionStatusCardView* card = column->statusCard();
        ActivityFeedView* feed = column->feed();
        const int bottom = column->height() - RightPaneHost::modernPadding;
        QTRY_COMPARE(feed->geometry().bottom() + 1, bottom);
        QCOMPARE(feed->y(), card->geometry().bottom() + 1 + RightPaneHost::modernSpacing);
        QCOMPARE(card->height(), card->sizeHint().height());
        const int expandedFeed = feed->height();
        QVERIFY(expandedFeed > 0);

        card->toggleCollapsed();
        QVERIFY(card->isCollapsed());
        QTRY_COMPARE(card->height(), card->sizeHint().height());
        QTRY_VERIFY(feed->height() > expandedFeed);
        QCOMPARE(feed->geometry().bottom() + 1, bottom);
        QCOMPARE(feed->y(), card->geometry().bottom() + 1 + RightPaneHost::modernSpacing);
    }

    // Answers recently given keep to the panel's width: their chips scroll inside the strip, and
    // the session status card beside them stays whole in the panel.
    void recentAnswersKeepToThePanelsWidth_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("modern") << int(KavoLayout::Modern);
        QTest::newRow("classic") << int(KavoLayout::Classic);
    }
    void recentAnswersKeepToThePanelsWidth()
    {
        QFETCH(int, layout);
        PaneHostWindow fixture(RightPane::activity, KavoLayout(layout));
        for (int step = 0; step < 4; ++step)
            fixture.poller.recordRecentChoice(QStringLiteral("user_decision"), QStringLiteral("grant_folder"),
                                              QStringLiteral("Allow access to ~/Projects/client-%1/reports").arg(step),
                                              QStringLiteral("allow_once"));
        constexpr int panelWidth = 320;
        fixture.window.resize(panelWidth, 640);
        fixture.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
        RightPaneActivityColumn* column = fixture.host->activityColumn();
        auto* strip = column->findChild<ShellApprovalReviewStrip*>();
        QVERIFY(strip && strip->isVisible());
        QTRY_COMPARE(fixture.window.width(), panelWidth);
        QVERIFY(fixture.host->minimumSizeHint().width() <= panelWidth);
        const QRect inside = column->rect();
        auto frameIn = [column](const QWidget* widget) { return QRect(widget->mapTo(column, QPoint()), widget->size()); };
        QVERIFY(inside.contains(frameIn(strip)));
        QVERIFY(inside.contains(frameIn(strip->moreButton())));
        // Each chip reads in the strip's scroll area; the area shows its bar below them.
        QScrollArea* chips = strip->chipArea();
        QVERIFY(chips->horizontalScrollBar()->maximum() > 0);
        QTRY_VERIFY(chips->viewport()->height() >= chips->widget()->height());
        for (QLabel* label : column->statusCard()->findChildren<QLabel*>()) {
            if (label->isVisibleTo(&fixture.window) && !label->text().isEmpty())
                QVERIFY2(inside.contains(frameIn(label)), qPrintable(label->text()));
        }
    }

    void activityColumnRenders_data() { addAppearanceAndLayoutRows(); }
    void activityColumnRenders()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        PaneHostWindow fixture(RightPane::activity, KavoLayout(layout));
        fixture.activity.applyEventBatch({paneHostFailureEvent("j1", "failed", 1), paneHostFailureEvent("j2", "error", 2)});
        QPalette palette = fixture.window.palette();
        palette.setColor(QPalette::Window, ThemeLookup::currentTheme().surface.canvas);
        fixture.window.setPalette(palette);
        fixture.window.setAutoFillBackground(true);
        fixture.window.resize(340, 520);
        fixture.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
        const QString name = QStringLiteral("right-pane-activity-%1-%2")
                                 .arg(appearance.suffix(),
                                      KavoLayout(layout) == KavoLayout::Modern ? QStringLiteral("modern") : QStringLiteral("classic"));
        QVERIFY(fixture.window.grab().save(shotPath(name)));
    }
};

KAVO_TEST(TestRightPaneHost)
#include "TestRightPaneHost.moc"
