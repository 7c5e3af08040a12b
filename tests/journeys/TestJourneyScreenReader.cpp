#include "app/AppState.h"
#include "chat/bubbles/MessageActionRow.h"
#include "chat/transcript/ChatMessageList.h"
#include "dashboard/DashboardPanelController.h"
#include "journeys/JourneyHarness.h"
#include "support/AccessibilityEar.h"
#include "platform/AccessibleFocusHold.h"
#include "settings/PreferencesView.h"
#include "support/AccessibleControls.h"
#include "quickpanel/CompactPanelController.h"
#include "window/CommandPaletteView.h"
#include "window/KavoApp.h"
#include "window/sidebar/SidebarConversationListCanvas.h"
#include "dashboard/CompactDashboardView.h"
#include "dashboard/VitalsGaugeCards.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleEvent>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>

#include <X11/keysym.h>


namespace {

// What a screen reader meets wrongly under `root`: controls without a name, focus stops that say
// nothing, elements heard by a word of the code or described by their own name (said twice), and
// a window heard as something else.
QStringList screenReaderFaults(QWidget* root)
{
    QStringList faults = AccessibleControls::unnamedActionable(root) + AccessibleControls::focusableContainers(root)
        + AccessibleControls::namedByDevelopersWords(root) + AccessibleControls::describedByTheirName(root);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(root);
    if (root->isWindow() && element && element->role() != QAccessible::Window && element->role() != QAccessible::Dialog)
        faults << QStringLiteral("window heard as ") + AccessibleControls::describe(element);
    return faults;
}

// The widget an element heard lies in (a list's row lies in its list).
QWidget* heardWidget(const AccessibilityEar::Heard& heard)
{
    if (auto* widget = qobject_cast<QWidget*>(heard.object.data()))
        return widget;
    for (QAccessibleInterface* element = QAccessible::accessibleInterface(heard.element); element; element = element->parent())
        if (auto* widget = qobject_cast<QWidget*>(element->object()))
            return widget;
    return nullptr;
}

// The changes of state or selection heard from controls not shown.
QStringList heardWhileHidden(const AccessibilityEar& ear)
{
    QStringList hidden;
    for (const AccessibilityEar::Heard& heard : ear.heard()) {
        if (heard.type != QAccessible::StateChanged && heard.type != QAccessible::Selection && heard.type != QAccessible::Focus)
            continue;
        if (QWidget* widget = heardWidget(heard); widget && !widget->isVisible())
            hidden << heard.name + QStringLiteral(" (") + QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(')');
    }
    return hidden;
}

} // namespace

// A screen-reader user's Kavo: every control they can act on has a name, a finished reply is
// announced once without taking the focus away, Tab never lands out of sight, and the command
// palette says which command Return runs.
class TestJourneyScreenReader : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;

    // The chat's message field with the keys in it, its window active, as a user typing left it.
    void focusTheChatComposer()
    {
        JOURNEY_DO(m_journey->openWorkspace(QStringLiteral("Chat")));
        QMainWindow* window = m_journey->mainWindow();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QWidget* composer = JourneyHarness::composer();
        QVERIFY(composer);
        composer->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(composer->hasFocus());
    }

private slots:
    void initTestCase()
    {
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyScreenReader"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        JOURNEY_DO(m_journey->passFirstLaunch());
    }

    void init() { m_journey->recoverIfFailed(); }

    void everyControlOfAWorkspaceHasAName_data()
    {
        QTest::addColumn<QString>("workspace");
        for (const char* workspace : {"Chat", "Vault", "Knowledge", "Results"})
            QTest::newRow(workspace) << QString::fromLatin1(workspace);
    }
    void everyControlOfAWorkspaceHasAName()
    {
        QFETCH(QString, workspace);
        JOURNEY_DO(m_journey->openWorkspace(workspace));
        QTRY_VERIFY(JourneyHarness::composer());
        QMainWindow* window = m_journey->mainWindow();
        // A workspace fills in its parts over a few turns.
        static_cast<void>(QTest::qWaitFor([window] { return AccessibleControls::unnamedActionable(window).isEmpty(); }, 3000));
        const QStringList unnamed = AccessibleControls::unnamedActionable(window) + AccessibleControls::namedByDevelopersWords(window)
            + AccessibleControls::describedByTheirName(window);
        const QStringList containers = AccessibleControls::focusableContainers(window);
        qInfo("%s: %d unnamed controls, %d unnamed containers taking the focus", qPrintable(workspace), int(unnamed.size()),
              int(containers.size()));
        QVERIFY2(unnamed.isEmpty() && containers.isEmpty(),
                 qPrintable((unnamed + containers).join(QStringLiteral("\n   "))));
        JOURNEY_STEP(*m_journey, "named-" + workspace.toLower());
    }

    // A finished reply is heard once, from the transcript, and the keys stay in the composer.
    void aFinishedReplyIsAnnouncedOnceAndTheFocusStays()
    {
        JOURNEY_DO(m_journey->openWorkspace(QStringLiteral("Chat")));
        m_journey->mainWindow()->activateWindow();
        QTRY_VERIFY(m_journey->mainWindow()->isActiveWindow());
        JOURNEY_DO(JourneyHarness::click(JourneyHarness::composer()));
        QTRY_VERIFY(JourneyHarness::composer()->hasFocus());
        AccessibilityEar ear;
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Name three rivers")));
        QTRY_VERIFY(!ear.announcements().isEmpty());
        QStringList focusedNames;
        bool onlyTheComposer = true;
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::Focus)) {
            focusedNames << heard.name;
            onlyTheComposer = onlyTheComposer && heard.name == QStringLiteral("Type a message...");
        }
        qInfo("while chatting: %d accessibility events, %d focus events, %d announcements", int(ear.heard().size()),
              int(focusedNames.size()), int(ear.announcements().size()));
        QCOMPARE(ear.announcements().size(), 1);
        const QString said = ear.announcements().first().name;
        QVERIFY2(said.contains(QStringLiteral("for: Name three rivers")), qPrintable(said));
        // The keys never left the composer: neither the composer's move below the transcript nor
        // the fresh field after the reply is heard as a move of its own; the fresh field is heard
        // once at most.
        QVERIFY2(onlyTheComposer, qPrintable(focusedNames.join(QStringLiteral(" → "))));
        QVERIFY2(focusedNames.size() <= 1, qPrintable(focusedNames.join(QStringLiteral(" → "))));
        QVERIFY(JourneyHarness::composer()->hasFocus());
        JOURNEY_STEP(*m_journey, "reply-announced");
    }

    // Switching modes by key moves the focus once, to the mode's own field: the controls the
    // focus passed on its way there are not heard, nor any control the mode left hidden.
    void aModeSwitchIsHeardAsOneFocus_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("fromTheList"); // the keys on the conversation list, not the composer
        QTest::newRow("vault") << int(Qt::Key_2) << QStringLiteral("Ask about your Vault") << false;
        QTest::newRow("library") << int(Qt::Key_5) << QStringLiteral("Ask about your Library") << false;
        QTest::newRow("vault, from the conversation list") << int(Qt::Key_2) << QStringLiteral("Ask about your Vault") << true;
    }
    void aModeSwitchIsHeardAsOneFocus()
    {
        QFETCH(int, key);
        QFETCH(QString, field);
        QFETCH(bool, fromTheList);
        JOURNEY_DO(focusTheChatComposer());
        QWidget* keys = JourneyHarness::composer();
        if (fromTheList) {
            keys = m_journey->mainWindow()->findChild<SidebarConversationListCanvas*>();
            QVERIFY(keys && keys->isVisible());
            keys->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(keys->hasFocus());
        }
        // The focus moves of the earlier switch have been heard.
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        AccessibilityEar ear;
        QTest::keyClick(keys, Qt::Key(key), Qt::ControlModifier | Qt::MetaModifier);
        QTRY_VERIFY(!ear.ofType(QAccessible::Focus).isEmpty());
        // What the mode does as it comes on screen (a queued claim of the keys) has run.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QStringList heard;
        for (const AccessibilityEar::Heard& each : ear.ofType(QAccessible::Focus))
            heard << each.name;
        QCOMPARE(heard.join(QStringLiteral(" → ")), field);
        // Nothing of the modes no longer on screen, nor of the parts the mode keeps hidden.
        const QStringList hidden = heardWhileHidden(ear);
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral(", "))));
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(focused);
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), field);
        JOURNEY_STEP(*m_journey, "mode-switch-heard-" + QString::fromLatin1(QTest::currentDataTag()));
        JOURNEY_DO(m_journey->openWorkspace(QStringLiteral("Chat")));
    }

    // A new conversation made while the keys stand on a reply's button is heard once, as its
    // message field: not the controls the keys pass as the transcript gives way.
    void aNewConversationIsHeardAsItsMessageField()
    {
        JOURNEY_DO(focusTheChatComposer());
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Name two lakes")));
        QToolButton* branch = nullptr;
        for (MessageActionRow* row : m_journey->mainWindow()->findChildren<MessageActionRow*>())
            if (row->isVisible() && row->branchButton()->isVisible())
                branch = row->branchButton();
        QVERIFY(branch);
        branch->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(branch->hasFocus());
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        AccessibilityEar ear;
        QTest::keyClick(branch, Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::composer() && JourneyHarness::composer()->hasFocus(), 10000);
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        QStringList heard;
        for (const AccessibilityEar::Heard& each : ear.ofType(QAccessible::Focus))
            heard << each.name;
        QCOMPARE(heard.join(QStringLiteral(" → ")), QStringLiteral("Type a message..."));
        JOURNEY_STEP(*m_journey, "new-conversation-heard");
    }

    // A new vault note is heard once, as its title field, the first and the next: neither the
    // controls the keys pass while the editor swaps notes nor the note list's row moving.
    void aNewVaultNoteIsHeardAsItsTitle()
    {
        JOURNEY_DO(m_journey->openWorkspace(QStringLiteral("Vault")));
        QMainWindow* window = m_journey->mainWindow();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        for (int note = 1; note <= 2; ++note) {
            QAbstractButton* newNote = nullptr;
            QTRY_VERIFY((newNote = JourneyHarness::namedButton(QStringLiteral("New note"), window)) && newNote->isEnabled());
            // The first pressed by the keys on the button; the next by the reader's press while the
            // keys are in the first note's title.
            if (note == 1)
                newNote->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(QApplication::focusWidget() && !AccessibleFocusHold::isHeld());
            AccessibilityEar ear;
            if (note == 1) {
                QTest::keyClick(newNote, Qt::Key_Space);
            } else {
                QAccessibleInterface* button = QAccessible::queryAccessibleInterface(newNote);
                QVERIFY(button && button->actionInterface());
                button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            }
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && QApplication::focusWidget()->accessibleName() == QLatin1String("Note title"), 10000);
            QTRY_VERIFY(!AccessibleFocusHold::isHeld());
            // What the editor does as the note comes (a queued claim of the keys) has run.
            for (int turn = 0; turn < 3; ++turn)
                QCoreApplication::processEvents();
            QStringList heard;
            for (const AccessibilityEar::Heard& each : ear.ofType(QAccessible::Focus))
                heard << each.name;
            QVERIFY2(heard == QStringList{QStringLiteral("Note title")}, qPrintable(heard.join(QStringLiteral(" → "))));
            const QStringList hidden = heardWhileHidden(ear);
            QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QStringLiteral(", "))));
        }
        JOURNEY_STEP(*m_journey, "new-vault-note-heard");
        JOURNEY_DO(m_journey->openWorkspace(QStringLiteral("Chat")));
    }

    // Tabbing into the conversation list is heard as the row the keys land on, once, and not
    // as the list after it.
    void theConversationListIsHeardAsItsRow()
    {
        JOURNEY_DO(m_journey->openWorkspace(QStringLiteral("Chat")));
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Name one sea")));
        QMainWindow* window = m_journey->mainWindow();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        auto* list = window->findChild<SidebarConversationListCanvas*>();
        QVERIFY(list && list->isVisible());
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        AccessibilityEar ear;
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!ear.ofType(QAccessible::Focus).isEmpty() && !AccessibleFocusHold::isHeld());
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(list);
        QVERIFY(element && element->focusChild());
        const QString row = element->focusChild()->text(QAccessible::Name);
        QVERIFY(!row.isEmpty());
        QStringList heard;
        for (const AccessibilityEar::Heard& each : ear.ofType(QAccessible::Focus))
            heard << each.name;
        QCOMPARE(heard, QStringList{row});
        QCOMPARE(ear.ofType(QAccessible::Focus).first().role, element->focusChild()->role());
        JOURNEY_STEP(*m_journey, "conversation-list-heard-as-row");
    }

    // Arrowed through or typed into, the palette's list says which command Return runs, that row
    // is the one selected, and the keys stay in its search field.
    void thePaletteSaysWhichCommandReturnRuns_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("arrowed") << QString();
        QTest::newRow("typed") << QStringLiteral("open");
    }
    void thePaletteSaysWhichCommandReturnRuns()
    {
        QFETCH(QString, filter);
        QMainWindow* window = m_journey->mainWindow();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
        CommandPaletteView* palette = nullptr;
        QTRY_VERIFY((palette = JourneyHarness::find<CommandPaletteView>(QStringLiteral("CommandPaletteView"))));
        QTRY_VERIFY(palette->window()->isActiveWindow() && palette->window()->focusWidget());
        QWidget* field = palette->window()->focusWidget();
        QVERIFY(palette->resultList()->model()->rowCount() > 2);
        // The palette's opening has been heard.
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        AccessibilityEar ear;
        const auto heardRow = [&ear, palette](int row) {
            const QString title = palette->resultList()->model()->index(row, 0).data(Qt::AccessibleTextRole).toString();
            QVERIFY(!title.isEmpty());
            // Told as the row the field selects; the focus stays the field's.
            QVERIFY(ear.ofType(QAccessible::Focus).isEmpty());
            const QList<AccessibilityEar::Heard> told = ear.selectedRows();
            QCOMPARE(told.size(), 1);
            QCOMPARE(told.first().name, title);
            QCOMPARE(told.first().role, QAccessible::ListItem);
            // The one row a screen reader finds selected.
            QAccessibleInterface* list = QAccessible::queryAccessibleInterface(palette->resultList());
            QVERIFY(list && list->tableInterface());
            QStringList selected;
            for (int each = 0; each < list->tableInterface()->rowCount(); ++each)
                if (QAccessibleInterface* cell = list->tableInterface()->cellAt(each, 0); cell && cell->state().selected)
                    selected << cell->text(QAccessible::Name);
            QCOMPARE(selected, QStringList{title});
        };
        if (!filter.isEmpty()) {
            JOURNEY_DO(JourneyHarness::type(field, filter));
            QCOMPARE(palette->query(), filter);
            // Typing is heard as typing: a row is told only as it becomes the best one, as what the
            // field selects, and every row told of is still there for a reader asking after it.
            QVERIFY(ear.ofType(QAccessible::Focus).isEmpty());
            QStringList told;
            for (const AccessibilityEar::Heard& each : ear.selectedRows()) {
                QVERIFY2(!AccessibilityEar::isGone(each), qPrintable(each.name));
                QVERIFY2(told.isEmpty() || told.last() != each.name, qPrintable(each.name));
                told << each.name;
            }
            QVERIFY(told.size() < filter.size());
            if (!told.isEmpty())
                QCOMPARE(told.last(), palette->resultList()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString());
        }
        for (int row : {1, 2}) {
            ear.clear();
            QTest::keyClick(field, Qt::Key_Down);
            heardRow(row);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(palette->window()->focusWidget(), field);
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(!JourneyHarness::find(QStringLiteral("CommandPaletteView")));
        JOURNEY_STEP(*m_journey, "palette-heard-" + QString(filter.isEmpty() ? "arrowed" : "typed"));
    }

    // A window opened over the main one (Settings by its keys, a sheet run from the command
    // palette) is heard as its own control taking the focus, not first as a control on the way.
    void anOpenedWindowIsHeardAsItsFocus_data()
    {
        QTest::addColumn<bool>("fromThePalette");
        QTest::newRow("settings") << false;
        QTest::newRow("keyboard shortcuts run from the palette") << true;
    }
    void anOpenedWindowIsHeardAsItsFocus()
    {
        QFETCH(bool, fromThePalette);
        JOURNEY_DO(focusTheChatComposer());
        QMainWindow* window = m_journey->mainWindow();
        QWidget* field = JourneyHarness::composer();
        const QWidget* paletteWindow = nullptr;
        if (fromThePalette) {
            QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
            CommandPaletteView* palette = nullptr;
            QTRY_VERIFY((palette = JourneyHarness::find<CommandPaletteView>(QStringLiteral("CommandPaletteView"))));
            QTRY_VERIFY(palette->window()->isActiveWindow() && palette->window()->focusWidget());
            field = palette->window()->focusWidget();
            paletteWindow = palette->window();
            JOURNEY_DO(JourneyHarness::type(field, QStringLiteral("keyboard shortcuts")));
        }
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        AccessibilityEar ear;
        if (fromThePalette)
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
        QWidget* opened = nullptr;
        QTRY_VERIFY((opened = QApplication::activeWindow()) && opened != window && opened != paletteWindow
                    && opened->focusWidget() && opened->focusWidget()->hasFocus());
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        QStringList heard;
        for (const AccessibilityEar::Heard& each : ear.ofType(QAccessible::Focus))
            heard << each.name;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(opened->focusWidget());
        QVERIFY(element);
        QCOMPARE(heard, QStringList{element->text(QAccessible::Name)});
        const QPointer<QWidget> guard = opened;
        QTest::keyClick(opened->focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!guard || !guard->isVisible());
        QTRY_VERIFY(window->isActiveWindow());
        JOURNEY_STEP(*m_journey, "opened-heard-alone-" + QString(fromThePalette ? "palette" : "settings"));
    }

    // A sheet or window closed with Escape gives the keys back to the control that opened it, in
    // a conversation with replies (whose composer moved below the transcript) too.
    void escapeGivesTheFocusBackToTheOpener_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("fromTheComposer");
        for (const char* sheet : {"keyboard shortcuts", "command palette", "search all"})
            QTest::newRow(sheet) << QString::fromLatin1(sheet) << false;
        QTest::newRow("settings") << QStringLiteral("settings") << true;
        QTest::newRow("settings after a reply") << QStringLiteral("settings") << true;
    }
    void escapeGivesTheFocusBackToTheOpener()
    {
        QFETCH(QString, sheet);
        QFETCH(bool, fromTheComposer);
        JOURNEY_DO(m_journey->openWorkspace(QStringLiteral("Chat")));
        if (QTest::currentDataTag() == QLatin1String("keyboard shortcuts") || QTest::currentDataTag() == QLatin1String("settings after a reply"))
            JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Name one river")));
        JOURNEY_DO(focusTheChatComposer());
        QMainWindow* window = m_journey->mainWindow();
        QWidget* composer = JourneyHarness::composer();
        // Else the control after the composer, as a keyboard user Tabs to it.
        if (!fromTheComposer)
            QTest::keyClick(composer, Qt::Key_Tab);
        QWidget* opener = QApplication::focusWidget();
        QVERIFY(opener && (opener != composer) != fromTheComposer);
        if (sheet == QLatin1String("settings"))
            QTest::keyClick(opener, Qt::Key_Comma, Qt::ControlModifier);
        else if (sheet == QLatin1String("keyboard shortcuts"))
            QTest::keyClick(opener, Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier);
        else if (sheet == QLatin1String("command palette"))
            QTest::keyClick(opener, Qt::Key_K, Qt::ControlModifier);
        else
            QTest::keyClick(opener, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QWidget* shown = nullptr;
        QTRY_VERIFY((shown = QApplication::activeWindow()) && shown != window && shown->focusWidget());
        const QPointer<QWidget> guard = shown;
        QTest::keyClick(shown->focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!guard || !guard->isVisible());
        QTRY_VERIFY(window->isActiveWindow());
        // What the window does as it comes back (a queued claim of the keys) has run.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QWidget* focused = QApplication::focusWidget();
        QVERIFY2(focused == opener, qPrintable(focused ? JourneyHarness::describe(focused, focused->rect()) : QStringLiteral("nothing")));
        JOURNEY_STEP(*m_journey, "focus-back-" + sheet.replace(QLatin1Char(' '), QLatin1Char('-')));
    }

    // The look changed by the keys in Settings makes a reply's buttons again while Settings has
    // the keys: Escape gives them back to the same reply's button made again, heard once, not to
    // the window's first control.
    void aChangeOfLookGivesTheKeysBackToTheReplysButton()
    {
        JOURNEY_DO(m_journey->openWorkspace(QStringLiteral("Chat")));
        JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Name one lake")));
        QMainWindow* window = m_journey->mainWindow();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        // The latest reply's, once its turn has ended and its buttons take the keys.
        QList<QAbstractButton*> goods;
        const auto replyButtonsTakeTheKeys = [&goods, window] {
            goods = JourneyHarness::visible<QAbstractButton>(window);
            goods.removeIf([](const QAbstractButton* each) {
                return each->accessibleName() != QLatin1String("Good response") || !(each->focusPolicy() & Qt::TabFocus);
            });
            return !goods.isEmpty();
        };
        QTRY_VERIFY(replyButtonsTakeTheKeys());
        const QPointer<QAbstractButton> good = goods.constLast();
        const QPoint place = good->mapTo(window, good->rect().center());
        good->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(good->hasFocus());

        QTest::keyClick(good, Qt::Key_Comma, Qt::ControlModifier);
        QWidget* settings = nullptr;
        QTRY_VERIFY((settings = QApplication::activeWindow()) && settings != window && settings->focusWidget());
        // The Theme picker's chosen look, then arrows to Dark, as a keyboard user changes it.
        QWidget* section = nullptr;
        const auto appearanceShown = [&section] {
            for (QWidget* each : JourneyHarness::visible<QWidget>())
                if (each->inherits("GeneralAppearanceSection"))
                    section = each;
            return section != nullptr;
        };
        QTRY_VERIFY(appearanceShown());
        QAbstractButton* dark = nullptr;
        QTRY_VERIFY((dark = JourneyHarness::button(QStringLiteral("Dark"), section)) && dark->isEnabled());
        QList<QAbstractButton*> looks = dark->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
        const auto chosen = std::find_if(looks.cbegin(), looks.cend(), [](const QAbstractButton* each) { return each->isChecked(); });
        QVERIFY(chosen != looks.cend());
        QAbstractButton* before = *chosen;
        QVERIFY(before != dark);
        const QString look = before->text();
        before->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(before->hasFocus());
        const Qt::Key towards = looks.indexOf(before) < looks.indexOf(dark) ? Qt::Key_Right : Qt::Key_Left;
        for (int step = 0; step < 2 && !dark->isChecked(); ++step)
            QTest::keyClick(QApplication::focusWidget(), towards);
        QTRY_VERIFY(dark->isChecked());
        QTRY_VERIFY(!good); // made again in the new look
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());

        AccessibilityEar ear;
        const QPointer<QWidget> guard = settings;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!guard || !guard->isVisible());
        QTRY_VERIFY(window->isActiveWindow());
        QTRY_VERIFY(!AccessibleFocusHold::isHeld());
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QWidget* focused = QApplication::focusWidget();
        QVERIFY2(focused && focused->accessibleName() == QLatin1String("Good response")
                     && (focused->mapTo(window, focused->rect().center()) - place).manhattanLength() < focused->height(),
                 qPrintable(focused ? JourneyHarness::describe(focused, focused->rect()) : QStringLiteral("nothing")));
        const QList<AccessibilityEar::Heard> heard = ear.ofType(QAccessible::Focus);
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.constFirst().object.data(), focused);
        JOURNEY_STEP(*m_journey, "focus-back-after-a-change-of-look");

        // The look as it was, for what follows.
        QWidget* reopened = nullptr;
        JOURNEY_DO(reopened = m_journey->chooseInGeneralSettings(look));
        const QPointer<QWidget> again = reopened;
        QTest::keyClick(reopened, Qt::Key_Escape);
        QTRY_VERIFY(!again || !again->isVisible());
    }

    // The windows and panels a user opens over the main window: every control named, and what
    // takes the focus says something.
    void everyControlOfAnOpenedWindowHasAName_data()
    {
        QTest::addColumn<QString>("opened");
        for (const char* opened : {"command palette", "search all", "keyboard shortcuts", "kanban board", "quick panel"})
            QTest::newRow(opened) << QString::fromLatin1(opened);
    }
    void everyControlOfAnOpenedWindowHasAName()
    {
        QFETCH(QString, opened);
        QMainWindow* window = m_journey->mainWindow();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QWidget* root = nullptr;
        std::function<void()> close;
        if (opened == QLatin1String("command palette")) {
            QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
            QTRY_VERIFY((root = JourneyHarness::find<CommandPaletteView>(QStringLiteral("CommandPaletteView"))));
            root = root->window();
            close = [root] { QTest::keyClick(root->focusWidget(), Qt::Key_Escape); };
        } else if (opened == QLatin1String("search all") || opened == QLatin1String("keyboard shortcuts")) {
            const bool search = opened == QLatin1String("search all");
            QTest::keyClick(window, search ? Qt::Key_F : Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier);
            const QString part = search ? QStringLiteral("searchAllField") : QStringLiteral("doneButton");
            QWidget* inside = nullptr;
            QTRY_VERIFY((inside = JourneyHarness::find(part)) && inside->isVisible());
            root = inside->window();
            close = [root] { QTest::keyClick(root->focusWidget() ? root->focusWidget() : root, Qt::Key_Escape); };
        } else if (opened == QLatin1String("kanban board")) {
            AppState* hub = m_journey->app()->appState();
            hub->setKanbanPresented(true);
            QTRY_VERIFY((root = JourneyHarness::find(QStringLiteral("KanbanPanelOverlay"))) && root->isVisible());
            close = [hub] { hub->setKanbanPresented(false); };
        } else {
            CompactPanelController* quick = m_journey->app()->compactPanelController();
            quick->showPanel();
            QTRY_VERIFY_WITH_TIMEOUT(quick->isPanelVisible(), 10000);
            root = quick->panel()->window();
            close = [quick] { quick->hidePanel(); };
        }
        QStringList found;
        const auto look = [root, &found] {
            // A window fills in its parts over a few turns.
            static_cast<void>(QTest::qWaitFor([root] { return screenReaderFaults(root).isEmpty(); }, 3000));
            for (const QString& fault : screenReaderFaults(root))
                if (!found.contains(fault))
                    found << fault;
        };
        look();
        if (opened == QLatin1String("search all")) {
            // Then its list of hits, for a word of the reply heard above.
            QWidget* field = JourneyHarness::find(QStringLiteral("searchAllField"));
            JOURNEY_DO(JourneyHarness::type(field, QStringLiteral("rivers")));
            QTest::keyClick(field, Qt::Key_Return);
            QWidget* hits = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((hits = JourneyHarness::find(QStringLiteral("searchResultList"))) && hits->isVisible(), 10000);
            look();
        }
        qInfo("%s: %d unnamed controls or silent focus stops", qPrintable(opened), int(found.size()));
        JOURNEY_STEP(*m_journey, "named-" + opened.replace(QLatin1Char(' '), QLatin1Char('-')));
        close();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("\n   "))));
    }

    // Tab round the window past a long transcript: each stop is in sight as it takes the focus.
    void everyTabStopIsInView()
    {
        JOURNEY_DO(m_journey->openWorkspace(QStringLiteral("Chat")));
        for (int river = 1; river <= 5; ++river)
            JOURNEY_DO(m_journey->sendAndAwaitReply(QStringLiteral("Describe river number %1").arg(river)));
        QMainWindow* window = m_journey->mainWindow();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QWidget* composer = JourneyHarness::composer();
        composer->setFocus(Qt::TabFocusReason);
        QTest::keyClick(composer, Qt::Key_Tab);
        auto* transcript = window->findChild<ChatMessageList*>();
        QVERIFY(transcript);
        QStringList outOfSight;
        QStringList unnamed;
        int inTranscript = 0;
        for (int step = 0; step < 200 && QApplication::focusWidget() != composer; ++step) {
            const QPointer<QWidget> focused = QApplication::focusWidget();
            QVERIFY(focused);
            inTranscript += transcript->isAncestorOf(focused) ? 1 : 0;
            // A screen reader names each stop it lands on.
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(focused);
            if (!element || element->text(QAccessible::Name).trimmed().isEmpty()
                || AccessibleControls::isContainerRole(element->role()))
                unnamed << (element ? AccessibleControls::describe(element) : JourneyHarness::describe(focused, focused->rect()));
            if (!QTest::qWaitFor([&focused] { return !focused || JourneyHarness::isShownWhole(focused); }, 1000))
                outOfSight << JourneyHarness::describe(focused, focused->rect());
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), composer);
        QVERIFY2(inTranscript > 2, qPrintable(QString::number(inTranscript)));
        QVERIFY2(outOfSight.isEmpty(), qPrintable(outOfSight.join(QStringLiteral("\n   "))));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("\n   "))));
        JOURNEY_STEP(*m_journey, "tab-in-view");
    }

    // Each settings pane, filled from the backend: every control named by the label beside it and
    // told from its neighbours, and heard as it looks (the window a window, single choices radio
    // buttons in a named group, links links).
    void everySettingsPaneIsNamedAndHeardAsItLooks()
    {
        JOURNEY_DO(m_journey->chooseMenu(QStringLiteral("Kavo"), QStringLiteral("Settings…")));
        PreferencesView* settings = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((settings = JourneyHarness::topWindow<PreferencesView>()) && settings->isVisible(), 10000);
        const auto faults = [settings] {
            return AccessibleControls::unnamedActionable(settings) + AccessibleControls::wrongRoles(settings)
                + AccessibleControls::namedBesideTheirLabel(settings) + AccessibleControls::sameNames(settings)
                + AccessibleControls::unnamedChoiceGroups(settings) + AccessibleControls::namedByDevelopersWords(settings);
        };
        QStringList all;
        for (const PreferencesPane& pane : settings->sidebarPanes()) {
            settings->setSelectedPane(pane);
            // A pane fills in its rows as the backend answers.
            static_cast<void>(QTest::qWaitFor([&faults] { return faults().isEmpty(); }, 2000));
            const QStringList found = faults();
            qInfo("settings %s: %d faults", qPrintable(pane.rawValue()), int(found.size()));
            for (const QString& fault : found)
                all << pane.rawValue() + QStringLiteral(": ") + fault;
        }
        settings->close();
        QVERIFY2(all.isEmpty(), qPrintable(all.join(QStringLiteral("\n   "))));
        JOURNEY_STEP(*m_journey, "named-settings");
    }

    // Last: the dashboard asks for calendar access in a window of its own.
    void everyControlOfTheDashboardHasAName()
    {
        DashboardPanelController* dashboard = m_journey->app()->dashboardPanelController();
        QVERIFY(dashboard);
        dashboard->showPanel();
        QTRY_VERIFY(dashboard->isPanelVisible());
        QWidget* panel = dashboard->dashboardView()->window();
        const auto faults = [panel] { return screenReaderFaults(panel); };
        static_cast<void>(QTest::qWaitFor([&faults] { return faults().isEmpty(); }, 3000));
        const QStringList unnamed = faults();
        qInfo("dashboard: %d unnamed controls or silent focus stops", int(unnamed.size()));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("\n   "))));
        // Tab reaches each gauge, heard with its figure, and stops at no holder.
        QStringList silentStops;
        int gauges = 0;
        for (QWidget* stop : panel->findChildren<QWidget*>()) {
            if (!stop->isVisible() || !(stop->focusPolicy() & Qt::TabFocus) || !stop->isEnabled())
                continue;
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(stop);
            const QString name = element ? element->text(QAccessible::Name) : QString();
            if (!element || name.trimmed().isEmpty() || AccessibleControls::isContainerRole(element->role()))
                silentStops << (element ? AccessibleControls::describe(element) : JourneyHarness::describe(stop, stop->rect()));
            if (qobject_cast<VitalsGaugeCardFrame*>(stop) && name.contains(QRegularExpression(QStringLiteral("\\d|—"))))
                ++gauges;
        }
        QVERIFY2(silentStops.isEmpty(), qPrintable(silentStops.join(QStringLiteral("\n   "))));
        QVERIFY2(gauges >= 4, qPrintable(QString::number(gauges)));
        // Its tiles ask for calendar and reminders access, each in a message box: every stop of
        // the box is named too.
        for (int ask = 0; ask < 2; ++ask) {
            QMessageBox* box = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((box = JourneyHarness::topWindow<QMessageBox>()) && box->isVisible(), 10000);
            const QPointer<QMessageBox> guarded = box;
            QStringList unnamedInBox = AccessibleControls::unnamedActionable(box) + AccessibleControls::focusableContainers(box);
            for (QWidget* stop = box->nextInFocusChain(); stop != box; stop = stop->nextInFocusChain()) {
                if (!box->isAncestorOf(stop) || !stop->isVisible() || !(stop->focusPolicy() & Qt::TabFocus))
                    continue;
                QAccessibleInterface* element = QAccessible::queryAccessibleInterface(stop);
                if (!element || element->text(QAccessible::Name).trimmed().isEmpty())
                    unnamedInBox << (element ? AccessibleControls::describe(element) : JourneyHarness::describe(stop, stop->rect()));
            }
            qInfo("access question %d: %d unnamed stops", ask + 1, int(unnamedInBox.size()));
            QVERIFY2(unnamedInBox.isEmpty(), qPrintable(unnamedInBox.join(QStringLiteral("\n   "))));
            QAbstractButton* allow = JourneyHarness::button(QStringLiteral("Allow"), box);
            QVERIFY(allow);
            JOURNEY_DO(JourneyHarness::click(allow));
            QTRY_VERIFY(!guarded || !guarded->isVisible());
        }
        // Tab reads the panel as it is laid out: the gauges and the tiles under them, the weather
        // and the tiles under it, then the chat.
        const auto tabbed = [panel] {
            QStringList met;
            for (QWidget* stop = panel->nextInFocusChain(); stop != panel; stop = stop->nextInFocusChain()) {
                if (!panel->isAncestorOf(stop) || !stop->isVisible() || !(stop->focusPolicy() & Qt::TabFocus))
                    continue;
                const QString name = stop->accessibleName() + stop->property("placeholderText").toString();
                for (const char* tile : {"RAM", "Calendar", "Reminders", "Weather", "Markets", "Ask me anything"})
                    if (name.startsWith(QLatin1String(tile)))
                        met << QLatin1String(tile);
            }
            met.removeDuplicates();
            return met;
        };
        const QStringList asRead{"RAM", "Calendar", "Reminders", "Weather", "Markets", "Ask me anything"};
        QTRY_VERIFY2_WITH_TIMEOUT(tabbed() == asRead, qPrintable(tabbed().join(QStringLiteral(", "))), 10000);
        dashboard->hidePanel();
        JOURNEY_STEP(*m_journey, "named-dashboard");
    }
};

KAVO_JOURNEY_TEST(TestJourneyScreenReader)
#include "TestJourneyScreenReader.moc"
