#include "dashboard/CompactDashboardView.h"
#include "dashboard/DashboardBentoHeroRow.h"
#include "dashboard/DashboardChatPanel.h"
#include "dashboard/DashboardPanelController.h"
#include "dashboard/DashboardTileView.h"
#include "design/ScreenRoom.h"
#include "journeys/JourneyHarness.h"
#include "kanban/KanbanColumn.h"
#include "kanban/KanbanTask.h"
#include "kanban/KanbanViewModel.h"
#include "platform/UserDefaults.h"
#include "window/KavoApp.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSizePolicy>
#include <QTest>
#include <QWindow>

#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <string_view>

namespace {

// The key under which the main window keeps its frame between launches.
const QString kScreensFrameKey = QStringLiteral("kavo_main_window_frame_v1");
// How long a busy window manager may take to map and frame a window: waited only when it is slow.
constexpr int kScreensWindowManagerDeadline = 30000;

QString screensRectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect screensGlobalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Whether the window manager has framed `window`. Read from its platform window: the widget's
// own reading learns the frame only on a move or resize, which a window framed where its client
// already stood never gets.
bool screensFramed(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle && !handle->frameMargins().isNull();
}

QString screensDescribe(const QWidget* widget)
{
    QString text;
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text().isEmpty() ? button->accessibleName() : button->text();
    else if (auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text().left(30);
    return QStringLiteral("%1 \"%2\" \"%3\" at %4")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text,
             screensRectText(screensGlobalRect(widget)));
}

// Inside a scroll area's viewport: reached by scrolling, so not expected in view.
bool screensInScrolledContent(const QWidget* widget)
{
    for (const QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget()); area && area->viewport() == up)
            return true;
    }
    return false;
}

// Runs the window's queued layout passes until its minimum stops changing (a pass may queue
// another, as a content's minimum follows the menu bar's height).
void settleWindowMinimum(const QWidget* window)
{
    for (int pass = 0; pass < 10; ++pass) {
        const QSize before = window->minimumSize();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (window->minimumSize() == before)
            return;
    }
}

QRect screensFreeArea(const QWidget* window)
{
    return window->screen() ? window->screen()->availableGeometry() : QRect();
}

// Whether `window`'s frame lies inside `area`. On a scaled screen the frame, drawn in device pixels
// (a border of one at 2x is half a point), reads up to a point off when rounded to points: that
// point is not past the screen.
bool screensFrameInside(const QRect& area, const QWidget* window)
{
    const int slack = window->devicePixelRatioF() > 1 ? 1 : 0;
    return area.adjusted(-slack, -slack, slack, slack).contains(ScreenRoom::drawnFrame(window));
}

// What keeps the window with `page` from being used where it stands: its frame past the screen's
// free area, a minimum larger than that area, and a button (or one of `named`, wherever it lies)
// that is cut or off the screen.
QStringList screensPageFaults(QWidget* page, const QList<QWidget*>& named = {})
{
    QStringList faults;
    QWidget* window = page->window();
    const QRect area = screensFreeArea(window);
    if (!screensFrameInside(area, window))
        faults << QStringLiteral("the window's frame %1 (minimum %3x%4, the page's %5x%6 in %7x%8) is not inside the screen's free area %2")
                      .arg(screensRectText(ScreenRoom::drawnFrame(window)), screensRectText(area))
                      .arg(window->minimumWidth())
                      .arg(window->minimumHeight())
                      .arg(page->minimumWidth())
                      .arg(page->minimumHeight())
                      .arg(page->width())
                      .arg(page->height());
    const QSize decoration = ScreenRoom::drawnFrame(window).size() - window->size();
    if (window->minimumWidth() > area.width() - decoration.width() || window->minimumHeight() > area.height() - decoration.height())
        faults << QStringLiteral("the window's minimum %1x%2 is larger than the screen's free area %3")
                      .arg(window->minimumWidth())
                      .arg(window->minimumHeight())
                      .arg(screensRectText(area));
    QList<QWidget*> shown = named;
    for (QAbstractButton* button : JourneyHarness::visible<QAbstractButton>(page)) {
        if (!screensInScrolledContent(button) && !shown.contains(button))
            shown << button;
    }
    for (QAbstractScrollArea* scroll : JourneyHarness::visible<QAbstractScrollArea>(page)) {
        if (!screensInScrolledContent(scroll))
            shown << scroll;
    }
    for (QWidget* widget : shown) {
        if (!widget)
            faults << QStringLiteral("a named widget is missing");
        else if (!JourneyHarness::isShownWhole(widget))
            faults << QStringLiteral("cut: ") + screensDescribe(widget);
        else if (!area.contains(screensGlobalRect(widget)))
            faults << QStringLiteral("off the screen: ") + screensDescribe(widget);
    }
    return faults;
}

// Visible widgets of the window, outside scrolled content, that reach past its right or bottom edge.
QStringList screensPastTheEdge(QWidget* window)
{
    QStringList past;
    const QRect inside = window->rect();
    for (QWidget* widget : JourneyHarness::visible<QWidget>(window)) {
        // Decorations that take no input (a glow around the composer) may run under their parent's edge.
        if (widget == window || widget->isWindow() || screensInScrolledContent(widget) || widget->width() <= 1
            || widget->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        const QRect own(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!inside.contains(own))
            past << screensDescribe(widget) + QStringLiteral(" in a window of ") + screensRectText(inside);
    }
    return past;
}

// The least a layout may give a widget in one direction: nothing where its policy ignores its
// hints, its minimum hint where it may shrink, else its hint; within its set minimum and maximum.
int screensLeast(QSizePolicy::Policy policy, int minimumHint, int hint, int minimum, int maximum)
{
    int least = 0;
    if (!(policy & QSizePolicy::IgnoreFlag))
        least = (policy & QSizePolicy::ShrinkFlag) ? minimumHint : hint;
    return std::min(std::max({0, least, minimum}), maximum);
}

// Shown widgets under `root` that are smaller than their hints let a layout make them. A scroll
// area's own hint is not what its content needs: it shows that content at any size.
QStringList screensSqueezed(QWidget* root)
{
    QStringList squeezed;
    for (QWidget* widget : JourneyHarness::visible<QWidget>(root)) {
        if (qobject_cast<QAbstractScrollArea*>(widget))
            continue;
        const QSizePolicy policy = widget->sizePolicy();
        const int width = screensLeast(policy.horizontalPolicy(), widget->minimumSizeHint().width(), widget->sizeHint().width(),
                                       widget->minimumWidth(), widget->maximumWidth());
        int height = screensLeast(policy.verticalPolicy(), widget->minimumSizeHint().height(), widget->sizeHint().height(),
                                  widget->minimumHeight(), widget->maximumHeight());
        // A wrapping text needs the height of its lines at the width it has.
        if (widget->hasHeightForWidth() && !(policy.verticalPolicy() & QSizePolicy::IgnoreFlag))
            height = std::min(std::max(widget->minimumHeight(), widget->heightForWidth(widget->width())), widget->maximumHeight());
        if (widget->width() < width || widget->height() < height)
            squeezed << QStringLiteral("squeezed to %1x%2 (needs %3x%4): ").arg(widget->width()).arg(widget->height()).arg(width).arg(height)
                            + screensDescribe(widget);
    }
    return squeezed;
}

} // namespace

// A first launch and the main window on the screen this process was given (the CTest entries give
// laptop screens and scaled ones): every first-run page and the main window lie inside the screen's
// free area with their buttons whole, the narrowest window keeps its panes inside it without
// growing by itself, and a frame saved too large for the screen comes back inside it.
class TestJourneyScreens : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;

    static QString journeyName()
    {
        QString name = QStringLiteral("TestJourneyScreens");
        if (const QByteArray screen = qgetenv("KAVO_TEST_SCREEN"); !screen.isEmpty())
            name += QLatin1Char('-') + QString::fromLatin1(screen);
        if (const QByteArray scale = qgetenv("QT_SCALE_FACTOR"); !scale.isEmpty())
            name += QLatin1Char('@') + QString::fromLatin1(scale);
        return name;
    }

    // The page's faults, prefixed with the step's name, after saving the step's screen.
    QStringList pageFaults(const QString& stepName, QWidget* page, const QList<QWidget*>& named = {})
    {
        if (!page)
            return {stepName + QStringLiteral(": the page is missing")};
        // The window manager places and frames a window it maps in a turn or two (longer on a busy machine).
        static_cast<void>(QTest::qWaitFor([page] { return screensPageFaults(page).isEmpty(); }, 15000));
        QStringList faults;
        for (const QString& fault : screensPageFaults(page, named))
            faults << stepName + QStringLiteral(": ") + fault;
        const QStringList warnings = m_journey->step(stepName);
        if (!warnings.isEmpty())
            faults << stepName + QStringLiteral(": Qt warnings, first: ") + warnings.first();
        return faults;
    }

    // The main window's faults once a new start has settled: the window manager maps and frames it
    // a while after the composer exists, and a person looks once it has (fails only if it never does).
    QStringList settledMainWindowFaults(const QString& stepName, const std::function<bool()>& placed = {})
    {
        QMainWindow* window = m_journey->mainWindow();
        QStringList faults;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                if (!screensFramed(window) || (placed && !placed()))
                    return false;
                faults = mainWindowFaults(stepName);
                return faults.isEmpty();
            },
            kScreensWindowManagerDeadline));
        return !screensFramed(window) || (placed && !placed()) ? mainWindowFaults(stepName) : faults;
    }

    QStringList mainWindowFaults(const QString& stepName)
    {
        QMainWindow* window = m_journey->mainWindow();
        if (!QTest::qWaitFor([] { return JourneyHarness::composer() != nullptr; }, 10000))
            return {stepName + QStringLiteral(": no composer")};
        QStringList faults = pageFaults(stepName, window,
                                        {JourneyHarness::composer(), JourneyHarness::button(QStringLiteral("New conversation"), window)});
        // A pane lays itself out a turn or more after the window settles.
        static_cast<void>(QTest::qWaitFor([window] { return screensSqueezed(window).isEmpty(); }, 15000));
        for (const QString& squeezed : screensSqueezed(window))
            faults << stepName + QStringLiteral(": ") + squeezed;
        return faults;
    }

private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(journeyName());
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
    }

    // Each first-run page in turn; a page that does not fit is reported, and the walk goes on.
    void agreement()
    {
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("EULAAcceptanceView"), 20000);
        QWidget* page = JourneyHarness::find("EULAAcceptanceView");
        const QStringList faults = pageFaults(QStringLiteral("agreement"), page,
                                              {JourneyHarness::button(QStringLiteral("Decline and Quit"), page),
                                               JourneyHarness::button(QStringLiteral("Accept and Continue"), page)});
        JOURNEY_DO(m_journey->acceptAgreement());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n   "))));
    }

    void wizardPages()
    {
        QStringList faults = pageFaults(QStringLiteral("wizard-welcome"), JourneyHarness::find("SetupWelcomeScreen"),
                                        {JourneyHarness::find("UseRecommendedSettings"), JourneyHarness::find("AdvancedSetup")});
        JourneyHarness::click(JourneyHarness::find("AdvancedSetup"));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("Screen2OptionalTools"), 30000);
        faults << pageFaults(QStringLiteral("wizard-tools"), JourneyHarness::find("Screen2OptionalTools"),
                             {JourneyHarness::find("OptionalToolsSkipAll")});
        JourneyHarness::click(JourneyHarness::find("OptionalToolsSkipAll"));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("Screen3ImportAgent"), 20000);
        faults << pageFaults(QStringLiteral("wizard-import"), JourneyHarness::find("Screen3ImportAgent"),
                             {JourneyHarness::find("ImportSkip")});
        JourneyHarness::click(JourneyHarness::find("ImportSkip"));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("Screen3LLMChoice"), 20000);
        QWidget* choice = JourneyHarness::find("Screen3LLMChoice");
        // Shift+Tab from Continue lands on the chosen card, here the last one, scrolled into view
        // however short the screen.
        QWidget* later = nullptr;
        for (QWidget* card : JourneyHarness::visible<QWidget>(choice)) {
            if (card->objectName() == QLatin1String("LLMChoiceCard") && card->accessibleName() == QLatin1String("Set up later"))
                later = card;
        }
        QVERIFY(later);
        qobject_cast<QAbstractButton*>(later)->click();
        QTRY_VERIFY(later->property("selected").toBool());
        JourneyHarness::find("LLMPrimary")->setFocus(Qt::TabFocusReason);
        JourneyX11::typeChord({XK_Shift_L, XK_ISO_Left_Tab});
        QTRY_COMPARE(QApplication::focusWidget(), later);
        QTRY_VERIFY2(JourneyHarness::isShownWhole(later), qPrintable(QStringLiteral("the focused card is out of view: ") + screensDescribe(later)));
        m_journey->snap(QStringLiteral("wizard-engine-last-card-focused"));
        JourneyHarness::click(JourneyHarness::showing(QStringLiteral("I have my own backend"), choice));
        QTRY_VERIFY(JourneyHarness::find<QLineEdit>("LLMRemoteURL"));
        auto* field = JourneyHarness::find<QLineEdit>("LLMRemoteURL");
        faults << pageFaults(QStringLiteral("wizard-engine"), choice, {JourneyHarness::find("LLMPrimary")});
        JourneyHarness::click(field);
        QTest::keyClicks(field, m_journey->modelServer().baseUrl());
        QTRY_VERIFY(JourneyHarness::find<QAbstractButton>("LLMPrimary")->isEnabled());
        JourneyHarness::click(JourneyHarness::find("LLMPrimary"));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("SetupDoneScreen"), 30000);
        faults << pageFaults(QStringLiteral("wizard-done"), JourneyHarness::find("SetupDoneScreen"),
                             {JourneyHarness::find("DoneContinue")});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n   "))));
    }

    // Every page of the tour, its buttons whole on the screen.
    void welcomeTour()
    {
        JOURNEY_DO(m_journey->finishSetup());
        QPointer<QWidget> tour = JourneyHarness::find("OnboardingView");
        QStringList faults = pageFaults(QStringLiteral("welcome-tour"), tour, {JourneyHarness::find("OnboardingNext")});
        for (int page = 1; page < 12 && tour && tour->isVisible(); ++page) {
            auto* next = JourneyHarness::find<QAbstractButton>("OnboardingNext");
            const QPointer<QLabel> title = JourneyHarness::find<QLabel>("OnboardingTitle");
            QVERIFY(next && title);
            if (next->text().remove(QLatin1Char('&')) == QLatin1String("Get Started"))
                break;
            const QString shown = title->text();
            JourneyHarness::click(next);
            QTRY_VERIFY(!title || title->text() != shown);
            for (const QString& fault : screensPageFaults(tour, {JourneyHarness::find("OnboardingNext")}))
                faults << QStringLiteral("welcome-tour page %1: ").arg(page + 1) + fault;
        }
        JOURNEY_DO(m_journey->takeWelcomeTour());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n   "))));
    }

    void mainWindow()
    {
        const QStringList faults = mainWindowFaults(QStringLiteral("main-window"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n   "))));
    }

    // The settings window and the sheets opened from the menus come up inside the screen too.
    void otherWindowsFit_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::newRow("settings") << QStringLiteral("Kavo") << QStringLiteral("Settings\u2026");
        QTest::newRow("shortcuts") << QStringLiteral("Help") << QStringLiteral("Keyboard Shortcuts\u2026");
        QTest::newRow("search") << QStringLiteral("Edit") << QStringLiteral("Search All Conversations...");
    }
    void otherWindowsFit()
    {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QWidget* opened = nullptr;
        QPointer<QWidget> guarded;
        QRect area;
        const auto framedInside = [&] {
            return guarded && screensFramed(guarded) && screensFrameInside(area, guarded);
        };
        // A busy window manager may leave a window unframed for long: as a person would, the
        // window is closed and opened again once before the step fails.
        for (int attempt = 0; attempt < 2 && !framedInside(); ++attempt) {
            if (guarded) {
                guarded->close();
                QTRY_VERIFY(!guarded || !guarded->isVisible());
            }
            JOURNEY_DO(m_journey->chooseMenu(menu, item));
            QTRY_VERIFY_WITH_TIMEOUT((opened = JourneyHarness::topWindow()), kScreensWindowManagerDeadline);
            area = screensFreeArea(opened);
            guarded = opened;
            static_cast<void>(QTest::qWaitFor(framedInside, kScreensWindowManagerDeadline));
        }
        QVERIFY2(framedInside(), qPrintable(QStringLiteral("%1, opened twice: the frame %2 is not inside the screen's free area %3")
                                                .arg(item, guarded ? screensRectText(ScreenRoom::drawnFrame(guarded)) : QString(),
                                                     screensRectText(area))));
        m_journey->snap(QStringLiteral("window-") + QTest::currentDataTag());
        opened->close();
        QTRY_VERIFY(!guarded || !guarded->isVisible());
        JOURNEY_STEP(*m_journey, QStringLiteral("fits-") + QTest::currentDataTag());
    }

    // A confirmation sized to its text shows all of it, its last line too, also where the window
    // manager sizes windows in steps of whole device pixels (a fractional scale).
    void confirmationShowsItsWholeText()
    {
        KanbanViewModel model;
        KanbanColumn lane(QStringLiteral("done"), &model, m_journey->mainWindow());
        lane.hide();
        KanbanTask task;
        task.id = QStringLiteral("screens-done");
        task.title = QStringLiteral("Write the quarterly summary");
        task.status = QStringLiteral("done");
        lane.setTasks({task}, {}, false);
        lane.clearButton()->click();
        QTRY_VERIFY(lane.clearDialog());
        QPointer<QMessageBox> box = lane.clearDialog();
        QTRY_VERIFY_WITH_TIMEOUT(box && box->isVisible() && screensFramed(box), kScreensWindowManagerDeadline);
        const auto cut = [box] {
            QStringList found;
            for (const QLabel* label : box->findChildren<QLabel*>()) {
                if (label->isVisible() && label->wordWrap() && label->height() < label->heightForWidth(label->width()))
                    found << QStringLiteral("\"%1\" is %2 high of the %3 it needs at %4 wide")
                                 .arg(label->text())
                                 .arg(label->height())
                                 .arg(label->heightForWidth(label->width()))
                                 .arg(label->width());
            }
            return found;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(cut().isEmpty(), qPrintable(cut().join(QStringLiteral("; "))), 10000);
        m_journey->snap(QStringLiteral("confirmation"));
        box->reject();
        QTRY_VERIFY(!box || !box->isVisible());
        JOURNEY_STEP(*m_journey, "confirmation-whole");
    }

    // The dashboard by its hot key: inside the screen, and no card, tile or the chat over another.
    void dashboardFits()
    {
        DashboardPanelController* dashboard = m_journey->app()->dashboardPanelController();
        QVERIFY(dashboard);
        JourneyX11::typeChord({XK_Shift_L, XK_Alt_L, XK_d});
        QTRY_VERIFY2_WITH_TIMEOUT(dashboard->isPanelVisible(), "the dashboard's hot key showed nothing", 10000);
        CompactDashboardView* view = dashboard->dashboardView();
        QTRY_VERIFY_WITH_TIMEOUT(view->findChildren<DashboardTileView*>().size() >= 4, 20000);
        const auto faults = [view] {
            QStringList found;
            const QRect area = screensFreeArea(view->window());
            if (!screensFrameInside(area, view->window()))
                found << QStringLiteral("the panel %1 is not inside the screen's free area %2")
                             .arg(screensRectText(ScreenRoom::drawnFrame(view->window())), screensRectText(area));
            QList<QWidget*> pieces{view->vitalsHeroRow(), view->weatherHeroRow(), view->chatPanel()};
            for (DashboardTileView* tile : view->findChildren<DashboardTileView*>())
                pieces << tile;
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                for (qsizetype j = i + 1; j < pieces.size(); ++j) {
                    if (screensGlobalRect(pieces[i]).intersects(screensGlobalRect(pieces[j])))
                        found << screensDescribe(pieces[i]) + QStringLiteral(" over ") + screensDescribe(pieces[j]);
                }
            }
            return found;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(faults().isEmpty(), qPrintable(faults().join(QStringLiteral("\n   "))), 10000);
        m_journey->snap(QStringLiteral("dashboard"));
        // What the panel has no height for is reached by scrolling, the chat last.
        auto* scroll = qobject_cast<QAbstractScrollArea*>(view->parentWidget() ? view->parentWidget()->parentWidget() : nullptr);
        QVERIFY2(scroll || view->height() >= view->minimumSizeHint().height(), "the dashboard is cut off without a way to scroll");
        if (scroll) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            const QRect chat(view->chatPanel()->mapTo(scroll->viewport(), QPoint(0, 0)), view->chatPanel()->size());
            QTRY_VERIFY2(scroll->viewport()->rect().intersects(chat), "the chat is out of reach");
            m_journey->snap(QStringLiteral("dashboard-scrolled"));
        }
        dashboard->hidePanel();
        QTRY_VERIFY(!dashboard->isPanelVisible());
        JOURNEY_STEP(*m_journey, "dashboard-fits");
    }

    // The window made as narrow and low as it goes (900 by 600 where the screen has room), then the
    // workspaces with panes of their own: none reaches past the window's edge, the main column keeps
    // its width, and the window does not grow by itself.
    void narrowestWindow()
    {
        QMainWindow* window = m_journey->mainWindow();
        const QRect area = screensFreeArea(window);
        const QSize asked(900, 600);
        window->resize(asked);
        // Where the screen has room the window takes the size asked for, no smaller than its minimum;
        // where it has not, the window stays inside the screen.
        const QSize wanted = asked.expandedTo(window->minimumSize());
        const bool room = QRect(area.topLeft(), wanted + (ScreenRoom::drawnFrame(window).size() - window->size())).height() <= area.height();
        QTRY_VERIFY(room ? window->size() == wanted : screensFrameInside(area, window) && window->size().height() < wanted.height());
        QSize expected = window->size();
        QStringList faults;
        // The content is never held wider than 960 or higher than 600.
        if (window->minimumWidth() > 960 || window->minimumHeight() > 600 + window->menuBar()->height())
            faults << QStringLiteral("the window's minimum is %1x%2").arg(window->minimumWidth()).arg(window->minimumHeight());
        // In both window layouts: the modern one a finished setup chooses, and the classic split.
        for (const char* layout : {"modern", "classic"}) {
            UserDefaults::standard().setValue(QStringLiteral("kavo_layout_v1"), QString::fromLatin1(layout));
            QTRY_VERIFY(bool(window->findChild<QWidget*>(QStringLiteral("ModernCanvasLayout"))) == (layout == std::string_view("modern")));
            // The classic layout's toolbar sits in the menu bar, which may take a few more points.
            static_cast<void>(QTest::qWaitFor([&] { return window->size() == expected.expandedTo(window->minimumSize()); }, 10000));
            expected = expected.expandedTo(window->minimumSize());
        for (const char* rail : {"Chat", "Vault", "Knowledge", "Results"}) {
            const QString name = QString::fromLatin1(layout) + QLatin1Char('-') + QString::fromLatin1(rail);
            JOURNEY_DO(m_journey->openWorkspace(QString::fromLatin1(rail)));
            QWidget* column = nullptr;
            QTRY_VERIFY((column = JourneyHarness::find(QStringLiteral("mainWorkspaceColumn"))));
            // The classic layout's menu bar, which holds its toolbar, may grow a few points with the
            // workspace's tools: there only the window's width is checked.
            const bool classic = layout == std::string_view("classic");
            const auto grew = [&] { return classic ? window->width() != expected.width() : window->size() != expected; };
            static_cast<void>(QTest::qWaitFor([&] { return screensPastTheEdge(window).isEmpty() && !grew(); }, 10000));
            for (const QString& past : screensPastTheEdge(window))
                faults << name + QStringLiteral(": past the window's edge: ") + past;
            if (grew())
                faults << QStringLiteral("%1: the window grew to %2x%3").arg(name).arg(window->width()).arg(window->height());
            if (column->width() < 320)
                faults << QStringLiteral("%1: the main column is %2 wide").arg(name).arg(column->width());
            const QStringList warnings = m_journey->step(QStringLiteral("narrowest-") + name);
            if (!warnings.isEmpty())
                faults << name + QStringLiteral(": Qt warnings, first: ") + warnings.first();
        }
        }
        UserDefaults::standard().setValue(QStringLiteral("kavo_layout_v1"), QStringLiteral("modern"));
        JOURNEY_DO(m_journey->openWorkspace(QStringLiteral("Chat")));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n   "))));
    }

    // A window the user placed comes back after Quit and a new start where it was and as large, its
    // title bar on the screen, with the inspector shown or hidden as it was; one saved with its
    // client at the screen's top comes back with its title bar on the screen.
    void placedFrameComesBack()
    {
        QMainWindow* window = m_journey->mainWindow();
        const QRect area = screensFreeArea(window);
        // The frame as the window manager drew it (while it reframes the window it may read as none).
        const QSize extra = ScreenRoom::drawnFrameExtra(window).value_or(ScreenRoom::drawnFrame(window).size() - window->size());
        // A window that fits with a few points to spare (a scaled frame reads a point or two short),
        // away from the screen's corner as far as it fits.
        // The layout switch of the step before may still have layout passes queued, each of which
        // can change the minimum: the size is chosen from the settled one.
        settleWindowMinimum(window);
        const QSize size = QSize(1100, 650).boundedTo(area.size() - extra - QSize(4, 4)).expandedTo(window->minimumSize());
        const QSize spare = area.size() - extra - size - QSize(4, 4);
        const QPoint place = area.topLeft() + QPoint(std::clamp(spare.width(), 0, 60), std::clamp(spare.height(), 0, 35));
        window->resize(size);
        window->move(place);
        QTRY_VERIFY2(window->size() == size && ScreenRoom::drawnFrame(window).topLeft() == place
                         && screensFramed(window),
                     qPrintable(QStringLiteral("placed in the frame %1 (minimum %2x%3), not %4 with a client of %5x%6")
                                    .arg(screensRectText(ScreenRoom::drawnFrame(window)))
                                    .arg(window->minimumWidth())
                                    .arg(window->minimumHeight())
                                    .arg(screensRectText(QRect(place, QSize(1, 1))))
                                    .arg(size.width())
                                    .arg(size.height())));
        const QRect client = window->geometry();
        QStringList faults;
        if (!screensFrameInside(area, window))
            faults << QStringLiteral("before quitting, the frame %1 (minimum %2x%3) is larger than the screen's free area %4")
                          .arg(screensRectText(ScreenRoom::drawnFrame(window)))
                          .arg(window->minimumWidth())
                          .arg(window->minimumHeight())
                          .arg(screensRectText(area));
        const auto inspectorShown = [] {
            QWidget* inspector = JourneyHarness::find(QStringLiteral("inspectorPanel"));
            return inspector && inspector->isVisible();
        };
        const bool inspector = inspectorShown();
        JOURNEY_DO(m_journey->quitFromMenu());
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::composer(), 30000);
        window = m_journey->mainWindow();
        faults << settledMainWindowFaults(QStringLiteral("placed-frame"), [&] { return window->geometry() == client; });
        if (window->geometry() != client)
            faults << QStringLiteral("the window came back at %1, not at %2")
                          .arg(screensRectText(window->geometry()), screensRectText(client));
        if (ScreenRoom::drawnFrame(window).top() < area.top())
            faults << QStringLiteral("the title bar is above the screen: frame %1").arg(screensRectText(ScreenRoom::drawnFrame(window)));
        // A second start in one process keeps the chat inspector's pane it began with.
        static_cast<void>(QTest::qWaitFor([&] { return inspectorShown() == inspector; }, 15000));
        if (inspectorShown() != inspector)
            faults << QStringLiteral("the inspector is %1").arg(inspector ? QStringLiteral("gone") : QStringLiteral("shown"));

        // Saved with the client at the screen's top, its title bar would be above the screen.
        JOURNEY_DO(m_journey->quitFromMenu());
        UserDefaults::standard().setValue(kScreensFrameKey, QStringLiteral("{{%1, %2}, {%3, %4}}")
                                                                .arg(client.x())
                                                                .arg(area.top())
                                                                .arg(client.width())
                                                                .arg(client.height()));
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::composer(), 30000);
        window = m_journey->mainWindow();
        faults << settledMainWindowFaults(QStringLiteral("frame-at-the-top"), [&] {
            return ScreenRoom::drawnFrame(window).top() >= area.top() && window->size() == client.size();
        });
        if (ScreenRoom::drawnFrame(window).top() < area.top() || window->size() != client.size())
            faults << QStringLiteral("saved at the top, the window came back at %1 in the frame %2")
                          .arg(screensRectText(window->geometry()), screensRectText(ScreenRoom::drawnFrame(window)));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n   "))));
    }

    // A frame saved on a larger screen, or before the screen was scaled, comes back inside this one.
    void restoredFrameFits()
    {
        JOURNEY_DO(m_journey->quitFromMenu());
        // Saved on a 1920 by 1200 screen; on a scaled one, as the same screen saved it unscaled.
        const QSize saved = qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR") ? QSize(1920, 1200) : QSize(1198, 799);
        UserDefaults::standard().setValue(kScreensFrameKey,
                                          QStringLiteral("{{0, 0}, {%1, %2}}").arg(saved.width()).arg(saved.height()));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::composer(), 30000);
        const QStringList faults = settledMainWindowFaults(QStringLiteral("restored-frame"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n   "))));
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }
};

KAVO_JOURNEY_TEST(TestJourneyScreens)
#include "TestJourneyScreens.moc"
