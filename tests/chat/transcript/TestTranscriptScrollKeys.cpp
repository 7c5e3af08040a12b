#include "app/AppState.h"
#include "app/StaticBackendEndpoint.h"
#include "chat/composer/ChatInputBar.h"
#include "chat/composer/ChatTextView.h"
#include "chat/composer/DropTextView.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatMessageList.h"
#include "chat/transcript/ChatView.h"
#include "design/KavoLayout.h"
#include "support/TestRegistry.h"
#include "text/BubbleTextView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

// The transcript takes no keyboard focus; the composer's page keys scroll it.
class TestTranscriptScrollKeys : public QObject
{
    Q_OBJECT
private:
    struct Host
    {
        explicit Host(KavoLayout layout) : view(&endpoint, QStringLiteral("scroll-keys-1"), &model, &state)
        {
            QList<ChatMessage> messages;
            for (int turn = 0; turn < 30; ++turn) {
                messages << ChatMessage(QStringLiteral("Question %1?").arg(turn), true, BubbleType::user)
                         << ChatMessage(QStringLiteral("Answer %1, on a line of its own.").arg(turn), false, BubbleType::agent);
            }
            model.setMessages(messages);
            KavoLayoutEnvironment::setLayout(&view, layout);
            view.resize(720, 560);
        }
        DropTextView* composer() const { return view.inputBar()->textView()->textView(); }
        ChatMessageList* list() const { return view.messageList(); }
        void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
        {
            QTest::keyClick(composer(), key, modifiers);
        }

        StaticBackendEndpoint endpoint;
        ChatViewModel model;
        AppState state;
        ChatView view;
    };

    static void addLayoutRows()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("classic") << int(KavoLayout::Classic);
        QTest::newRow("modern") << int(KavoLayout::Modern);
    }

private slots:
    void pageKeysInTheComposerScrollTheTranscript_data() { addLayoutRows(); }
    void pageKeysInTheComposerScrollTheTranscript()
    {
        QFETCH(int, layout);
        Host host{KavoLayout(layout)};
        host.view.show();
        host.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.view));
        host.composer()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(host.list()->maxScrollOffset() > 2 * host.list()->viewport()->height());
        QTRY_COMPARE(host.list()->scrollOffset(), host.list()->maxScrollOffset());
        const int bottom = host.list()->scrollOffset();

        host.press(Qt::Key_PageUp);
        QTRY_VERIFY(host.list()->scrollOffset() < bottom);
        const int pagedUp = host.list()->scrollOffset();
        QVERIFY(bottom - pagedUp >= host.list()->viewport()->height() / 2);
        host.press(Qt::Key_PageUp);
        QTRY_VERIFY(host.list()->scrollOffset() < pagedUp);
        const int pagedUpTwice = host.list()->scrollOffset();
        // Rows met on the way up are measured then, so a page down need not land on the same offset.
        host.press(Qt::Key_PageDown);
        QTRY_VERIFY(host.list()->scrollOffset() > pagedUpTwice);
        // The keyboard stays in the composer, and nothing was typed.
        QCOMPARE(QApplication::focusWidget(), host.composer());
        QCOMPARE(host.composer()->toPlainText(), QString());

        // With nothing typed, Ctrl+Home and Ctrl+End go to the transcript's start and end.
        host.press(Qt::Key_Home, Qt::ControlModifier);
        QTRY_COMPARE(host.list()->scrollOffset(), 0);
        host.press(Qt::Key_End, Qt::ControlModifier);
        QTRY_COMPARE(host.list()->scrollOffset(), host.list()->maxScrollOffset());
    }

    // A reply's end puts a fresh field in the composer; the page keys go on working from it.
    void pageKeysWorkFromTheFieldAfterAReply()
    {
        Host host{KavoLayout::Classic};
        host.view.show();
        host.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.view));
        const QPointer<DropTextView> before = host.composer();
        host.model.setSendButtonState(QStringLiteral("stop"));
        host.model.setSendButtonState(QStringLiteral("send"));
        QTRY_VERIFY(host.composer() != before.data());
        QTRY_VERIFY(host.composer()->hasFocus());
        QTRY_VERIFY(host.list()->maxScrollOffset() > 2 * host.list()->viewport()->height());
        QTRY_COMPARE(host.list()->scrollOffset(), host.list()->maxScrollOffset());
        const int bottom = host.list()->scrollOffset();
        host.press(Qt::Key_PageUp);
        QTRY_VERIFY(host.list()->scrollOffset() < bottom);
        host.press(Qt::Key_End, Qt::ControlModifier);
        QTRY_COMPARE(host.list()->scrollOffset(), host.list()->maxScrollOffset());
        QCOMPARE(host.composer()->toPlainText(), QString());
    }

    // A click into the transcript, on its free space or into a message's text, takes the keyboard
    // there; the keys that go to a start or an end, and the page keys, move the transcript.
    void keysScrollTheTranscriptWhereAClickLeftTheFocus_data()
    {
        QTest::addColumn<bool>("inMessageText");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected"); // -1 start, 1 end, -2 up a page, 2 down a page
        const struct { const char* place; bool inText; } places[] = {{"list", false}, {"message text", true}};
        for (const auto& place : places) {
            const QByteArray name(place.place);
            QTest::newRow(name + ", End") << place.inText << int(Qt::Key_End) << int(Qt::NoModifier) << 1;
            QTest::newRow(name + ", Ctrl+End") << place.inText << int(Qt::Key_End) << int(Qt::ControlModifier) << 1;
            QTest::newRow(name + ", Home") << place.inText << int(Qt::Key_Home) << int(Qt::NoModifier) << -1;
            QTest::newRow(name + ", Ctrl+Home") << place.inText << int(Qt::Key_Home) << int(Qt::ControlModifier) << -1;
            QTest::newRow(name + ", Page Up") << place.inText << int(Qt::Key_PageUp) << int(Qt::NoModifier) << -2;
            QTest::newRow(name + ", Page Down") << place.inText << int(Qt::Key_PageDown) << int(Qt::NoModifier) << 2;
        }
    }
    void keysScrollTheTranscriptWhereAClickLeftTheFocus()
    {
        QFETCH(bool, inMessageText);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        Host host{KavoLayout::Classic};
        host.view.show();
        host.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.view));
        ChatMessageList* list = host.list();
        QTRY_VERIFY(list->maxScrollOffset() > 4 * list->viewport()->height());
        // Rows are measured as they come into view, so the end moves a little: somewhere well
        // inside is enough.
        list->verticalScrollBar()->setValue(list->maxScrollOffset() / 2);
        QTRY_VERIFY(list->scrollOffset() > list->viewport()->height()
                    && list->scrollOffset() < list->maxScrollOffset() - list->viewport()->height());
        const int middle = list->scrollOffset();

        QWidget* holder = list;
        if (inMessageText) {
            BubbleTextView* text = nullptr;
            const QList<BubbleTextView*> texts = list->findChildren<BubbleTextView*>();
            for (BubbleTextView* candidate : texts) {
                const QRect shown(candidate->mapTo(list->viewport(), QPoint()), candidate->size());
                if (candidate->isVisible() && list->viewport()->rect().contains(shown))
                    text = candidate;
            }
            QVERIFY(text);
            holder = text;
        }
        holder->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), holder);

        QTest::keyClick(holder, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        switch (expected) {
        case 1:
            QTRY_COMPARE(list->scrollOffset(), list->maxScrollOffset());
            break;
        case -1:
            QTRY_COMPARE(list->scrollOffset(), 0);
            break;
        case -2:
            QTRY_VERIFY(list->scrollOffset() < middle);
            break;
        default:
            QTRY_VERIFY(list->scrollOffset() > middle);
            break;
        }
    }

    // Tab takes the keyboard on from the field to the composer's buttons; the page keys go on
    // scrolling the transcript from there.
    void pageKeysOnTheComposersButtonsScrollTheTranscript_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("attach") << QStringLiteral("attach");
        QTest::newRow("microphone") << QStringLiteral("microphone");
    }
    void pageKeysOnTheComposersButtonsScrollTheTranscript()
    {
        QFETCH(QString, button);
        Host host{KavoLayout::Classic};
        host.view.show();
        host.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.view));
        QAbstractButton* holder = button == QLatin1String("attach") ? host.view.inputBar()->attachButton()
                                                                    : host.view.inputBar()->micButton();
        QVERIFY(holder->isVisible() && holder->isEnabled());
        holder->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), holder);
        QTRY_VERIFY(host.list()->maxScrollOffset() > 2 * host.list()->viewport()->height());
        QTRY_COMPARE(host.list()->scrollOffset(), host.list()->maxScrollOffset());
        const int bottom = host.list()->scrollOffset();

        QTest::keyClick(holder, Qt::Key_PageUp);
        QTRY_VERIFY(host.list()->scrollOffset() <= bottom - host.list()->viewport()->height() / 2);
        const int pagedUp = host.list()->scrollOffset();
        QTest::keyClick(holder, Qt::Key_PageDown);
        QTRY_VERIFY(host.list()->scrollOffset() > pagedUp);
        QCOMPARE(QApplication::focusWidget(), holder);
    }

    void typedTextKeepsCtrlHomeAndCtrlEnd()
    {
        Host host{KavoLayout::Classic};
        host.view.show();
        host.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.view));
        host.composer()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(host.list()->maxScrollOffset() > 0);
        QTRY_COMPARE(host.list()->scrollOffset(), host.list()->maxScrollOffset());
        QTest::keyClicks(host.composer(), QStringLiteral("draft"));
        QTRY_COMPARE(host.composer()->toPlainText(), QStringLiteral("draft"));
        const int bottom = host.list()->scrollOffset();
        host.press(Qt::Key_Home, Qt::ControlModifier);
        // The field's own move: to the start of the draft, the transcript left where it was.
        QCOMPARE(host.composer()->textCursor().position(), 0);
        QCOMPARE(host.list()->scrollOffset(), bottom);
    }
};

KAVO_TEST(TestTranscriptScrollKeys)
#include "TestTranscriptScrollKeys.moc"
