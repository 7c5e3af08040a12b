#include "chat/composer/ChatTextView.h"
#include "chat/composer/ComposerTemporaryFiles.h"
#include "chat/composer/DropTextView.h"
#include "support/TestImages.h"
#include "support/TestRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

struct ComposerHost
{
    QWidget window;
    ChatTextView* view = nullptr;
    int sends = 0;
    QList<QList<QUrl>> drops;
    QList<QUrl> captures;
    QList<bool> focusReports;

    ComposerHost()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ChatTextView(&window);
        layout->addWidget(view);
        layout->addStretch();
        view->onEnterSend = [this] { ++sends; };
        view->onFileDrop = [this](const QList<QUrl>& files) { drops.append(files); };
        view->onHTTPURLCapture = [this](const QUrl& link) { captures.append(link); };
        view->onFocusChange = [this](bool focused) { focusReports.append(focused); };
        window.resize(420, 400);
    }

    DropTextView* field() const { return view->textView(); }

    bool showFocused()
    {
        window.show();
        window.activateWindow();
        field()->setFocus();
        return QTest::qWaitFor([this] { return field()->hasFocus(); });
    }
};

void setClipboard(QMimeData* mime)
{
    QGuiApplication::clipboard()->setMimeData(mime);
}

} // namespace

class TestComposerTextView : public QObject
{
    Q_OBJECT
private slots:
    void prefixRule_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("expected");
        QTest::newRow("shorter") << "hello" << "hell" << true;
        QTest::newRow("longer") << "hell" << "hello" << true;
        QTest::newRow("equal") << "hello" << "hello" << false;
        QTest::newRow("last differs") << "hello" << "hellx" << false;
        QTest::newRow("empty") << "hello" << "" << false;
    }
    void prefixRule()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, expected);
        QCOMPARE(ChatTextView::differOnlyByPrefix(a, b), expected);
    }

    void hostTextWhileFocused_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QString>("shown");
        // A text the field never wrote is the host's own change (a draft handed in), applied
        // even while the field has the focus.
        QTest::newRow("focused, shorter from the host") << true << "hell" << "hell";
        QTest::newRow("focused, longer from the host") << true << "hello there" << "hello there";
        QTest::newRow("focused, last character differs") << true << "hellx" << "hellx";
        QTest::newRow("focused, emptied") << true << "" << "";
        QTest::newRow("unfocused, shorter replaces") << false << "hell" << "hell";
    }
    // A binding that comes back with a text the field wrote a moment ago lags behind the typing:
    // what the user typed since stays.
    void laggingBindingKeepsTheTyping()
    {
        ComposerHost host;
        QVERIFY(host.showFocused());
        QSignalSpy edits(host.view, &ChatTextView::textEdited);
        QTest::keyClicks(host.field(), QStringLiteral("hello"));
        QTRY_VERIFY(!edits.isEmpty() && edits.last().first().toString() == QLatin1String("hello"));
        host.view->apply({QStringLiteral("hell")});
        QCOMPARE(host.field()->toPlainText(), QStringLiteral("hello"));
    }

    // The host refreshing with the text it already had, before the typing has reached it (a
    // burst of keys in one turn), does not wipe the typing, also when the focus has just moved
    // away: it reaches the binding once its turn comes.
    void unchangedBindingKeepsTypingNotYetBound_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::newRow("focused") << true;
        QTest::newRow("focus moved away") << false;
    }
    void unchangedBindingKeepsTypingNotYetBound()
    {
        QFETCH(bool, focused);
        ComposerHost host;
        QVERIFY(host.showFocused());
        QTest::keyClicks(host.field(), QStringLiteral("Water the roses"));
        if (!focused)
            host.field()->clearFocus();
        host.view->apply({QString()});
        QCOMPARE(host.field()->toPlainText(), QStringLiteral("Water the roses"));
        QTRY_COMPARE(host.view->boundText(), QStringLiteral("Water the roses"));
        QCOMPARE(host.field()->toPlainText(), QStringLiteral("Water the roses"));
    }

    void hostTextWhileFocused()
    {
        QFETCH(bool, focused);
        QFETCH(QString, bound);
        QFETCH(QString, shown);
        ComposerHost host;
        if (focused)
            QVERIFY(host.showFocused());
        QSignalSpy edits(host.view, &ChatTextView::textEdited);
        host.view->apply({QStringLiteral("hello")});
        QCOMPARE(host.field()->toPlainText(), QStringLiteral("hello"));
        host.view->apply({bound});
        QCOMPARE(host.field()->toPlainText(), shown);
        QTest::qWait(20);
        QCOMPARE(edits.count(), 0); // the host's own text never echoes back
    }

    void typingReachesTheBindingOnce()
    {
        ComposerHost host;
        QVERIFY(host.showFocused());
        QSignalSpy edits(host.view, &ChatTextView::textEdited);
        host.field()->insertPlainText(QStringLiteral("hi"));
        QCOMPARE(edits.count(), 0); // deferred by one turn
        QTRY_COMPARE(host.view->boundText(), QStringLiteral("hi"));
        QCOMPARE(edits.last().first().toString(), QStringLiteral("hi"));
    }

    void returnSendsAndShiftReturnBreaksTheLine()
    {
        ComposerHost host;
        QVERIFY(host.showFocused());
        host.view->apply({QStringLiteral("draft")});
        host.field()->moveCursor(QTextCursor::End);
        QTest::keyClick(host.field(), Qt::Key_Return);
        QCOMPARE(host.sends, 1);
        QCOMPARE(host.field()->toPlainText(), QStringLiteral("draft"));
        QTest::keyClick(host.field(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(host.sends, 1);
        QCOMPARE(host.field()->toPlainText(), QStringLiteral("draft\n"));
    }

    void focusTriggerAndReports()
    {
        ComposerHost host;
        host.window.show();
        host.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        ChatTextView::Inputs inputs;
        inputs.focusTrigger = 1;
        host.view->apply(inputs);
        QTRY_VERIFY(host.field()->hasFocus());
        QTRY_COMPARE(host.focusReports, QList<bool>{true});
        host.field()->clearFocus();
        host.view->apply(inputs); // the same trigger asks nothing
        QTest::qWait(20);
        QVERIFY(!host.field()->hasFocus());
        QTRY_COMPARE(host.focusReports, (QList<bool>{true, false}));
    }

    // A request for the keys is served a turn later: by then the field's page may be hidden in its
    // window (another workspace in front), and the keys stay on what the user sees. A window not
    // shown yet still hands them to the field when it shows.
    void focusTriggerOnlyForAFieldShownInItsWindow_data()
    {
        QTest::addColumn<bool>("pageHidden");
        QTest::addColumn<bool>("windowShownFirst");
        QTest::addColumn<bool>("fieldTakesTheKeys");
        QTest::newRow("shown") << false << true << true;
        QTest::newRow("its page hidden") << true << true << false;
        QTest::newRow("window not shown yet") << false << false << true;
    }

    void focusTriggerOnlyForAFieldShownInItsWindow()
    {
        QFETCH(bool, pageHidden);
        QFETCH(bool, windowShownFirst);
        QFETCH(bool, fieldTakesTheKeys);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* page = new QWidget(&window);
        auto* pageLayout = new QVBoxLayout(page);
        auto* view = new ChatTextView(page);
        pageLayout->addWidget(view);
        layout->addWidget(page);
        auto* shown = new QPushButton(QStringLiteral("Shown"), &window);
        layout->addWidget(shown);
        window.resize(420, 300);
        const auto showWithTheKeysOnTheButton = [&window, shown] {
            window.show();
            window.activateWindow();
            shown->setFocus();
            return QTest::qWaitForWindowActive(&window) && QTest::qWaitFor([shown] { return shown->hasFocus(); });
        };
        if (windowShownFirst)
            QVERIFY(showWithTheKeysOnTheButton());
        ChatTextView::Inputs inputs;
        inputs.focusTrigger = 1;
        view->apply(inputs);
        if (pageHidden)
            page->hide();
        bool servedBefore = false;
        QMetaObject::invokeMethod(this, [&servedBefore] { servedBefore = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(servedBefore);
        if (!windowShownFirst) {
            window.show();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
        if (fieldTakesTheKeys) {
            QTRY_VERIFY(view->textView()->hasFocus());
        } else {
            QVERIFY(!view->textView()->hasFocus());
            QVERIFY(shown->hasFocus());
        }
    }

    // Tab moves on to the next control and leaves the text as it was; Shift+Tab comes back.
    void tabLeavesTheComposer()
    {
        ComposerHost host;
        auto* after = new QPushButton(QStringLiteral("After"), &host.window);
        host.window.layout()->addWidget(after);
        QVERIFY(host.showFocused());
        host.view->apply({QStringLiteral("draft")});
        host.field()->moveCursor(QTextCursor::End);
        QTest::keyClick(host.field(), Qt::Key_Tab);
        QTRY_VERIFY(after->hasFocus());
        QCOMPARE(host.field()->toPlainText(), QStringLiteral("draft"));
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(host.field()->hasFocus());
    }

    void takesTheFocusWhenItShows_data()
    {
        QTest::addColumn<bool>("fieldFirst");
        QTest::addColumn<bool>("composerTakes");
        QTest::newRow("a button has it") << false << true;
        QTest::newRow("a text field has it") << true << false;
    }

    // Shown in the active window, the composer takes the keys unless the user types elsewhere.
    void takesTheFocusWhenItShows()
    {
        QFETCH(bool, fieldFirst);
        QFETCH(bool, composerTakes);
        ComposerHost host;
        auto* other = fieldFirst ? static_cast<QWidget*>(new QLineEdit(&host.window))
                                 : static_cast<QWidget*>(new QPushButton(QStringLiteral("Other"), &host.window));
        host.window.layout()->addWidget(other);
        host.view->hide();
        host.window.show();
        host.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->hasFocus());
        host.view->show();
        if (composerTakes) {
            QTRY_VERIFY(host.field()->hasFocus());
        } else {
            // A turn posted after the showing runs after the composer's own look at the focus.
            bool looked = false;
            QTimer::singleShot(0, &host.window, [&looked] { looked = true; });
            QTRY_VERIFY(looked);
            QVERIFY(other->hasFocus());
        }
    }

    void placeholderWhileBlank_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("spaces and breaks") << " \n\t " << true;
        QTest::newRow("zero-width") << QString(QChar(0x200B)) + QChar(0xFEFF) << true;
        QTest::newRow("text") << "a" << false;
    }
    void placeholderWhileBlank()
    {
        QFETCH(QString, text);
        QFETCH(bool, shown);
        ComposerHost host;
        host.view->apply({text});
        QCOMPARE(host.field()->showsPlaceholder(), shown);
        QCOMPARE(host.field()->placeholderString(), QStringLiteral("Type a message..."));
    }

    void heightGrowsThenScrolls()
    {
        ComposerHost host;
        host.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QTRY_COMPARE(host.view->contentHeight(), 44.0);
        host.view->apply({QStringLiteral("one line")});
        QTest::qWait(20);
        QCOMPARE(host.view->contentHeight(), 44.0);
        QCOMPARE(host.view->height(), 44);
        host.window.grab().save(QStringLiteral("/tmp/composer-textview-oneline.png"));

        host.view->apply({QStringLiteral("1\n2\n3\n4")});
        QTRY_VERIFY(host.view->contentHeight() > 60);
        QTRY_COMPARE(host.view->height(), host.view->preferredHeight());
        const qreal fourLines = host.view->contentHeight();
        host.window.grab().save(QStringLiteral("/tmp/composer-textview-four.png"));

        QStringList many;
        for (int i = 0; i < 40; ++i)
            many << QString::number(i);
        host.view->apply({many.join('\n')});
        QTRY_VERIFY(host.view->contentHeight() > ChatTextView::kMaximumHeight);
        QVERIFY(host.view->contentHeight() > fourLines);
        QTRY_COMPARE(host.view->height(), int(ChatTextView::kMaximumHeight));
        // The end of a long text stays reachable by scrolling inside the field.
        host.field()->moveCursor(QTextCursor::End);
        host.field()->ensureCursorVisible();
        QVERIFY(host.field()->verticalScrollBar()->value() > 0);
        QCOMPARE(host.field()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        host.window.grab().save(QStringLiteral("/tmp/composer-textview-capped.png"));
    }

    void longRunWithoutSpacesWrapsAnywhere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<bool>("anywhere");
        const int longest = DropTextView::kLongestWordWrappedRun;
        QString spaced;
        while (spaced.size() < 200000)
            spaced += QString(99, QLatin1Char('w')) + QLatin1Char(' ');
        QTest::newRow("prose, pasted") << QStringLiteral("a few words to wrap ").repeated(30) << true << false;
        QTest::newRow("longest run, pasted") << QString(longest, QLatin1Char('a')) << true << false;
        QTest::newRow("longer run, pasted") << QString(longest + 1, QLatin1Char('a')) << true << true;
        QTest::newRow("200,000 characters, pasted") << QStringLiteral("abc123").repeated(200000 / 6) << true << true;
        QTest::newRow("200,000 spaced characters, pasted") << spaced << true << false;
        QTest::newRow("longer run after words, pasted")
            << QStringLiteral("see\n") + QString(longest + 1, QLatin1Char('a')) << true << true;
        QTest::newRow("longer run, from the host") << QString(longest + 1, QLatin1Char('a')) << false << true;
        QTest::newRow("prose, from the host") << QStringLiteral("a few words to wrap ").repeated(30) << false << false;
    }
    void longRunWithoutSpacesWrapsAnywhere()
    {
        QFETCH(QString, text);
        QFETCH(bool, pasted);
        QFETCH(bool, anywhere);
        ComposerHost host;
        QVERIFY(host.showFocused());
        if (pasted) {
            auto* mime = new QMimeData;
            mime->setText(text);
            setClipboard(mime);
            host.field()->paste();
        } else {
            host.view->apply({text});
        }
        QCOMPARE(host.field()->toPlainText(), text);
        QCOMPARE(host.field()->wordWrapMode(),
                 anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        QTRY_COMPARE(host.view->boundText(), text);
        // The text wraps within the field, and grows it.
        QVERIFY(host.field()->document()->size().width() <= host.field()->viewport()->width() + 1);
        QTRY_VERIFY(host.view->contentHeight() > ChatTextView::kMinimumContentHeight);
    }

    void aParagraphKeepsItsShapedTextUpToItsLimit()
    {
        ComposerHost host;
        QVERIFY(host.showFocused());
        const int limit = DropTextView::kLongestShapedParagraphKept;
        // A block's length counts its separator.
        host.view->apply({QStringLiteral("hi\n") + QString(limit - 1, QLatin1Char('a'))});
        QTextDocument* document = host.field()->document();
        const auto keeps = [document](int block) { return document->findBlockByNumber(block).layout()->cacheEnabled(); };
        QVERIFY(keeps(0));
        QVERIFY(keeps(1));
        // Past its limit a paragraph lets its shaped text go at each layout; back within, it keeps it.
        host.field()->moveCursor(QTextCursor::End);
        QTest::keyClick(host.field(), Qt::Key_A);
        QVERIFY(!keeps(1));
        QVERIFY(keeps(0));
        QTest::keyClick(host.field(), Qt::Key_Backspace);
        QVERIFY(keeps(1));
    }

    void aTextPastItsLimitKeepsNoParagraphsShapedText()
    {
        ComposerHost host;
        QVERIFY(host.showFocused());
        const QString paragraph = QStringLiteral("A short paragraph of prose.\n");
        const QString text = paragraph.repeated(DropTextView::kLongestTextShapedKept / paragraph.size() + 1);
        auto* mime = new QMimeData;
        mime->setText(text);
        setClipboard(mime);
        host.field()->paste();
        QVERIFY(host.field()->toPlainText() == text);
        QTextDocument* document = host.field()->document();
        QVERIFY(!document->firstBlock().layout()->cacheEnabled());
        QVERIFY(!document->lastBlock().layout()->cacheEnabled());
        // Replaced by a short text, the paragraph typed into keeps it again.
        host.field()->selectAll();
        QTest::keyClicks(host.field(), QStringLiteral("short"));
        QVERIFY(document->firstBlock().layout()->cacheEnabled());
    }

    void wrapModeFollowsTheLongestRun()
    {
        ComposerHost host;
        QVERIFY(host.showFocused());
        const QString longest(DropTextView::kLongestWordWrappedRun, QLatin1Char('a'));
        host.view->apply({QStringLiteral("hi ") + longest});
        host.field()->moveCursor(QTextCursor::End);
        QCOMPARE(host.field()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        // One more character typed onto the run makes it too long to wrap at word boundaries.
        QTest::keyClick(host.field(), Qt::Key_A);
        QCOMPARE(host.field()->wordWrapMode(), QTextOption::WrapAnywhere);
        // A space typed into it splits it again.
        QTextCursor cursor = host.field()->textCursor();
        cursor.setPosition(100);
        host.field()->setTextCursor(cursor);
        QTest::keyClick(host.field(), Qt::Key_Space);
        QCOMPARE(host.field()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Undone, the run is whole again; all of it replaced by prose, it is gone.
        host.field()->undo();
        QCOMPARE(host.field()->wordWrapMode(), QTextOption::WrapAnywhere);
        host.field()->selectAll();
        QTest::keyClicks(host.field(), QStringLiteral("words"));
        QCOMPARE(host.field()->toPlainText(), QStringLiteral("words"));
        QCOMPARE(host.field()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    void pasteLinkIntoBlankCaptures()
    {
        ComposerHost host;
        QVERIFY(host.showFocused());
        QSignalSpy edits(host.view, &ChatTextView::textEdited);
        auto* mime = new QMimeData;
        mime->setText(QStringLiteral("https://youtu.be/abc"));
        setClipboard(mime);
        host.field()->paste();
        QCOMPARE(host.captures, QList<QUrl>{QUrl(QStringLiteral("https://youtu.be/abc"))});
        QCOMPARE(host.field()->toPlainText(), QStringLiteral("Download this video: https://youtu.be/abc"));
        host.field()->captureLink(QUrl(QStringLiteral("https://youtu.be/abc"))); // the same link again
        QCOMPARE(host.captures.size(), 2);
        QTRY_COMPARE(edits.count(), 1);
        QTest::qWait(20);
        QCOMPARE(edits.count(), 1);
        QCOMPARE(host.view->boundText(), QStringLiteral("Download this video: https://youtu.be/abc"));
    }

    void pasteLinkIntoTextInsertsWithoutCredentials()
    {
        ComposerHost host;
        QVERIFY(host.showFocused());
        host.view->apply({QStringLiteral("see ")});
        host.field()->moveCursor(QTextCursor::End);
        auto* mime = new QMimeData;
        mime->setText(QStringLiteral("https://me:pw@p.example/a"));
        setClipboard(mime);
        host.field()->paste();
        QCOMPARE(host.field()->toPlainText(), QStringLiteral("see https://p.example/a"));
        QVERIFY(host.captures.isEmpty());
    }

    void pastedImageIsAttached()
    {
        ComposerHost host;
        QVERIFY(host.showFocused());
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), pngBytes(QSize(2, 2), Qt::blue));
        setClipboard(mime);
        host.field()->paste();
        QTRY_COMPARE(host.drops.size(), 1);
        QCOMPARE(host.drops.first().size(), 1);
        const QUrl file = host.drops.first().first();
        QVERIFY(ComposerTemporaryFiles::shared().isOwned(file.toLocalFile()));
        QVERIFY(host.field()->toPlainText().isEmpty());
        QVERIFY(ComposerTemporaryFiles::shared().release(file));
    }

    void dropOfABrowserLinkCaptures()
    {
        ComposerHost host;
        host.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        host.view->apply({QStringLiteral("typed words")});
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/TemporaryItems/story.html")),
                      QUrl(QStringLiteral("https://p.example/story"))});
        const QPointF at(20, 20);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host.field()->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host.field()->viewport(), &drop);
        QCOMPARE(host.field()->toPlainText(), QStringLiteral("Save this page: https://p.example/story"));
        QCOMPARE(host.captures.size(), 1);
        QTest::qWait(10);
        QVERIFY(host.drops.isEmpty());
    }

    void pasteCommandNeedsFocusAndEditing()
    {
        ComposerHost host;
        auto* mime = new QMimeData;
        mime->setText(QStringLiteral("words"));
        setClipboard(mime);
        QVERIFY(!host.field()->canPasteNow()); // not focused
        QVERIFY(host.showFocused());
        QVERIFY(host.field()->canPasteNow());
        host.field()->setReadOnly(true);
        QVERIFY(!host.field()->canPasteNow());
    }

    void composerFocusIsRecognised()
    {
        ComposerHost host;
        QVERIFY(DropTextView::isInsideComposer(host.field()->viewport()));
        QVERIFY(DropTextView::isInsideComposer(host.field()));
        QVERIFY(!DropTextView::isInsideComposer(host.view));
        QVERIFY(!DropTextView::isInsideComposer(nullptr));
    }
};

KAVO_TEST(TestComposerTextView)
#include "TestComposerTextView.moc"
