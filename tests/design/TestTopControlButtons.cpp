#include "design/BareGlyphCell.h"
#include "design/PopupPlacement.h"
#include "design/ThemeLookup.h"
#include "design/TopControlButtons.h"
#include "support/PoppedMenu.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QMargins>
#include <QMenu>
#include <QPointer>
#include <QSize>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

Q_DECLARE_METATYPE(std::optional<TrustSeverity>)

class TestTopControlButtons : public QObject
{
    Q_OBJECT
    // A window holding `row` at the top, at the window's trailing end or with room after it.
    static void placeRow(QWidget& window, TopControlButtons* row, bool atTheEnd, const QSize& size)
    {
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(8, 8, 8, 8);
        if (atTheEnd)
            layout->addStretch(1);
        layout->addWidget(row, 0, Qt::AlignTop);
        if (!atTheEnd)
            layout->addStretch(1);
        window.setGeometry(QRect(QPoint(20, 40), size));
        window.show();
    }

private slots:
    void activityBadge_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("accessibility");
        QTest::newRow("none") << 0 << "" << "Activity Feed" << "Activity Feed";
        QTest::newRow("negative") << -3 << "" << "Activity Feed" << "Activity Feed";
        QTest::newRow("five") << 5 << "5" << "Activity Feed — 5 new" << "Activity Feed, 5 new";
        QTest::newRow("99") << 99 << "99" << "Activity Feed — 99 new" << "Activity Feed, 99 new";
        QTest::newRow("100 caps the badge only") << 100 << "99+" << "Activity Feed — 99+ new" << "Activity Feed, 100 new";
    }
    void activityBadge()
    {
        QFETCH(int, count);
        QTEST(TopControlButtons::badgeText(count), "badge");
        QTEST(TopControlButtons::activityHelp(count), "help");
        QTEST(TopControlButtons::activityAccessibilityLabel(count), "accessibility");
    }

    void badgeColours()
    {
        const KavoTheme theme = KavoTheme::standard();
        QCOMPARE(TopControlButtons::badgeColor(std::nullopt, theme), theme.ink.secondary);
        QCOMPARE(TopControlButtons::badgeColor(TrustSeverity::ok, theme), theme.status.ok);
        QCOMPARE(TopControlButtons::badgeColor(TrustSeverity::info, theme), theme.status.info);
        QCOMPARE(TopControlButtons::badgeColor(TrustSeverity::warn, theme), theme.status.warn);
        QCOMPARE(TopControlButtons::badgeColor(TrustSeverity::block, theme), theme.status.block);
    }

    void calmMotion_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<QString>("pref");
        QTest::addColumn<bool>("calm");
        QTest::newRow("vivid") << false << "vivid" << false;
        QTest::newRow("vivid, reduced") << true << "vivid" << true;
        QTest::newRow("calm") << false << "calm" << true;
        QTest::newRow("other") << false << "Calm" << false;
    }
    void calmMotion()
    {
        QFETCH(bool, reduce);
        QFETCH(QString, pref);
        QTEST(TopControlButtons::isCalmMotion(reduce, pref), "calm");
    }

    void chatSetInBareCells()
    {
        QList<RightPane> toggled;
        TopControlButtons::Inputs inputs;
        inputs.rightPane = RightPane::activity;
        inputs.activityBadge = {5, TrustSeverity::warn};
        inputs.inboxCount = 1;
        inputs.onTogglePane = [&](RightPane pane) { toggled << pane; };
        TopControlButtons row(inputs);
        QCOMPARE(row.currentSet(), TopControlButtons::ControlSet::chat);
        QCOMPARE(row.controls().size(), 5);
        for (QWidget* control : row.controls()) {
            QVERIFY(qobject_cast<BareGlyphCell*>(control));
            QCOMPARE(control->size(), QSize(28, 28));
        }
        row.adjustSize();
        QCOMPARE(row.controls().at(1)->x() - row.controls().at(0)->geometry().right() - 1, 10);
        // The activity glyph stays unfilled in the chat set, whatever the right pane.
        QToolButton* activity = row.controlNamed(QStringLiteral("activityFeed"));
        QCOMPARE(activity->property("symbol").toString(), QStringLiteral("list.bullet.rectangle.portrait"));
        QCOMPARE(activity->toolTip(), QStringLiteral("Activity Feed — 5 new"));
        QCOMPARE(row.controlNamed(QStringLiteral("onMyMind"))->property("tint").value<QColor>(), inputs.theme.status.warn);
        activity->click();
        row.controlNamed(QStringLiteral("pluginDashboard"))->click();
        QMenu* more = row.controlNamed(QStringLiteral("moreMenu"))->menu();
        QStringList titles;
        for (QAction* action : more->actions())
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(titles, (QStringList{"Terminal", "Live View", "Mesh Activity", "-", "Mission Control"}));
        more->actions().at(1)->trigger();
        QCOMPARE(toggled, (QList<RightPane>{RightPane::activity, RightPane::pluginDashboard, RightPane::liveView}));
    }

    // A control the keyboard reaches is ringed in the ink, clearly apart from the canvas; a click
    // leaves no ring.
    void keyboardFocusIsRinged_data() { addAppearanceRows(); }
    void keyboardFocusIsRinged()
    {
        RowAppearance appearance;
        TopControlButtons::Inputs inputs;
        inputs.theme = ThemeLookup::currentTheme();
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* row = new TopControlButtons(inputs, &window);
        layout->addWidget(row, 0, Qt::AlignTop);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto ring = [](QToolButton* button) {
            return button->findChild<QWidget*>(QStringLiteral("KeyboardFocusRing"), Qt::FindDirectChildrenOnly);
        };
        const QList<QToolButton*> buttons = row->findChildren<QToolButton*>();
        QVERIFY(!buttons.isEmpty());
        for (QToolButton* button : buttons) {
            button->clearFocus();
            const QImage before = button->grab().toImage();
            button->setFocus(Qt::MouseFocusReason);
            QVERIFY2(!ring(button) || !ring(button)->isVisible(), qPrintable(button->objectName()));
            button->clearFocus();
            button->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY2(ring(button) && ring(button)->isVisible(), qPrintable(button->objectName()));
            const QImage after = button->grab().toImage();
            // Its top edge, away from the glyph.
            const QColor was = before.pixelColor(before.width() / 2, 1);
            const QColor now = after.pixelColor(after.width() / 2, 1);
            const int apart = std::abs(was.red() - now.red()) + std::abs(was.green() - now.green())
                              + std::abs(was.blue() - now.blue());
            QVERIFY2(apart > 200, qPrintable(QStringLiteral("%1: %2 apart").arg(button->objectName()).arg(apart)));
        }
    }

    // The "…" menu ends the row at the window's trailing edge; it opens inside the window.
    void moreMenuOpensInsideTheWindow_data()
    {
        QTest::addColumn<bool>("atTheEnd");
        QTest::newRow("at the window's end") << true;
        QTest::newRow("with room after it") << false;
    }
    void moreMenuOpensInsideTheWindow()
    {
        QFETCH(bool, atTheEnd);
        QWidget window;
        auto* row = new TopControlButtons(TopControlButtons::Inputs{}, &window);
        placeRow(window, row, atTheEnd, QSize(420, 80));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolButton* button = row->controlNamed(QStringLiteral("moreMenu"));
        const std::optional<PoppedMenu> menu = popUpFromLeadingCorner(button);
        QVERIFY(menu);
        QVERIFY2(window.frameGeometry().contains(menu->shown.topRight()), qPrintable(menu->describe()));
        QCOMPARE(menu->shown.top(), menu->button.bottom() + 1);
        QCOMPARE(atTheEnd ? menu->shown.right() : menu->shown.left(), atTheEnd ? menu->button.right() : menu->button.left());
    }

    // Opened from the keyboard, the "…" menu highlights its first item for the arrows and Return
    // to go on from; opened by the pointer, nothing.
    void moreMenuOpenedByKeyHighlightsItsFirstItem_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("pointer") << 0;
    }
    void moreMenuOpenedByKeyHighlightsItsFirstItem()
    {
        QFETCH(int, key);
        QWidget window;
        auto* row = new TopControlButtons(TopControlButtons::Inputs{}, &window);
        placeRow(window, row, true, QSize(420, 80));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QToolButton* button = row->controlNamed(QStringLiteral("moreMenu"));
        const std::optional<QString> highlighted = entryStoodOnOnceOpened(button->menu(), [button, key] {
            if (key) {
                button->setFocus(Qt::TabFocusReason);
                QTest::keyClick(button, Qt::Key(key));
            } else {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        QVERIFY(highlighted);
        QCOMPARE(*highlighted, key ? QStringLiteral("Terminal") : QString());
    }

    // "On my mind" sits near the window's top right; its popover opens inside the window, a
    // margin clear of its edges.
    void inboxPopoverOpensInsideTheWindow_data() { moreMenuOpensInsideTheWindow_data(); }
    void inboxPopoverOpensInsideTheWindow()
    {
        QFETCH(bool, atTheEnd);
        QWidget window;
        TopControlButtons::Inputs inputs;
        inputs.makeInboxView = [] {
            auto* inbox = new QWidget;
            inbox->setFixedSize(360, 240);
            return inbox;
        };
        auto* row = new TopControlButtons(inputs, &window);
        placeRow(window, row, atTheEnd, QSize(560, 400));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        row->setInboxPopoverShown(true);
        QVERIFY(row->inboxPopoverShown());
        // The test platform puts every window's contents inside a frame of its own, a popup's
        // too though it reports none; where the popover was put is where its contents are less that.
        const QPoint platformFrame = window.geometry().topLeft() - window.frameGeometry().topLeft();
        const QRect popover = QApplication::activePopupWidget()->geometry().translated(-platformFrame);
        const QRect inner = window.frameGeometry().marginsRemoved(
            QMargins(PopupPlacement::margin, PopupPlacement::margin, PopupPlacement::margin, PopupPlacement::margin));
        QVERIFY2(inner.contains(popover),
                 qPrintable(QStringLiteral("popover %1,%2 %3 × %4 in a window to x %5")
                                .arg(popover.x())
                                .arg(popover.y())
                                .arg(popover.width())
                                .arg(popover.height())
                                .arg(window.frameGeometry().right())));
        row->setInboxPopoverShown(false);
    }

    // Escape closes only the innermost open thing: a list opened inside the popover first, then
    // the popover.
    void escapeClosesTheInnermostFirst_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("a combo box's list") << false;
        QTest::newRow("a button's menu") << true;
    }
    void escapeClosesTheInnermostFirst()
    {
        QFETCH(bool, fromMenu);
        QWidget window;
        TopControlButtons::Inputs inputs;
        QPointer<QComboBox> picker;
        QPointer<QMenu> menu;
        inputs.makeInboxView = [&picker, &menu] {
            auto* inbox = new QWidget;
            inbox->setFixedSize(360, 240);
            picker = new QComboBox(inbox);
            picker->addItems({QStringLiteral("On my mind"), QStringLiteral("Archived")});
            menu = new QMenu(inbox);
            menu->addAction(QStringLiteral("Project"));
            return inbox;
        };
        auto* row = new TopControlButtons(inputs, &window);
        placeRow(window, row, true, QSize(560, 400));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        row->setInboxPopoverShown(true);
        QWidget* popover = QApplication::activePopupWidget();
        QVERIFY(popover);
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        if (fromMenu)
            menu->popup(popover->mapToGlobal(QPoint(20, 40)));
        else
            picker->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget() != popover);
        QWidget* inner = QApplication::activePopupWidget();
        QVERIFY(QTest::qWaitForWindowExposed(inner));
        QTest::keyClick(inner->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!inner->isVisible());
        QVERIFY(row->inboxPopoverShown());
        QCOMPARE(QApplication::activePopupWidget(), popover);
        QTest::keyClick(popover->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!row->inboxPopoverShown());
    }

    void renderBareRow()
    {
        TopControlButtons::Inputs inputs;
        inputs.activityBadge = {120, std::nullopt};
        inputs.inboxCount = 3;
        TopControlButtons row(inputs);
        row.adjustSize();
        const QImage image = row.grab().toImage();
        QVERIFY(image.save(QDir::temp().filePath(QStringLiteral("kavo-chrome-top-row.png"))));
        QCOMPARE(row.sizeHint().height(), 28);
        QCOMPARE(row.sizeHint().width(), 5 * 28 + 4 * 10);
    }

    void kanbanAndMissionControlGoThroughTheirToggles()
    {
        int kanban = 0;
        int missionControl = 0;
        TopControlButtons::Inputs inputs;
        inputs.onToggleKanban = [&kanban] { ++kanban; };
        inputs.onToggleMissionControl = [&missionControl] { ++missionControl; };
        TopControlButtons row(inputs);
        QCOMPARE(row.currentSet(), TopControlButtons::ControlSet::chat);
        QCOMPARE(row.controlNamed(QStringLiteral("kanbanBoard"))->property("symbol").toString(),
                 QStringLiteral("rectangle.split.3x1"));
        row.controlNamed(QStringLiteral("kanbanBoard"))->click();
        QCOMPARE(kanban, 1);
        QMenu* more = row.controlNamed(QStringLiteral("moreMenu"))->menu();
        QVERIFY(more);
        QAction* mission = nullptr;
        for (QAction* action : more->actions())
            if (action->text() == QStringLiteral("Mission Control"))
                mission = action;
        QVERIFY(mission);
        mission->trigger();
        QCOMPARE(missionControl, 1);

        inputs.kanbanPresented = true;
        row.setInputs(inputs);
        QCOMPARE(row.controlNamed(QStringLiteral("kanbanBoard"))->property("symbol").toString(),
                 QStringLiteral("rectangle.split.3x1.fill"));
    }

    // The window answers a pane's toggle by giving the row new inputs, which builds its controls
    // anew while the pressed control, or its menu, is still in its event.
    void aControlRebuiltFromItsOwnPressOutlivesIt_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("Terminal") << QStringLiteral("Terminal");
        QTest::newRow("Live View") << QStringLiteral("Live View");
        QTest::newRow("Mesh Activity") << QStringLiteral("Mesh Activity");
        QTest::newRow("Plugin Dashboard button") << QString();
    }
    void aControlRebuiltFromItsOwnPressOutlivesIt()
    {
        QFETCH(QString, item);
        QWidget window;
        TopControlButtons::Inputs inputs;
        TopControlButtons* row = nullptr;
        QPointer<QObject> pressed;
        bool pressedLivedThroughItsEvent = false;
        QList<RightPane> toggled;
        inputs.onTogglePane = [&](RightPane pane) {
            toggled << pane;
            TopControlButtons::Inputs next = inputs;
            next.rightPane = pane;
            row->setInputs(next);
            pressedLivedThroughItsEvent = !pressed.isNull();
        };
        row = new TopControlButtons(inputs, &window);
        placeRow(window, row, true, QSize(420, 80));
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (item.isEmpty()) {
            QToolButton* dashboard = row->controlNamed(QStringLiteral("pluginDashboard"));
            pressed = dashboard;
            dashboard->setFocus(Qt::TabFocusReason);
            QTest::keyClick(dashboard, Qt::Key_Space);
        } else {
            QMenu* more = row->controlNamed(QStringLiteral("moreMenu"))->menu();
            pressed = more;
            QAction* action = nullptr;
            for (QAction* candidate : more->actions())
                if (candidate->text() == item)
                    action = candidate;
            QVERIFY(action);
            action->trigger();
        }
        QCOMPARE(toggled.size(), 1);
        QVERIFY2(pressedLivedThroughItsEvent, "the pressed control was deleted inside its own event");
        QTRY_VERIFY(pressed.isNull());
        QVERIFY(row->controlNamed(QStringLiteral("moreMenu")));
        if (item.isEmpty()) {
            // The keys stay on the control pressed, now built anew.
            QToolButton* dashboard = row->controlNamed(QStringLiteral("pluginDashboard"));
            QVERIFY(dashboard);
            QVERIFY2(dashboard->hasFocus(), QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "no focus");
        }
    }

    // A row rebuilt while another window has the keys (a theme chosen in Settings) gives them, when
    // its window is active again, to the control of the same name.
    void aRebuildWhileAwayKeepsTheControlTheWindowGivesTheKeysTo()
    {
        QWidget window;
        TopControlButtons::Inputs inputs;
        auto* row = new TopControlButtons(inputs, &window);
        placeRow(window, row, true, QSize(420, 80));
        QVERIFY(QTest::qWaitForWindowActive(&window));
        row->controlNamed(QStringLiteral("kanbanBoard"))->setFocus(Qt::TabFocusReason);
        QWidget settings;
        settings.setGeometry(500, 40, 200, 120);
        settings.show();
        settings.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&settings));
        inputs.theme = KavoTheme::standard();
        inputs.kanbanPresented = true;
        row->setInputs(inputs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settings.hide();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(QApplication::focusWidget(), row->controlNamed(QStringLiteral("kanbanBoard")));
    }

    // New inputs that draw the same row keep its controls, each pressed through the newest callback;
    // a change that draws differently builds them anew.
    void sameInputsKeepTheControls_data()
    {
        QTest::addColumn<bool>("drawnAlike");
        QTest::newRow("only the callbacks new") << true;
        QTest::newRow("a new activity count") << false;
    }
    void sameInputsKeepTheControls()
    {
        QFETCH(bool, drawnAlike);
        TopControlButtons::Inputs inputs;
        TopControlButtons row(inputs);
        const QPointer<QToolButton> kanban = row.controlNamed(QStringLiteral("kanbanBoard"));
        QVERIFY(kanban);
        int pressedThroughNew = 0;
        TopControlButtons::Inputs next = inputs;
        next.onToggleKanban = [&pressedThroughNew] { ++pressedThroughNew; };
        if (!drawnAlike)
            next.activityBadge.count = 3;
        row.setInputs(next);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(kanban.isNull(), !drawnAlike);
        row.controlNamed(QStringLiteral("kanbanBoard"))->click();
        QCOMPARE(pressedThroughNew, 1);
    }

    void workspaceSets()
    {
        QStringList toggled;
        TopControlButtons::PaneActions knowledge;
        knowledge.selected = QStringLiteral("related");
        knowledge.visible = false;
        knowledge.graphAvailable = false;
        knowledge.onToggle = [&](const QString& pane) { toggled << pane; };
        TopControlButtons::Inputs inputs;
        inputs.chrome = TopControlChrome::toolbar;
        inputs.knowledgePane = knowledge;
        inputs.vaultPane = knowledge; // the Knowledge set wins
        TopControlButtons row(inputs);
        QCOMPARE(row.currentSet(), TopControlButtons::ControlSet::knowledge);
        QCOMPARE(row.controls().size(), 4);
        QVERIFY(qobject_cast<QToolButton*>(row.controls().first())); // toolbar items, no cells
        QCOMPARE(row.controlNamed(QStringLiteral("paneRelated"))->property("symbol").toString(), QStringLiteral("link"));
        QVERIFY(!row.controlNamed(QStringLiteral("paneGraph"))->isEnabled());
        QCOMPARE(row.controlNamed(QStringLiteral("paneChat"))->toolTip(), QStringLiteral("Ask about this folder or document"));

        knowledge.visible = true;
        inputs.knowledgePane = knowledge;
        row.setInputs(inputs);
        QCOMPARE(row.controlNamed(QStringLiteral("paneRelated"))->property("symbol").toString(), QStringLiteral("link.fill"));
        row.controlNamed(QStringLiteral("activityFeed"))->click();
        QCOMPARE(toggled, QStringList{QStringLiteral("activity")});

        inputs.knowledgePane.reset();
        inputs.vaultPane.reset();
        inputs.resultsPane = knowledge;
        row.setInputs(inputs);
        QCOMPARE(row.currentSet(), TopControlButtons::ControlSet::results);
        QCOMPARE(row.controls().size(), 2);
    }
};

KAVO_TEST(TestTopControlButtons)
#include "TestTopControlButtons.moc"
