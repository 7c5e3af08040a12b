#include "design/KavoSurfaceModifier.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "support/AccessibilityEar.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "window/sidebar/SidebarColumnView.h"
#include "window/sidebar/SidebarModeRail.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>

Q_DECLARE_METATYPE(MainWorkspaceMode)
Q_DECLARE_METATYPE(SidebarColumnView::Column)

namespace {

QStringList modeRailLabels(const SidebarModeRail& rail)
{
    QStringList labels;
    for (const SidebarModeRailButton* button : rail.buttons())
        labels << button->text();
    return labels;
}

QString modeRailCurrent(const SidebarModeRail& rail)
{
    QStringList current;
    for (const SidebarModeRailButton* button : rail.buttons()) {
        if (button->isCurrent())
            current << button->text();
    }
    return current.join(QLatin1Char(','));
}

} // namespace

class TestSidebarModeRail : public QObject
{
    Q_OBJECT
private slots:
    void buttonsFollowVoiceAvailability()
    {
        SidebarModeRail rail;
        QCOMPARE(rail.width(), 52);
        QCOMPARE(rail.accessibleName(), QStringLiteral("Workspace modes"));
        QCOMPARE(modeRailLabels(rail), (QStringList{"Chat", "Vault", "Knowledge", "Results"}));
        rail.setVoiceConversationModeAvailable(true);
        QCOMPARE(modeRailLabels(rail), (QStringList{"Chat", "Vault", "Knowledge", "Voice", "Results"}));
        rail.setWorkspaceMode(MainWorkspaceMode::Voice);
        QCOMPARE(modeRailCurrent(rail), QStringLiteral("Voice"));
        QCOMPARE(rail.button(MainWorkspaceMode::Voice)->accessibleDescription(), QStringLiteral("Currently selected"));
        QCOMPARE(rail.button(MainWorkspaceMode::Chat)->accessibleDescription(), QStringLiteral("Switch workspace mode"));
        // A screen reader hears the rail as a list of tabs, the shown mode's selected.
        QCOMPARE(QAccessible::queryAccessibleInterface(&rail)->role(), QAccessible::PageTabList);
        for (SidebarModeRailButton* button : rail.buttons()) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
            QVERIFY(element);
            QCOMPARE(element->role(), QAccessible::PageTab);
            QCOMPARE(element->text(QAccessible::Name), button->text());
            QCOMPARE(bool(element->state().selected), button->mode() == MainWorkspaceMode::Voice);
        }
        // Voice mode without voice: no Voice button and none selected.
        rail.setVoiceConversationModeAvailable(false);
        QCOMPARE(modeRailCurrent(rail), QString());
        QVERIFY(!rail.button(MainWorkspaceMode::Voice));
    }

    // A reader that keeps the states it was told hears the tab left and the tab shown change.
    void switchingTellsBothTabsSelectedStates_data()
    {
        QTest::addColumn<MainWorkspaceMode>("from");
        QTest::addColumn<MainWorkspaceMode>("to");
        QTest::newRow("chat to vault") << MainWorkspaceMode::Chat << MainWorkspaceMode::Vault;
        QTest::newRow("vault to results") << MainWorkspaceMode::Vault << MainWorkspaceMode::Results;
        QTest::newRow("results to chat") << MainWorkspaceMode::Results << MainWorkspaceMode::Chat;
    }
    void switchingTellsBothTabsSelectedStates()
    {
        QFETCH(MainWorkspaceMode, from);
        QFETCH(MainWorkspaceMode, to);
        SidebarModeRail rail;
        rail.setWorkspaceMode(from);
        rail.show(); // a reader is told of what is shown
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        AccessibilityEar ear;
        rail.setWorkspaceMode(to);
        QSet<QObject*> told;
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::StateChanged)) {
            if (heard.changed.selected)
                told << heard.object.data();
        }
        QCOMPARE(told, (QSet<QObject*>{rail.button(from), rail.button(to)}));
        // The event the desktop's bridge tells a selected state's change by.
        QSet<QObject*> chosen;
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::Selection))
            chosen << heard.object.data();
        QCOMPARE(chosen, (QSet<QObject*>{rail.button(from), rail.button(to)}));
        for (SidebarModeRailButton* button : rail.buttons())
            QCOMPARE(bool(QAccessible::queryAccessibleInterface(button)->state().selected), button->mode() == to);
    }

    // When a tab's selected state is told, its hint already says what the state is: a reader
    // that reads the hint with the state hears the one that goes with it.
    void aTabsHintAgreesWithItsSelectedStateWhenTold_data() { switchingTellsBothTabsSelectedStates_data(); }
    void aTabsHintAgreesWithItsSelectedStateWhenTold()
    {
        QFETCH(MainWorkspaceMode, from);
        QFETCH(MainWorkspaceMode, to);
        SidebarModeRail rail;
        rail.setWorkspaceMode(from);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        AccessibilityEar ear;
        rail.setWorkspaceMode(to);
        int told = 0;
        for (const AccessibilityEar::Heard& heard : ear.heard()) {
            const bool selectionTold = (heard.type == QAccessible::StateChanged && heard.changed.selected)
                                    || heard.type == QAccessible::Selection;
            auto* button = qobject_cast<SidebarModeRailButton*>(heard.object.data());
            if (!selectionTold || !button)
                continue;
            ++told;
            const QString hint = button->mode() == to ? QStringLiteral("Currently selected")
                                                      : QStringLiteral("Switch workspace mode");
            QCOMPARE(heard.description, hint);
        }
        QCOMPARE(told, 4);
    }

    void buttonTexts_data()
    {
        QTest::addColumn<MainWorkspaceMode>("mode");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("digit");
        QTest::newRow("chat") << MainWorkspaceMode::Chat << "Chat" << "bubble.left.and.bubble.right" << 1;
        QTest::newRow("vault") << MainWorkspaceMode::Vault << "Vault" << "note.text" << 2;
        QTest::newRow("voice") << MainWorkspaceMode::Voice << "Voice" << "waveform" << 3;
        QTest::newRow("results") << MainWorkspaceMode::Results << "Results" << "square.stack.3d.up" << 4;
        QTest::newRow("knowledge") << MainWorkspaceMode::Knowledge << "Knowledge" << "books.vertical.fill" << 5;
    }
    void buttonTexts()
    {
        QFETCH(MainWorkspaceMode, mode);
        QFETCH(QString, label);
        QFETCH(QString, symbol);
        QFETCH(int, digit);
        QCOMPARE(SidebarModeRailButton::label(mode), label);
        QCOMPARE(SidebarModeRailButton::symbolName(mode), symbol);
        QVERIFY(SymbolIcon::hasBundledSymbol(symbol));
        // ⌃⌘N: Meta and Ctrl here, in the desktop's own key names.
        const QString keys = QKeySequence(QKeyCombination(Qt::MetaModifier | Qt::ControlModifier, Qt::Key(Qt::Key_0 + digit)))
                                 .toString(QKeySequence::NativeText);
        QCOMPARE(SidebarModeRailButton::toolTipText(mode), label + QStringLiteral(" (") + keys + QStringLiteral(")"));
        SidebarModeRailButton button(mode);
        QCOMPARE(button.toolTip(), SidebarModeRailButton::toolTipText(mode));
        QCOMPARE(button.accessibleName(), label);
    }

    void pressesReportTheirMode()
    {
        SidebarModeRail rail;
        rail.setVoiceConversationModeAvailable(true);
        QList<MainWorkspaceMode> pressed;
        rail.setOnSetWorkspaceMode([&pressed](MainWorkspaceMode mode) { pressed << mode; });
        rail.resize(52, 400);
        rail.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rail));
        // The selected button reports its mode again.
        QTest::mouseClick(rail.button(MainWorkspaceMode::Chat), Qt::LeftButton);
        QTest::mouseClick(rail.button(MainWorkspaceMode::Results), Qt::LeftButton);
        QTest::mouseClick(rail.button(MainWorkspaceMode::Voice), Qt::LeftButton);
        // Outside the rounded corner nothing is hit.
        QTest::mouseClick(rail.button(MainWorkspaceMode::Vault), Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(pressed, (QList<MainWorkspaceMode>{MainWorkspaceMode::Chat, MainWorkspaceMode::Results, MainWorkspaceMode::Voice}));
        // The rail keeps no state: the mode shown changes only through its setter.
        QCOMPARE(rail.workspaceMode(), MainWorkspaceMode::Chat);
        QVERIFY(rail.button(MainWorkspaceMode::Chat)->isChecked());
        QVERIFY(!rail.button(MainWorkspaceMode::Results)->isChecked());
    }

    // The rail is one Tab stop, entered on the shown mode's tab (or the first, with none shown);
    // within it Up, Down, Home and End move the keys from tab to tab, stopping at the ends, each
    // move heard;
    // Space presses the tab the keys are on; leaving, the rail is entered again on the shown mode.
    void railIsOneTabStopWalkedByArrows_data()
    {
        QTest::addColumn<MainWorkspaceMode>("shown");
        QTest::addColumn<QString>("entered");
        QTest::newRow("chat") << MainWorkspaceMode::Chat << "Chat";
        QTest::newRow("vault") << MainWorkspaceMode::Vault << "Vault";
        QTest::newRow("results, the last") << MainWorkspaceMode::Results << "Results";
        QTest::newRow("voice without voice") << MainWorkspaceMode::Voice << "Chat";
    }
    void railIsOneTabStopWalkedByArrows()
    {
        QFETCH(MainWorkspaceMode, shown);
        QFETCH(QString, entered);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("Before"));
        auto* rail = new SidebarModeRail;
        auto* after = new QPushButton(QStringLiteral("After"));
        layout->addWidget(before);
        layout->addWidget(rail);
        layout->addWidget(after);
        rail->setWorkspaceMode(shown);
        QList<MainWorkspaceMode> pressed;
        rail->setOnSetWorkspaceMode([&pressed](MainWorkspaceMode mode) { pressed << mode; });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto focusedName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName() : QString(); };
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(focusedName(), entered);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focusedName(), entered);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), before);

        rail->button(MainWorkspaceMode::Chat)->setFocus(Qt::TabFocusReason);
        AccessibilityEar ear;
        QStringList walked;
        for (const int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up,
                              Qt::Key_End, Qt::Key_Home}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            walked << focusedName();
        }
        QCOMPARE(walked, (QStringList{"Chat", "Vault", "Knowledge", "Results", "Results", "Knowledge", "Results", "Chat"}));
        QStringList heard;
        for (const AccessibilityEar::Heard& focus : ear.ofType(QAccessible::Focus))
            heard << focus.name;
        QCOMPARE(heard, (QStringList{"Vault", "Knowledge", "Results", "Knowledge", "Results", "Chat"}));
        // The arrows move the keys only; Space presses.
        QVERIFY(pressed.isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(pressed, QList<MainWorkspaceMode>{MainWorkspaceMode::Vault});
        // Left from another tab than the shown one, the rail takes the keys back on the shown one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focusedName(), entered);
    }

    void unseenResultsDot()
    {
        SidebarModeRail rail;
        rail.setHasUnseenResults(true);
        rail.setWorkspaceMode(MainWorkspaceMode::Results);
        QVERIFY(!rail.button(MainWorkspaceMode::Results)->showsDot());
        rail.setWorkspaceMode(MainWorkspaceMode::Vault);
        QVERIFY(rail.button(MainWorkspaceMode::Results)->showsDot());
        QCOMPARE(rail.button(MainWorkspaceMode::Results)->dotRect(), QRect(44 - 8 - 6, 6, 8, 8));
        QVERIFY(!rail.button(MainWorkspaceMode::Chat)->showsDot());
        rail.setHasUnseenResults(false);
        QVERIFY(!rail.button(MainWorkspaceMode::Results)->showsDot());
    }

    void looksPerLayout()
    {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* rail = new SidebarModeRail(&window);
        row->addWidget(rail);
        row->addStretch(1);
        window.resize(200, 500);
        KavoLayoutEnvironment::setLayout(&window, KavoLayout::Classic);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(rail->accentColor(), KavoSystemColors::blue(ThemeLookup::currentAppearance()));
        KavoSurfaceModifier* surface = KavoSurfaceModifier::find(rail);
        QVERIFY(surface);
        QCOMPARE(surface->role(), PaperSurfaceRole::panel);
        QCOMPARE(surface->legacy(), KavoSystemColors::controlBackground(ThemeLookup::currentAppearance()));
        QTRY_COMPARE(rail->buttons().first()->y(), 10);

        KavoLayoutEnvironment::setLayout(&window, KavoLayout::Modern);
        QCOMPARE(rail->accentColor(), ThemeLookup::currentTheme().accent.base);
        QVERIFY(!KavoSurfaceModifier::find(rail));
        // No spacer below the buttons: they no longer sit at the top.
        QTRY_VERIFY(rail->buttons().first()->y() > 10);
    }

    void columnChoice_data()
    {
        QTest::addColumn<MainWorkspaceMode>("mode");
        QTest::addColumn<bool>("voiceAvailable");
        QTest::addColumn<SidebarColumnView::Column>("column");
        QTest::newRow("chat") << MainWorkspaceMode::Chat << true << SidebarColumnView::Column::chat;
        QTest::newRow("vault") << MainWorkspaceMode::Vault << false << SidebarColumnView::Column::vault;
        QTest::newRow("voice") << MainWorkspaceMode::Voice << true << SidebarColumnView::Column::voice;
        QTest::newRow("voice unavailable") << MainWorkspaceMode::Voice << false << SidebarColumnView::Column::chat;
        QTest::newRow("results") << MainWorkspaceMode::Results << false << SidebarColumnView::Column::results;
        QTest::newRow("knowledge") << MainWorkspaceMode::Knowledge << true << SidebarColumnView::Column::knowledge;
    }
    void columnChoice()
    {
        QFETCH(MainWorkspaceMode, mode);
        QFETCH(bool, voiceAvailable);
        QFETCH(SidebarColumnView::Column, column);
        QCOMPARE(SidebarColumnView::columnFor(mode, voiceAvailable), column);
        SidebarColumnView view;
        for (auto which : {SidebarColumnView::Column::chat, SidebarColumnView::Column::vault, SidebarColumnView::Column::voice,
                           SidebarColumnView::Column::results, SidebarColumnView::Column::knowledge})
            view.setColumn(which, new QLabel(QString::number(int(which))));
        view.setVoiceConversationModeAvailable(voiceAvailable);
        view.setWorkspaceMode(mode);
        QCOMPARE(view.shownColumn(), column);
        QCOMPARE(view.shownWidget(), view.column(column));
        QCOMPARE(view.contentsMargins(), QMargins());
    }

    void aWiderColumnWidensTheFixedSidebarWhileShown()
    {
        SidebarColumnView view;
        view.setFixedWidth(260);
        view.setColumn(SidebarColumnView::Column::chat, new QLabel("chat"));
        auto* vault = new QLabel("vault");
        vault->setMinimumWidth(280);
        view.setColumn(SidebarColumnView::Column::vault, vault);
        QCOMPARE(view.maximumWidth(), 260);
        view.setWorkspaceMode(MainWorkspaceMode::Vault);
        QCOMPARE(view.minimumWidth(), 280);
        QCOMPARE(view.maximumWidth(), 280);
        view.setWorkspaceMode(MainWorkspaceMode::Results);
        QCOMPARE(view.maximumWidth(), 260);
        view.setWorkspaceMode(MainWorkspaceMode::Chat);
        QCOMPARE(view.minimumWidth(), 260);
        QCOMPARE(view.maximumWidth(), 260);
    }

    void columnWithoutItsWidgetShowsNothing()
    {
        SidebarColumnView view;
        view.setWorkspaceMode(MainWorkspaceMode::Results);
        QVERIFY(!view.shownWidget());
        auto* results = new QLabel("results");
        view.setColumn(SidebarColumnView::Column::results, results);
        QCOMPARE(view.shownWidget(), results);
        QCOMPARE(results->parentWidget(), &view);
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        QWidget host;
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, appearance.look() == KavoAppearance::Dark ? QColor(30, 30, 32) : QColor(246, 246, 246));
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&host);
        row->setContentsMargins(0, 0, 0, 0);
        auto* rail = new SidebarModeRail(&host);
        rail->setVoiceConversationModeAvailable(true);
        rail->setHasUnseenResults(true);
        rail->setWorkspaceMode(MainWorkspaceMode::Vault);
        row->addWidget(rail);
        row->addStretch(1);
        KavoLayoutEnvironment::setLayout(&host, KavoLayout(layout));
        host.resize(120, 380);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QString name = QStringLiteral("sidebar-rail-%1-%2")
                                 .arg(appearance.suffix(), layout == int(KavoLayout::Modern) ? "modern" : "classic");
        QVERIFY(host.grab().save(shotPath(name)));
    }
};

KAVO_TEST(TestSidebarModeRail)
#include "TestSidebarModeRail.moc"
