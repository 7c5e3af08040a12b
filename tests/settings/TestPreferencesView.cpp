#include "app/KavoNotifications.h"
#include "app/PrefsPaneHeader.h"
#include "design/MotionPreference.h"
#include "design/ScreenRoom.h"
#include "platform/AccessibleFocusHold.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "settings/AdvancedPrefsPane.h"
#include "settings/GeneralPrefsPane.h"
#include "settings/PreferencesView.h"
#include "settings/SettingsWindowController.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QListWidget>
#include <QLocale>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace {

QStringList rawValues(const QList<PreferencesPane>& panes)
{
    QStringList keys;
    for (const auto& pane : panes)
        keys << pane.rawValue();
    return keys;
}

QString shownPaneTitle(const PreferencesView& view)
{
    const auto* header = view.currentPaneView() ? view.currentPaneView()->findChild<PrefsPaneHeader*>() : nullptr;
    return header ? header->text() : QString();
}

QStringList sidebarTexts(const PreferencesView& view)
{
    QStringList texts;
    for (int row = 0; row < view.sidebarList()->count(); ++row)
        texts << view.sidebarList()->item(row)->text();
    return texts;
}

} // namespace

class TestPreferencesView : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<PreferencesView> makeView()
    {
        auto view = std::make_unique<PreferencesView>(nullptr, nullptr, nullptr, PreferencesEnvironment{}, nullptr);
        view->resize(920, 720);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }

private slots:
    void init()
    {
        UserDefaults::standard().remove(MotionPreferenceStorage::key);
    }

    void newWindowShowsEverySectionWithGeneralSelected()
    {
        auto view = makeView();
        QVERIFY(view);
        QCOMPARE(view->sidebarHeadings(), QStringList({"Core", "Connectivity & automation", "Library & plugins",
                                                       "Agent work", "Diagnostics & updates"}));
        QCOMPARE(view->sidebarPanes().size(), 21);
        QCOMPARE(view->selectedPane(), PreferencesPane(PreferencesPane::General));
        QCOMPARE(view->sidebarList()->selectedItems().size(), 1);
        QCOMPARE(view->sidebarList()->selectedItems().first()->text(), QStringLiteral("General"));
        QVERIFY(qobject_cast<GeneralPrefsPane*>(view->currentPaneView()));
        QCOMPARE(shownPaneTitle(*view), QStringLiteral("General"));
        QCOMPARE(view->searchField()->placeholderText(), QStringLiteral("Search settings"));
        QCOMPARE(view->minimumSize(), QSize(720, 480));
        // Sidebar column within its bounds, detail fills the rest from the top-left.
        const QWidget* sidebar = view->findChild<QWidget*>("settingsSidebar");
        QVERIFY(sidebar->width() >= 168 && sidebar->width() <= 280);
        const QWidget* pane = view->currentPaneView();
        QVERIFY(pane->mapTo(view.get(), QPoint()).x() >= sidebar->width());
        QVERIFY(pane->mapTo(view.get(), QPoint()).y() < 40);
        QVERIFY(pane->width() > view->width() - sidebar->width() - 60);
        // The list starts at its top: the first heading is in view.
        QListWidgetItem* core = view->sidebarList()->item(0);
        QCOMPARE(core->text(), QStringLiteral("Core"));
        QVERIFY(view->sidebarList()->viewport()->rect().contains(view->sidebarList()->visualItemRect(core)));
        view->grab().save("/tmp/kavo-settings-general.png");
    }

    // Each pane opens under its own title.
    void paneShowsItsTitle_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<QString>("title");
        QTest::newRow("motion") << int(PreferencesPane::Motion) << QStringLiteral("Motion");
        QTest::newRow("general") << int(PreferencesPane::General) << QStringLiteral("General");
        QTest::newRow("kanban") << int(PreferencesPane::Kanban) << QStringLiteral("Kanban");
    }
    void paneShowsItsTitle()
    {
        QFETCH(int, pane);
        QFETCH(QString, title);
        auto view = makeView();
        QVERIFY(view);
        view->setSelectedPane(PreferencesPane(PreferencesPane::Case(pane)));
        QCOMPARE(shownPaneTitle(*view), title);
        const auto* header = view->currentPaneView()->findChild<PrefsPaneHeader*>();
        QVERIFY(header->isVisible());
    }

    void typingMailSelectsTheFirstMatch()
    {
        auto view = makeView();
        QVERIFY(view);
        QTest::keyClicks(view->searchField(), "mail");
        QCOMPARE(view->sidebarFilter(), QStringLiteral("mail"));
        QCOMPARE(view->sidebarHeadings(), QStringList({"Core", "Agent work"}));
        QCOMPARE(rawValues(view->sidebarPanes()), QStringList({"access", "abilities"}));
        QCOMPARE(view->selectedPane(), PreferencesPane(PreferencesPane::Access));
        QCOMPARE(shownPaneTitle(*view), QStringLiteral("Access"));
        // The new pane fades in and ends fully drawn.
        QTRY_VERIFY(!view->currentPaneView()->graphicsEffect());
        view->grab().save("/tmp/kavo-settings-search-mail.png");
    }

    void aSearchIsHeardWithWhatItShows_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("titles");
        // "key" is found in This Computer's keywords alone ("key repeat"), so no labels are read.
        QTest::newRow("one pane") << QStringLiteral("key") << QStringList{QStringLiteral("This Computer")};
        QTest::newRow("two panes") << QStringLiteral("mail") << QStringList{QStringLiteral("Access"), QStringLiteral("Abilities")};
        QTest::newRow("none") << QStringLiteral("zzz") << QStringList{};
    }

    // A screen reader user typing in the search field hears what the sidebar now lists, the focus
    // staying in the field.
    void aSearchIsHeardWithWhatItShows()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, titles);
        AccessibilityEar ear;
        auto view = makeView();
        QVERIFY(view);
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        view->searchField()->setFocus(Qt::TabFocusReason);
        ear.clear();
        QTest::keyClicks(view->searchField(), typed);
        QStringList shown;
        for (const PreferencesPane& pane : view->sidebarPanes())
            shown << pane.title();
        QCOMPARE(shown, titles);
        const QString expected = titles.isEmpty() ? QStringLiteral("No matching settings")
                                 : titles.size() == 1
                                     ? QStringLiteral("1 pane found: %1").arg(titles.first())
                                     : QStringLiteral("%1 panes found: %2").arg(titles.size()).arg(QLocale().createSeparatedList(titles));
        QTRY_VERIFY(!ear.announcements().isEmpty());
        QCOMPARE(ear.announcements().last().name, expected);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(view->searchField()));
    }

    void returnInTheSearchFieldGoesToTheShownPane_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("goesTo");
        QTest::addColumn<QString>("pane");
        QTest::newRow("a pane of controls") << QStringLiteral("motion") << QStringLiteral("pane") << QStringLiteral("Motion");
        // Without a backend its switches wait, disabled, for the preferences.
        QTest::newRow("a pane still loading") << QStringLiteral("key") << QStringLiteral("row") << QStringLiteral("This Computer");
        QTest::newRow("no match") << QStringLiteral("zzz") << QStringLiteral("field") << QStringLiteral("General");
    }

    // Return in the search field takes the keys to the first control of the pane the search shows,
    // to its row while its controls cannot take them; with nothing found they stay in the field.
    void returnInTheSearchFieldGoesToTheShownPane()
    {
        QFETCH(QString, typed);
        QFETCH(QString, goesTo);
        QFETCH(QString, pane);
        auto view = makeView();
        QVERIFY(view);
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        view->searchField()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(view->searchField(), typed);
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        QCOMPARE(shownPaneTitle(*view), pane);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        if (goesTo == QLatin1String("pane")) {
            QVERIFY2(view->currentPaneView()->isAncestorOf(focused), focused->metaObject()->className());
            QVERIFY(focused->focusPolicy() & Qt::TabFocus);
        } else if (goesTo == QLatin1String("row")) {
            QCOMPARE(focused, static_cast<QWidget*>(view->sidebarList()));
            QCOMPARE(view->sidebarList()->currentItem()->text(), pane);
        } else {
            QCOMPARE(focused, static_cast<QWidget*>(view->searchField()));
        }
        QVERIFY(view->isVisible());
    }

    void noMatchKeepsSelectionAndClearingBringsAllBack()
    {
        auto view = makeView();
        QVERIFY(view);
        view->setSelectedPane(PreferencesPane::Kanban);
        view->searchField()->setText("zzz");
        QCOMPARE(sidebarTexts(*view), QStringList({"No matching settings"}));
        QVERIFY(!(view->sidebarList()->item(0)->flags() & Qt::ItemIsSelectable));
        QCOMPARE(view->selectedPane(), PreferencesPane(PreferencesPane::Kanban));
        QCOMPARE(shownPaneTitle(*view), QStringLiteral("Kanban"));
        QTRY_VERIFY(!view->currentPaneView()->graphicsEffect());
        view->grab().save("/tmp/kavo-settings-no-match.png");
        view->searchField()->clear();
        QCOMPARE(view->sidebarPanes().size(), 21);
        QCOMPARE(view->selectedPane(), PreferencesPane(PreferencesPane::Kanban));
        QCOMPARE(view->sidebarList()->selectedItems().first()->text(), QStringLiteral("Kanban"));
    }

    void deepLinksSelectTheirPane_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pane");
        QTest::newRow("llm") << "kavo.openLLMSettings" << "llms";
        QTest::newRow("mcp") << "kavo.openMCPSettings" << "mcp";
        QTest::newRow("software") << "kavo.openSoftwareSettings" << "software";
        QTest::newRow("diagnostics") << "kavo.openDiagnosticsSettings" << "diagnostics";
        QTest::newRow("heartbeats") << "kavo.openHeartbeatsSettings" << "heartbeats";
        QTest::newRow("advanced") << "kavo.openAdvancedSettings" << "advanced";
        QTest::newRow("access") << "kavo.openAccessSettings" << "access";
        QTest::newRow("abilities") << "kavo.openAbilitiesSettings" << "abilities";
        QTest::newRow("plugins") << "kavo.openPluginsSettings" << "plugins";
        QTest::newRow("audio") << "kavo.openAudioSettings" << "audio";
        QTest::newRow("other names select nothing") << "kavo.openMeshFileSend" << "general";
    }

    void deepLinksSelectTheirPane()
    {
        QFETCH(QString, name);
        QFETCH(QString, pane);
        auto view = makeView();
        QVERIFY(view);
        QObject sender;
        Notifications::post(name, {}, &sender);
        QCOMPARE(view->selectedPane().rawValue(), pane);
    }

    void deepLinkWhileSearchHidesTheRow()
    {
        auto view = makeView();
        QVERIFY(view);
        view->searchField()->setText("mail");
        QCOMPARE(view->selectedPane(), PreferencesPane(PreferencesPane::Access));
        Notifications::post(KavoNotification::openMCPSettings);
        QCOMPARE(view->selectedPane(), PreferencesPane(PreferencesPane::MCP));
        QCOMPARE(shownPaneTitle(*view), QStringLiteral("Connected tools"));
        QCOMPARE(view->sidebarFilter(), QStringLiteral("mail")); // untouched
        QVERIFY(view->sidebarList()->selectedItems().isEmpty());
        QVERIFY(view->lastPaneAnimation().has_value());
        // The next change of the search text moves the selection to the first visible pane.
        view->searchField()->setText("mai");
        QCOMPARE(view->selectedPane(), PreferencesPane(PreferencesPane::Access));
    }

    void advancedPaneGetsTheSearchTextAsTyped()
    {
        auto view = makeView();
        QVERIFY(view);
        view->searchField()->setText(" whisper");
        QCOMPARE(view->selectedPane(), PreferencesPane(PreferencesPane::Advanced));
        auto* advanced = qobject_cast<AdvancedPrefsPane*>(view->currentPaneView());
        QVERIFY(advanced);
        QCOMPARE(advanced->sidebarSearchQuery(), QStringLiteral(" whisper"));
        QTest::keyClicks(view->searchField(), " ");
        QCOMPARE(advanced->sidebarSearchQuery(), QStringLiteral(" whisper "));
        QCOMPARE(view->currentPaneView(), advanced); // same pane, state kept
        QTRY_VERIFY(!advanced->graphicsEffect());
        view->grab().save("/tmp/kavo-settings-advanced-search.png");
    }

    void clickingARowSelectsItsPane()
    {
        auto view = makeView();
        QVERIFY(view);
        QListWidget* list = view->sidebarList();
        QListWidgetItem* mesh = list->findItems("Mesh", Qt::MatchExactly).value(0);
        QVERIFY(mesh);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(mesh).center());
        QCOMPARE(view->selectedPane(), PreferencesPane(PreferencesPane::Mesh));
        // Headings cannot be selected.
        QListWidgetItem* heading = list->findItems("Agent work", Qt::MatchExactly).value(0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(heading).center());
        QCOMPARE(view->selectedPane(), PreferencesPane(PreferencesPane::Mesh));
    }

    void paneViewsStartAfreshWhenShownAgain()
    {
        auto view = makeView();
        QVERIFY(view);
        QPointer<QWidget> first = view->currentPaneView();
        view->setSelectedPane(PreferencesPane::Audio);
        view->setSelectedPane(PreferencesPane::General);
        QTRY_VERIFY(first.isNull());
        QVERIFY(qobject_cast<GeneralPrefsPane*>(view->currentPaneView()));
    }

    // Tab from the sidebar into a page scrolled to its end lands on a control in sight: the page
    // scrolls back to it.
    void tabIntoAScrolledPaneShowsTheFocus_data()
    {
        QTest::addColumn<int>("pane");
        QTest::newRow("general") << int(PreferencesPane::General);
        QTest::newRow("network") << int(PreferencesPane::Network);
        QTest::newRow("advanced") << int(PreferencesPane::Advanced);
    }
    void tabIntoAScrolledPaneShowsTheFocus()
    {
        QFETCH(int, pane);
        auto view = makeView();
        QVERIFY(view);
        view->resize(view->minimumSize());
        view->setSelectedPane(PreferencesPane(PreferencesPane::Case(pane)));
        QWidget* shown = view->currentPaneView();
        const QList<QScrollArea*> pages = shown->findChildren<QScrollArea*>(Qt::FindDirectChildrenOnly);
        QVERIFY(!pages.isEmpty());
        QScrollArea* page = pages.first();
        QTRY_VERIFY(page->verticalScrollBar()->maximum() > 0);
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
        view->activateWindow();
        view->sidebarList()->setFocus(Qt::TabFocusReason);
        for (int step = 0; step < 4 && !page->widget()->isAncestorOf(QApplication::focusWidget()); ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(page->widget()->isAncestorOf(focused));
        const QRect place(focused->mapTo(page->viewport(), QPoint()), focused->size());
        QTRY_VERIFY2(page->viewport()->rect().contains(QRect(focused->mapTo(page->viewport(), QPoint()), focused->size())),
                     qPrintable(QStringLiteral("%1 at y=%2").arg(focused->objectName()).arg(place.y())));
    }

    void paneAnimation_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("linear");
        QTest::newRow("standard") << false << "standard" << false;
        QTest::newRow("nothing stored") << false << "" << false;
        QTest::newRow("vivid") << false << "vivid" << false;
        QTest::newRow("unknown") << false << "bouncy" << false;
        QTest::newRow("calm") << false << "calm" << true;
        QTest::newRow("reduce motion") << true << "vivid" << true;
    }

    void paneAnimation()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(QString, stored);
        QFETCH(bool, linear);
        if (!stored.isEmpty())
            UserDefaults::standard().setValue(MotionPreferenceStorage::key, stored);
        auto view = makeView();
        QVERIFY(view);
        view->setReduceMotion(reduceMotion);
        view->setSelectedPane(PreferencesPane::Network);
        const MotionAnimation expected = linear ? reducedMotionFallbackAnimation() : MotionSpring::snappy();
        QCOMPARE(view->lastPaneAnimation(), std::optional(expected));
    }

    void controllerOpensOneWindowAndRemembersItsFrame()
    {
        SettingsWindowController controller(nullptr, nullptr, nullptr, PreferencesEnvironment{});
        QCOMPARE(SettingsWindowController::current(), &controller);
        QVERIFY(SettingsWindowController::showSettingsWindowAction());
        QPointer<PreferencesView> window = controller.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The default size, or the screen's room where that is less (the test screen is small).
        QCOMPARE(window->size(), SettingsWindowController::defaultSize.boundedTo(ScreenRoom::clientRoom(window)));
        window->setSelectedPane(PreferencesPane::Mesh);
        controller.showSettingsWindow();
        QCOMPARE(controller.window(), window.data());
        window->resize(760, 540); // other than the default, and inside the test screen
        window->close();
        QTRY_VERIFY(window.isNull());
        QVERIFY(UserDefaults::standard().contains(SettingsWindowController::frameDefaultsKey));

        // A new window starts on General with an empty search, at the remembered size.
        controller.showSettingsWindow();
        QVERIFY(controller.window());
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        QCOMPARE(controller.window()->selectedPane(), PreferencesPane(PreferencesPane::General));
        QCOMPARE(controller.window()->sidebarFilter(), QString());
        QCOMPARE(controller.window()->size(), QSize(760, 540));
    }

    void escapeGivesTheKeysBackToTheControlThatHadThem_data()
    {
        QTest::addColumn<bool>("movedMeanwhile");
        QTest::addColumn<bool>("escapeAtOnce");
        QTest::newRow("the window as it was") << false << false;
        QTest::newRow("its field moved into another column meanwhile (the window layout switched)") << true << false;
        QTest::newRow("Escape pressed as the window opens, before its field is heard") << false << true;
    }
    // A window whose first stop is a button and whose field held the keys as Settings opened:
    // the keys back on the field are heard once, also when Settings closed before it was heard.
    void escapeGivesTheKeysBackToTheControlThatHadThem()
    {
        QFETCH(bool, movedMeanwhile);
        QFETCH(bool, escapeAtOnce);
        QWidget main;
        auto* column = new QVBoxLayout(&main);
        auto* attach = new QPushButton(QStringLiteral("Attach"), &main);
        auto* field = new QLineEdit(&main);
        auto* otherColumn = new QWidget(&main);
        new QVBoxLayout(otherColumn);
        column->addWidget(attach);
        column->addWidget(field);
        column->addWidget(otherColumn);
        main.resize(500, 400);
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);

        std::optional<AccessibilityEar> ear;
        if (escapeAtOnce) {
            ear.emplace();
            AccessibleFocusHold::untilSettled(); // as the application opens Settings
        }
        SettingsWindowController controller(nullptr, nullptr, nullptr, PreferencesEnvironment{});
        controller.showSettingsWindow();
        QPointer<PreferencesView> window = controller.window();
        QVERIFY(QTest::qWaitForWindowActive(window));
        if (movedMeanwhile) {
            otherColumn->layout()->addWidget(field);
            QVERIFY(!main.focusWidget());
            QTRY_VERIFY(field->isVisible());
        }
        if (!escapeAtOnce) {
            QTRY_VERIFY(!AccessibleFocusHold::isHeld());
            ear.emplace();
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(window.isNull());
        QTRY_COMPARE(QApplication::activeWindow(), &main);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        // Heard on the field alone, once, never first on the window's first control.
        QStringList heard;
        for (const AccessibilityEar::Heard& each : ear->ofType(QAccessible::Focus))
            heard << each.name + QLatin1Char('/') + QString::fromLatin1(each.object ? each.object->metaObject()->className() : "");
        QCOMPARE(heard, QStringList{QStringLiteral("/QLineEdit")});
    }

    void aFirstWindowOpensCentredOnTheActiveWindow()
    {
        UserDefaults::standard().remove(SettingsWindowController::frameDefaultsKey);
        QWidget main;
        main.resize(300, 200);
        QRect placed(QPoint(0, 0), main.size());
        placed.moveCenter(main.screen()->availableGeometry().center());
        main.move(placed.topLeft());
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        SettingsWindowController controller(nullptr, nullptr, nullptr, PreferencesEnvironment{});
        controller.showSettingsWindow();
        QPointer<PreferencesView> window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QPoint offset = window->frameGeometry().center() - main.frameGeometry().center();
        // Within the frame's margin.
        QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2,
                 qPrintable(QStringLiteral("settings window at %1,%2").arg(window->x()).arg(window->y())));
        window->close();
        QTRY_VERIFY(window.isNull());
    }

    void closingKeysCloseTheWindow_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focus");
        for (const QString& focus : {QStringLiteral("search"), QStringLiteral("sidebar")}) {
            QTest::addRow("Escape in %s", qPrintable(focus)) << int(Qt::Key_Escape) << int(Qt::NoModifier) << focus;
            QTest::addRow("Ctrl+W in %s", qPrintable(focus)) << int(Qt::Key_W) << int(Qt::ControlModifier) << focus;
        }
    }

    void closingKeysCloseTheWindow()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, focus);
        SettingsWindowController controller(nullptr, nullptr, nullptr, PreferencesEnvironment{});
        controller.showSettingsWindow();
        QPointer<PreferencesView> window = controller.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QWidget* target = focus == QLatin1String("search") ? static_cast<QWidget*>(window->searchField())
                                                           : window->sidebarList();
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(window.isNull());
        QVERIFY(UserDefaults::standard().contains(SettingsWindowController::frameDefaultsKey));
    }

    void findGoesToTheSearchField_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("sidebar") << QStringLiteral("sidebar");
        QTest::newRow("pane") << QStringLiteral("pane");
        QTest::newRow("search") << QStringLiteral("search");
    }

    void findGoesToTheSearchField()
    {
        QFETCH(QString, focus);
        auto view = makeView();
        QVERIFY(view);
        QTest::keyClicks(view->searchField(), "gen");
        QWidget* target = view->searchField();
        if (focus == QLatin1String("sidebar"))
            target = view->sidebarList();
        if (focus == QLatin1String("pane")) {
            const QList<QWidget*> controls = view->currentPaneView()->findChildren<QWidget*>();
            const auto focusable = std::find_if(controls.cbegin(), controls.cend(), [](QWidget* widget) {
                return widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus);
            });
            QVERIFY(focusable != controls.cend());
            target = *focusable;
        }
        target->setFocus();
        QTest::keyClick(target, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(view->searchField()));
        // Typing replaces the old search.
        QCOMPARE(view->searchField()->selectedText(), QStringLiteral("gen"));
    }

    void otherKeysLeaveTheWindowOpen()
    {
        SettingsWindowController controller(nullptr, nullptr, nullptr, PreferencesEnvironment{});
        controller.showSettingsWindow();
        QPointer<PreferencesView> window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::keyClick(window->searchField(), Qt::Key_W);
        QTest::keyClick(window->searchField(), Qt::Key_Escape, Qt::ShiftModifier);
        QCoreApplication::processEvents();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->searchField()->text(), QStringLiteral("w"));
    }

    void openSettingsPaneOpensTheWindowThenSelects()
    {
        SettingsWindowController controller(nullptr, nullptr, nullptr, PreferencesEnvironment{});
        openSettingsPane(KavoNotification::openAbilitiesSettings);
        QVERIFY(controller.window());
        QCOMPARE(controller.window()->selectedPane(), PreferencesPane(PreferencesPane::General));
        QTRY_COMPARE(controller.window()->selectedPane(), PreferencesPane(PreferencesPane::Abilities));
    }
};

KAVO_TEST(TestPreferencesView)
#include "TestPreferencesView.moc"
