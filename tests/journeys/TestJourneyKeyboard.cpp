#include "app/AppState.h"
#include "chat/transcript/ChatFindBar.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatTailPinning.h"
#include "dashboard/DashboardPanelController.h"
#include "journeys/JourneyHarness.h"
#include "window/KavoApp.h"
#include "window/sidebar/SidebarConversationListCanvas.h"
#include "window/sidebar/SidebarModeRail.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyleHints>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <X11/keysym.h>

namespace {

QString keyboardJourneyFocusName(QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(nothing)");
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text = button->text();
    return QStringLiteral("%1 \"%2\" %3 %4")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), widget->accessibleName(), text);
}

bool keyboardJourneyIsInside(QWidget* widget, QWidget* root)
{
    return widget && root && (widget == root || root->isAncestorOf(widget));
}

} // namespace

// A new user who never touches the mouse: every step is taken with real keys on the X server,
// through the agreement, the wizard's two paths (a second start after the first path's done
// screen), the welcome tour, the first messages, the conversation list, the mode rail and the
// settings, and the dashboard. Each Tab must leave a visible mark on the control it lands on.
class TestJourneyKeyboard : public QObject
{
    Q_OBJECT
    std::unique_ptr<JourneyHarness> m_journey;

    static void press(quint32 keysym) { JourneyX11::typeChord({keysym}); }

    // Presses Tab (or Shift+Tab) once and answers where the focus went; the control the focus
    // left must look different from when it held it.
    static QWidget* tabOnce(bool backwards = false)
    {
        const QPointer<QWidget> left = QApplication::focusWidget();
        const QImage focusedLook = left ? left->grab().toImage() : QImage();
        JourneyX11::typeChord(backwards ? QList<quint32>{XK_Shift_L, XK_ISO_Left_Tab} : QList<quint32>{XK_Tab});
        if (!QTest::qWaitFor([&] { return QApplication::focusWidget() != left.data(); }, 5000)) {
            QTest::qFail(qPrintable(QStringLiteral("Tab did not move the focus from ") + keyboardJourneyFocusName(left)), __FILE__,
                         __LINE__);
            return nullptr;
        }
        if (left && left->isVisible() && focusedLook != left->grab().toImage()) {
            // marked
        } else if (left && left->isVisible()) {
            QTest::qFail(qPrintable(QStringLiteral("the focus on %1 showed no mark").arg(keyboardJourneyFocusName(left))), __FILE__,
                         __LINE__);
            return nullptr;
        }
        return QApplication::focusWidget();
    }

    // Tabs until `wanted` holds the focus, checking each stop's mark on the way; fails after
    // `limit` stops.
    static void tabTo(const std::function<bool(QWidget*)>& wanted, const QString& what, int limit = 30, bool backwards = false)
    {
        for (int i = 0; i < limit; ++i) {
            if (wanted(QApplication::focusWidget()))
                return;
            if (!tabOnce(backwards) && QTest::currentTestFailed())
                return;
        }
        QTest::qFail(qPrintable(QStringLiteral("Tab never reached %1; the focus is on %2")
                                    .arg(what, keyboardJourneyFocusName(QApplication::focusWidget()))),
                     __FILE__, __LINE__);
    }
    static void tabToName(const QString& objectName, int limit = 30)
    {
        tabTo([objectName](QWidget* w) { return w && w->objectName() == objectName; }, objectName, limit);
    }
    static void tabToText(const QString& text, int limit = 30)
    {
        tabTo(
            [text](QWidget* w) {
                auto* button = qobject_cast<QAbstractButton*>(w);
                return button && button->text().remove(QLatin1Char('&')).simplified() == text;
            },
            text, limit);
    }
    // Every stop of `root` once round, each one marked.
    static void tabRound(QWidget* root, int limit = 30)
    {
        QWidget* first = QApplication::focusWidget();
        QVERIFY2(keyboardJourneyIsInside(first, root), qPrintable(keyboardJourneyFocusName(first)));
        for (int i = 0; i < limit; ++i) {
            QWidget* now = tabOnce();
            if (QTest::currentTestFailed())
                return;
            if (now == first)
                return;
        }
        QFAIL("the Tab round never came back");
    }

    // The composer takes the keys back once a reply has ended (its fresh text field gets them,
    // and so does the transcript's scroll to its end when it had them before): a Tab pressed
    // before then is overtaken by that move, and lands where the previous one did.
    void awaitTheKeysAfterTheReply()
    {
        JOURNEY_DO(m_journey->awaitReplyEnd());
        const auto settled = [this] {
            for (ChatMessageList* list : JourneyHarness::visible<ChatMessageList>(m_journey->mainWindow())) {
                if (list->tailPinning()->hasTailTask())
                    return false;
            }
            return JourneyHarness::composer() && JourneyHarness::composer()->hasFocus();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(settled(),
                                  qPrintable(QStringLiteral("the ended reply left the keys on ")
                                             + keyboardJourneyFocusName(QApplication::focusWidget())),
                                  10000);
    }

    void typeText(const QString& text)
    {
        for (const QChar c : text)
            press(c == QLatin1Char(' ') ? XK_space : quint32(c.toLower().unicode()));
    }

private slots:
    void initTestCase()
    {
        // A text field's own mark is its caret; a blinking one is dark half the time, so a look
        // taken then would show no mark. Held steady, it shows whenever the field has the keys.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        m_journey = std::make_unique<JourneyHarness>(QStringLiteral("TestJourneyKeyboard"));
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        // The second conversation's reply comes slowly, so its first words show long before it
        // ends: the walk after it must wait for its end.
        const QJsonObject slowReply{
            {QStringLiteral("match"), QStringLiteral("Water the roses")},
            {QStringLiteral("reply"), QStringLiteral("Here is a **short plan** for: Water the roses\n\n"
                                                     "1. Water early in the morning\n2. Keep the leaves dry\n"
                                                     "3. Soak the roots once a week\n\n> A quoted line to finish.\n")},
            {QStringLiteral("piece_delay"), 0.1}};
        m_journey->modelServer().setScript({{QStringLiteral("turns"), QJsonArray{slowReply}}});
    }

    void agreementByKeys()
    {
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("EULAAcceptanceView"), 20000);
        QWidget* agreement = JourneyHarness::find("EULAAcceptanceView");
        QTRY_VERIFY_WITH_TIMEOUT(agreement->window()->isActiveWindow(), 10000);
        JOURNEY_DO(tabTo([](QWidget* w) { return qobject_cast<QCheckBox*>(w); }, QStringLiteral("the agreement's check box")));
        auto* box = qobject_cast<QCheckBox*>(QApplication::focusWidget());
        press(XK_space);
        QTRY_VERIFY(box->isChecked());
        JOURNEY_DO(tabRound(agreement));
        JOURNEY_DO(tabTo([](QWidget* w) { return qobject_cast<QCheckBox*>(w); }, QStringLiteral("the agreement's check box")));
        // Return with the box focused means the default button, Accept and Continue.
        press(XK_Return);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("SetupWelcomeScreen"), 20000);
        JOURNEY_STEP(*m_journey, "wizard-welcome");
    }

    void recommendedPathByKeys()
    {
        QWidget* welcome = JourneyHarness::find("SetupWelcomeScreen");
        // The screen starts on its default button, marked.
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                     QStringLiteral("UseRecommendedSettings"));
        JOURNEY_DO(tabRound(welcome));
        JOURNEY_DO(tabToName(QStringLiteral("UseRecommendedSettings")));
        press(XK_Return);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("SetupDoneScreen"), 90000);
        JOURNEY_STEP(*m_journey, "recommended-done");
    }

    void recommendedDoneScreen()
    {
        QWidget* done = JourneyHarness::find("SetupDoneScreen");
        QVERIFY(done);
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                     QStringLiteral("DoneContinue"));
        JOURNEY_DO(tabRound(done));
        JOURNEY_STEP(*m_journey, "done-screen-round");
    }

    // Left on the done screen: the next start offers the wizard from its welcome again.
    void advancedPathOnTheNextStart()
    {
        JOURNEY_DO(m_journey->quitWithKeys());
        QString error;
        QVERIFY2(m_journey->start(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("SetupWelcomeScreen"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(m_journey->mainWindow()->isActiveWindow(), 10000);
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                     QStringLiteral("UseRecommendedSettings"));
        JOURNEY_DO(tabToName(QStringLiteral("AdvancedSetup")));
        press(XK_space);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("Screen2OptionalTools"), 60000);

        // A tool card: Space and Return both press it, and it keeps the focus.
        JOURNEY_DO(tabTo([](QWidget* w) { return w && w->objectName().startsWith(QLatin1String("OptionalToolRow-")); },
                         QStringLiteral("a tool card")));
        const QString row = QApplication::focusWidget()->objectName();
        const bool selected = QApplication::focusWidget()->property("selected").toBool();
        const auto rowSelected = [row] {
            QWidget* w = JourneyHarness::find(row);
            return w && w->property("selected").toBool();
        };
        press(XK_space);
        QTRY_COMPARE(rowSelected(), !selected);
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), row);
        press(XK_Return);
        QTRY_COMPARE(rowSelected(), selected);
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), row);
        JOURNEY_DO(tabRound(JourneyHarness::find("Screen2OptionalTools")));
        JOURNEY_DO(tabToName(QStringLiteral("OptionalToolsSkipAll")));
        m_journey->snap("optional-tools-skip-all-focused");
        press(XK_Return);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("Screen3ImportAgent"), 20000);

        JOURNEY_DO(tabToName(QStringLiteral("ImportSkip")));
        m_journey->snap("import-skip-focused");
        press(XK_space);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("Screen3LLMChoice"), 20000);

        // The cards are one group of choices: Down moves the choice and the focus.
        JOURNEY_DO(tabTo([](QWidget* w) { return w && w->objectName() == QLatin1String("LLMChoiceCard"); },
                         QStringLiteral("an engine card")));
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Use mlx-serve (local, private)"));
        press(XK_Down);
        QTRY_COMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("I have my own backend"));
        QTRY_VERIFY(QApplication::focusWidget()->property("selected").toBool());
        QTRY_VERIFY(JourneyHarness::find<QLineEdit>("LLMRemoteURL"));
        JOURNEY_STEP(*m_journey, "engine-choice-by-arrow");
        JOURNEY_DO(tabToName(QStringLiteral("LLMRemoteURL")));
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QTest::keyClicks(field, m_journey->modelServer().baseUrl());
        QTRY_VERIFY(JourneyHarness::find<QAbstractButton>("LLMPrimary")->isEnabled());
        // Return in the field presses the screen's default button.
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("SetupDoneScreen"), 30000);
        JOURNEY_STEP(*m_journey, "advanced-done");
    }

    void tourByKeys()
    {
        JOURNEY_DO(tabToName(QStringLiteral("DoneContinue")));
        press(XK_space);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::find("OnboardingView"), 20000);
        // Held by guarded pointers: the waits below run the app, and a tour that closed on its own
        // fails the step rather than taking the test down with it.
        const QPointer<QWidget> tour = JourneyHarness::find("OnboardingView");
        QTRY_VERIFY2_WITH_TIMEOUT(tour && tour->isActiveWindow(), qPrintable(tour ? QStringLiteral("the tour is not active")
                                                                                 : QStringLiteral("the tour closed")),
                                  10000);
        const QPointer<QLabel> title = JourneyHarness::find<QLabel>("OnboardingTitle");
        QVERIFY(title);
        const QString first = title->text();
        const auto shownTitle = [&title] { return title ? title->text() : QStringLiteral("(the tour closed)"); };
        // Return presses Next, the default.
        press(XK_Return);
        QTRY_VERIFY2(title && title->text() != first, qPrintable(shownTitle()));
        JOURNEY_DO(tabToName(QStringLiteral("OnboardingBack")));
        JOURNEY_DO(tabRound(tour));
        JOURNEY_DO(tabToName(QStringLiteral("OnboardingBack")));
        m_journey->snap("tour-back-focused");
        press(XK_space);
        QTRY_COMPARE(shownTitle(), first);
        JOURNEY_STEP(*m_journey, "tour-by-keys");
        // Escape closes the tour, and it counts as seen.
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                     QStringLiteral("OnboardingNext"));
        press(XK_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!tour || !tour->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_journey->backendRequest(QStringLiteral("GET"), QStringLiteral("onboarding/status"))
                                      .value(QStringLiteral("needed"))
                                      .toBool(true),
                                  false, 15000);
        JOURNEY_STEP(*m_journey, "tour-closed");
    }

    void composerHasTheKeysAfterTheTour()
    {
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::composer() && JourneyHarness::composer()->hasFocus(), 10000);
        // Typed as a person types; the composer sends on Return.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Plan my garden"));
        press(XK_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(m_journey->bubbleTexts().size() >= 2
                                      && m_journey->bubbleTexts().last().contains(QStringLiteral("for: Plan my garden")),
                                  qPrintable(m_journey->bubbleTexts().join(QStringLiteral(" | "))), 30000);
        // The composer (the docked one once the chat has messages) keeps the keys; Tab leaves it
        // without writing into it.
        JOURNEY_DO(awaitTheKeysAfterTheReply());
        const QPointer<QWidget> field = JourneyHarness::composer();
        JOURNEY_DO(tabOnce());
        QVERIFY(field);
        QVERIFY2(!field->hasFocus(), "Tab stayed in the composer");
        QCOMPARE(qobject_cast<QTextEdit*>(field)->toPlainText(), QString());
        JOURNEY_STEP(*m_journey, "first-message");
    }

    void newConversationTakesTheKeys()
    {
        JourneyX11::typeChord({XK_Control_L, XK_n});
        QTRY_COMPARE_WITH_TIMEOUT(JourneyHarness::listedConversations().size(), 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::composer() && JourneyHarness::composer()->hasFocus(), 10000);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Water the roses"));
        press(XK_Return);
        // Said when it fails: where the keys went and what the composer still holds.
        const auto state = [this] {
            const auto* field = qobject_cast<const QTextEdit*>(JourneyHarness::composer());
            const QWidget* focus = QApplication::focusWidget();
            return QStringLiteral("composer holds \"%1\", focus on %2; bubbles: %3")
                .arg(field ? field->toPlainText() : QStringLiteral("(no composer)"),
                     focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nothing"),
                     m_journey->bubbleTexts().join(QStringLiteral(" | ")));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(m_journey->bubbleTexts().size() >= 2
                                      && m_journey->bubbleTexts().last().contains(QStringLiteral("for: Water the roses")),
                                  qPrintable(state()), 30000);
        JOURNEY_DO(awaitTheKeysAfterTheReply());
        JOURNEY_STEP(*m_journey, "second-conversation");
    }

    // A menu of the bar opened by its letter and closed with Escape leaves its title marked,
    // with the keys on the bar; a second Escape gives them back to the composer that had them.
    void menuBarMenuGivesTheKeysBack()
    {
        const QPointer<QWidget> field = JourneyHarness::composer();
        QVERIFY(field && field->hasFocus());
        QMenuBar* bar = m_journey->mainWindow()->menuBar();
        const auto openMenu = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
        JourneyX11::typeChord({XK_Alt_L, XK_k});
        QTRY_VERIFY_WITH_TIMEOUT(openMenu(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(openMenu()));
        press(XK_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!openMenu(), 10000);
        // Either the keys are back in the composer, or the bar holds them with its title marked.
        QTRY_VERIFY2_WITH_TIMEOUT((field && field->hasFocus()) || (bar->hasFocus() && bar->activeAction()),
                                  qPrintable(QStringLiteral("after the menu the keys went to ")
                                             + keyboardJourneyFocusName(QApplication::focusWidget())),
                                  10000);
        m_journey->snap("menu-closed-title-marked");
        if (bar->hasFocus())
            press(XK_Escape);
        QTRY_VERIFY2_WITH_TIMEOUT(field && field->hasFocus(),
                                  qPrintable(QStringLiteral("the keys went to ") + keyboardJourneyFocusName(QApplication::focusWidget())),
                                  10000);
        JOURNEY_STEP(*m_journey, "menu-gives-the-keys-back");
    }

    void arrowKeysSwitchTheConversation()
    {
        JOURNEY_DO(tabTo([](QWidget* w) { return w && w->inherits("SidebarConversationListCanvas"); },
                         QStringLiteral("the conversation list"), 60));
        const QString shown = m_journey->bubbleTexts().value(0);
        press(XK_Down);
        QTRY_VERIFY_WITH_TIMEOUT(!m_journey->bubbleTexts().isEmpty() && m_journey->bubbleTexts().first() != shown, 10000);
        m_journey->snap("list-down");
        press(XK_Up);
        QTRY_COMPARE_WITH_TIMEOUT(m_journey->bubbleTexts().value(0), shown, 10000);
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->inherits("SidebarConversationListCanvas"));
        JOURNEY_STEP(*m_journey, "list-by-arrows");
    }

    // The row's menu without the pointer: the menu key and Shift+F10 open the keyboard's row's
    // menu, whose items the arrows and Return choose.
    void conversationMenuByKeys()
    {
        auto* list = qobject_cast<SidebarConversationListCanvas*>(QApplication::focusWidget());
        QVERIFY(list);
        // The conversation on the keyboard's row now (replies landing may still reorder the list),
        // known by its thread: its title may still change from "New Conversation" to its first
        // message's.
        const auto keyboardRowThread = [list] {
            const int row = list->focusedItem();
            const Conversation* conversation = row >= 0 ? list->model().conversation(list->model().items.at(row)) : nullptr;
            return conversation ? conversation->threadID : QString();
        };
        const auto isPinned = [list](const QString& threadID) {
            for (const auto& item : list->model().items) {
                const Conversation* conversation = list->model().conversation(item);
                if (conversation && conversation->threadID == threadID)
                    return conversation->pinned == std::optional(true);
            }
            return false;
        };
        QVERIFY(!keyboardRowThread().isEmpty());
        QVERIFY(!isPinned(keyboardRowThread()));
        const auto openMenu = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
        const auto menuTexts = [](QMenu* menu) {
            QStringList texts;
            for (const QAction* action : menu->actions())
                texts << action->text();
            return texts;
        };
        press(XK_Menu);
        QTRY_VERIFY_WITH_TIMEOUT(openMenu(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(openMenu()));
        QVERIFY2(menuTexts(openMenu()).contains(QStringLiteral("Pin")), qPrintable(menuTexts(openMenu()).join(", ")));
        QVERIFY(menuTexts(openMenu()).contains(QStringLiteral("Move to Trash")));
        m_journey->snap("row-menu-by-menu-key");
        press(XK_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!openMenu(), 10000);
        QTRY_COMPARE(QApplication::focusWidget(), list);
        JourneyX11::typeChord({XK_Shift_L, XK_F10});
        QTRY_VERIFY_WITH_TIMEOUT(openMenu(), 10000);
        // A key pressed before the menu is on the screen goes to the list under it (a person
        // waits to see the menu).
        QVERIFY(QTest::qWaitForWindowExposed(openMenu()));
        const QString thread = keyboardRowThread();
        QCOMPARE(menuTexts(openMenu()).value(1), QStringLiteral("Pin"));
        // Down until "Pin" is the marked item, as a person watching the menu would: a key that
        // reaches the menu before it has the keyboard is pressed again.
        const QPointer<QMenu> menu = openMenu();
        const auto pinMarked = [&menu] { return menu && menu->activeAction() && menu->activeAction()->text() == QLatin1String("Pin"); };
        for (int tries = 0; tries < 8 && menu && !pinMarked(); ++tries) {
            const QAction* before = menu->activeAction();
            press(XK_Down);
            static_cast<void>(QTest::qWaitFor([&] { return !menu || menu->activeAction() != before; }, 5000));
        }
        QVERIFY2(pinMarked(), "the arrows never marked Pin in the row's menu");
        press(XK_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(isPinned(thread),
                                  qPrintable(QStringLiteral("the keyboard's row is not pinned; listed: %1")
                                                 .arg(JourneyHarness::listedConversations().join(", "))),
                                  15000);
        QTRY_COMPARE(QApplication::focusWidget(), list);
        JOURNEY_STEP(*m_journey, "pinned-by-keys");
    }

    // With the Activity inspector open, each stop round the window from the conversation list
    // (past the composer and through the inspector) is marked.
    void inspectorStopsAreMarked()
    {
        const auto inspectorShown = [] {
            QWidget* inspector = JourneyHarness::find(QStringLiteral("inspectorPanel"));
            return inspector && inspector->isVisible();
        };
        const bool wasShown = inspectorShown();
        if (!wasShown) {
            JourneyX11::typeChord({XK_Control_L, XK_Super_L, XK_a});
            QTRY_VERIFY_WITH_TIMEOUT(inspectorShown(), 10000);
        }
        QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->inherits("SidebarConversationListCanvas"));
        JOURNEY_DO(tabRound(m_journey->mainWindow(), 80));
        JOURNEY_STEP(*m_journey, "inspector-round");
        if (!wasShown) {
            JourneyX11::typeChord({XK_Control_L, XK_Super_L, XK_a});
            QTRY_VERIFY_WITH_TIMEOUT(!inspectorShown(), 10000);
        }
    }

    void modeRailThenNewConversation()
    {
        const qsizetype before = JourneyHarness::listedConversations().size();
        // The rail is one stop, entered on the shown mode; the arrows go on to Vault.
        JOURNEY_DO(tabTo([](QWidget* w) { return w && w->inherits("SidebarModeRailButton"); },
                         QStringLiteral("the mode rail"), 30, true));
        const auto focusedName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName() : QString(); };
        // The rail's order: Vault comes second.
        if (focusedName() != QLatin1String("Vault")) {
            press(XK_Home);
            QTRY_COMPARE(focusedName(), QStringLiteral("Chat"));
            press(XK_Down);
        }
        QTRY_COMPARE(focusedName(), QStringLiteral("Vault"));
        press(XK_space);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SidebarModeRailButton*>(m_journey->modeRailEntry(QStringLiteral("Vault")))
                                     && qobject_cast<SidebarModeRailButton*>(m_journey->modeRailEntry(QStringLiteral("Vault")))->isCurrent(),
                                 10000);
        JOURNEY_STEP(*m_journey, "vault-by-keys");
        JourneyX11::typeChord({XK_Control_L, XK_n});
        QTRY_COMPARE_WITH_TIMEOUT(JourneyHarness::listedConversations().size(), before + 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::composer() && JourneyHarness::composer()->hasFocus(), 10000);
        JOURNEY_STEP(*m_journey, "new-conversation-from-vault");
    }

    void settingsByKeysAndEscapeBack()
    {
        JourneyX11::typeChord({XK_Control_L, XK_comma});
        QWidget* settings = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((settings = JourneyHarness::find("settingsSidebar")) && settings->window()->isActiveWindow(),
                                 15000);
        // Closed, the settings window deletes itself while the wait at the end runs the app.
        const QPointer<QWidget> window = settings->window();
        JOURNEY_DO(tabTo([](QWidget* w) { return w && w->inherits("SettingsSidebarList"); }, QStringLiteral("the settings sidebar")));
        auto* list = qobject_cast<QListWidget*>(QApplication::focusWidget());
        QVERIFY(list);
        const QString pane = list->currentItem() ? list->currentItem()->text() : QString();
        press(XK_Down);
        QTRY_VERIFY(list->currentItem() && list->currentItem()->text() != pane);
        // Tab goes on into the pane shown.
        JOURNEY_DO(tabTo([window](QWidget* w) { return w && w->window() == window && !w->inherits("SettingsSidebarList")
                                                           && !qobject_cast<QLineEdit*>(w); },
                         QStringLiteral("a control of the pane")));
        JOURNEY_STEP(*m_journey, "settings-pane-by-keys");
        // Round the General and the Models panes, each stop marked.
        for (const QString& paneTitle : {QStringLiteral("General"), QStringLiteral("Models")}) {
            JOURNEY_DO(tabTo([](QWidget* w) { return w && w->inherits("SettingsSidebarList"); },
                             QStringLiteral("the settings sidebar"), 80));
            press(XK_Home);
            QTRY_VERIFY(list->currentRow() >= 0);
            for (int step = 0; step < 40 && list->currentItem()->text() != paneTitle; ++step) {
                const int row = list->currentRow();
                press(XK_Down);
                QTRY_VERIFY(list->currentRow() != row);
            }
            QCOMPARE(list->currentItem()->text(), paneTitle);
            JOURNEY_DO(tabRound(window, 80));
            m_journey->snap("settings-round-" + paneTitle.toLower());
        }
        press(XK_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!window || !window->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_journey->mainWindow()->isActiveWindow(), 10000);
        JOURNEY_STEP(*m_journey, "back-from-settings");
    }

    // The toolbar's "…" menu and Mission Control by keys: Return presses the focused buttons as
    // Space does, the menu opens inside the window, and leaving the board by its button gives
    // the composer the keys.
    void missionControlByKeysAndBack()
    {
        // The focus the window got back when it came forward carries no mark until Tab moves it.
        const QPointer<QWidget> returned = QApplication::focusWidget();
        press(XK_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != returned.data(), 5000);
        JOURNEY_DO(tabTo([](QWidget* w) { return w && w->objectName() == QStringLiteral("moreMenu"); },
                         QStringLiteral("the More menu button"), 80, true));
        press(XK_Return);
        QMenu* menu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QRect window = m_journey->mainWindow()->frameGeometry();
        QVERIFY2(window.contains(menu->geometry().topRight()), "the menu runs past the window");
        m_journey->snap("more-menu-by-keys");
        press(XK_Up);
        QTRY_VERIFY(menu->activeAction() && menu->activeAction()->text() == QStringLiteral("Mission Control"));
        press(XK_Return);
        QWidget* back = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((back = JourneyHarness::find("MissionControlBack")) && back->isVisible(), 10000);
        JOURNEY_DO(tabToText(QStringLiteral("Back to Chat")));
        JOURNEY_STEP(*m_journey, "mission-control-by-keys");
        press(XK_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!JourneyHarness::find("MissionControlBack"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(JourneyHarness::composer() && JourneyHarness::composer()->hasFocus(), 10000);
        JOURNEY_STEP(*m_journey, "back-from-mission-control");
    }

    // With the board over the window, the window's find key and what is typed next stay on the
    // board: the chat beneath opens no find bar and takes no keys; Escape closes the board.
    void boardKeepsTheKeysFromTheChatBeneath()
    {
        AppState* hub = m_journey->app()->appState();
        hub->setKanbanPresented(true);
        QWidget* board = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((board = JourneyHarness::find(QStringLiteral("KanbanPanelOverlay"))) && board->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(board->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == board, 10000);
        JourneyX11::typeChord({XK_Control_L, XK_f});
        press(XK_z);
        press(XK_z);
        // Escape comes after them: once it has closed the board, they have all been handled.
        press(XK_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!hub->kanbanPresented(), 10000);
        for (ChatFindBar* bar : m_journey->mainWindow()->findChildren<ChatFindBar*>())
            QVERIFY2(!bar->isVisible(), "the find key opened the chat's find bar under the board");
        JOURNEY_STEP(*m_journey, "board-keeps-the-keys");
    }

    // The dashboard by its hot key (Shift+Alt+D), closed again with Escape once its access
    // questions are answered.
    void dashboardByItsHotKeyClosesOnEscape()
    {
        DashboardPanelController* dashboard = m_journey->app()->dashboardPanelController();
        QVERIFY(dashboard);
        JourneyX11::typeChord({XK_Shift_L, XK_Alt_L, XK_d});
        QTRY_VERIFY2_WITH_TIMEOUT(dashboard->isPanelVisible(), "the dashboard's hot key showed nothing", 10000);
        m_journey->snap("dashboard-shown");
        // The calendar and reminders tiles ask for access, each in a dialog over the panel: Return
        // allows, and the panel stays open.
        for (int dialog = 0; dialog < 2; ++dialog) {
            QMessageBox* ask = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((ask = JourneyHarness::topWindow<QMessageBox>()) && ask->isActiveWindow(), 10000);
            const QPointer<QMessageBox> guardedAsk = ask;
            press(XK_Return);
            QTRY_VERIFY2_WITH_TIMEOUT(!guardedAsk || !guardedAsk->isVisible(), "Return left an access dialog open", 10000);
            QVERIFY2(dashboard->isPanelVisible(), "answering an access dialog closed the dashboard");
        }
        // Whichever of Kavo's windows has the keys now, Escape closes the panel: pressed once the
        // server sends the keys to one of them again.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() && !JourneyHarness::topWindow<QMessageBox>() && JourneyX11::keyWindow(),
                                 10000);
        press(XK_Escape);
        QTRY_VERIFY2_WITH_TIMEOUT(!dashboard->isPanelVisible(), "Escape left the dashboard open", 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_journey->mainWindow()->isActiveWindow(), 10000);
        JOURNEY_STEP(*m_journey, "dashboard-closed-by-escape");
    }

    void cleanup() { m_journey->recoverIfFailed(); }
    void cleanupTestCase() { m_journey.reset(); }
};

KAVO_JOURNEY_TEST(TestJourneyKeyboard)
#include "TestJourneyKeyboard.moc"
