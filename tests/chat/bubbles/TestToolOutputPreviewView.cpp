#include "chat/engine/WebUnlockOffer.h"
#include "chat/bubbles/ArgsDisclosure.h"
#include "chat/bubbles/ShellCommandRows.h"
#include "chat/bubbles/FoldingOutputText.h"
#include "chat/bubbles/SymbolPulseView.h"
#include "chat/bubbles/ToolCardRegistry.h"
#include "chat/bubbles/ToolOutputCards.h"
#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/bubbles/ToolViewStyle.h"
#include "chat/bubbles/VerbSheenText.h"
#include "design/EffectiveAppearance.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "chat/bubbles/KnowledgeCitationChipsView.h"
#include "platform/FileReveal.h"
#include "platform/Notifications.h"
#include "support/TabWalkHost.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "text/MessageLinkOpener.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

ToolOutputPreview inputs(const QString& toolName, const QString& rawText, bool inProgress = false, bool failure = false)
{
    ToolOutputPreview preview;
    preview.toolName = toolName;
    preview.rawText = rawText;
    preview.isInProgress = inProgress;
    preview.isFailure = failure;
    preview.threadID = QStringLiteral("thread-1");
    return preview;
}

QString lines(int count)
{
    QStringList result;
    for (int i = 1; i <= count; ++i)
        result << QStringLiteral("line %1").arg(i);
    return result.join(QLatin1Char('\n'));
}

QString capabilityText()
{
    return QStringLiteral("CLI tools are off.");
}

// The chat's cards drawn as plain labels, so a view shows its output block without a backend;
// `made` counts the cards built.
void useLabelCards(int* made = nullptr)
{
    const QHash<QString, ToolCardProvider> chatCards = ToolOutputCards::providers();
    for (auto it = chatCards.cbegin(); it != chatCards.cend(); ++it) {
        ToolCardProvider labelCard = it.value();
        labelCard.make = [made](const ToolOutputPreview&, QWidget* parent) {
            if (made)
                ++*made;
            return new QLabel(QStringLiteral("card"), parent);
        };
        ToolCardRegistry::add(it.key(), labelCard);
    }
}

} // namespace

class TestToolOutputPreviewView : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        const QHash<QString, ToolCardProvider> chatCards = ToolOutputCards::providers();
        for (auto it = chatCards.cbegin(); it != chatCards.cend(); ++it)
            ToolCardRegistry::add(it.key(), it.value());
    }

    void knowledgeToolsShowCitationChips()
    {
        ToolOutputPreviewView view(inputs(QStringLiteral("query_knowledge"),
                                          QStringLiteral("[Research > paper.pdf] p. 12\n[Notes > plan.md]\n[Research > paper.pdf] p. 12")));
        QVERIFY(view.citationChips());
        QCOMPARE(view.citationChips()->chips().size(), 2);
        auto* column = qobject_cast<QVBoxLayout*>(view.layout());
        QVERIFY(column);
        QVERIFY(column->indexOf(view.citationChips()) < column->indexOf(view.contentWidget()));

        // Without a state hub the tap posts the open request.
        QVariantMap posted;
        QObject context;
        Notifications::addObserver(QStringLiteral("kavo.openKnowledgeLibrary"), &context,
            [&posted](const Notification& notification) { posted = notification.userInfo; });
        QTest::mouseClick(view.citationChips()->chips().first(), Qt::LeftButton);
        QCOMPARE(posted.value(QStringLiteral("slug")).toString(), QStringLiteral("research"));

        view.setInputs(inputs(QStringLiteral("query_knowledge"), QStringLiteral("   ")));
        QTRY_VERIFY(!view.citationChips());
        ToolOutputPreviewView other(inputs(QStringLiteral("read_file"), QStringLiteral("[Research > paper.pdf]")));
        QVERIFY(!other.citationChips());
    }

    void headerFollowsTheState()
    {
        ToolOutputPreviewView view(inputs(QStringLiteral("search_web"), QString(), true));
        view.show();
        const ToolViewStyle::Colors colors = ToolViewStyle::colors();
        QCOMPARE(view.headerSymbol(), QStringLiteral("ellipsis.circle"));
        QCOMPARE(view.headerSymbolColor(), colors.accent);
        QVERIFY(view.headerIcon()->isPulsing());
        QCOMPARE(view.headerLabel()->text(), QStringLiteral("Search web"));
        QCOMPARE(view.headerLabel()->resolvedBaseColor(), colors.primary);

        view.setInputs(inputs(QStringLiteral("search_web"), QStringLiteral("found"), false));
        QCOMPARE(view.headerSymbol(), QStringLiteral("checkmark.circle"));
        QVERIFY(!view.headerIcon()->isPulsing());
        QCOMPARE(view.headerLabel()->resolvedBaseColor(), colors.secondary);

        view.setInputs(inputs(QStringLiteral("search_web"), QStringLiteral("boom"), false, true));
        QCOMPARE(view.headerSymbol(), QStringLiteral("xmark.octagon.fill"));
        QCOMPARE(view.headerSymbolColor(), colors.red);
        QCOMPARE(view.accessibleDescription(), QStringLiteral("Tool call failed"));

        // A call the user refused is no failure: it says it was declined.
        ToolOutputPreview declined = inputs(QStringLiteral("shell"), QStringLiteral("You declined to run the command."), false);
        declined.setOutcome(false, true);
        view.setInputs(declined);
        QVERIFY(!view.inputs().isFailure);
        QCOMPARE(view.headerSymbol(), QStringLiteral("hand.raised.fill"));
        QCOMPARE(view.headerSymbolColor(), colors.secondary);
        QCOMPARE(view.accessibleDescription(), QStringLiteral("Tool call declined"));
        QVERIFY2(view.accessibleName().contains(QStringLiteral(" declined: You declined")), qPrintable(view.accessibleName()));
    }

    void resultsWritesSayWhatTheySaved_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("spoken");
        const QString reply = QStringLiteral("{\"ok\": true, \"deduped\": %1, \"summary\": \"%2\", "
                                             "\"project\": {\"title\": \"Q3 report\"}, \"revision\": {\"number\": 1}}");
        const QString held = QStringLiteral("**Q3 report** (rev 1) already holds this same content in Results, so nothing new was saved.");
        QTest::newRow("saved") << reply.arg(QStringLiteral("false"), QStringLiteral("Saved **Q3 report** in Results"))
                               << false << "checkmark.circle" << "Saving to Results"
                               << "Saving to Results result: Saved **Q3 report** in Results";
        QTest::newRow("already held") << reply.arg(QStringLiteral("true"), held) << false << "info.circle"
                                      << "Already in Results" << QStringLiteral("Already in Results result: ") + held;
        QTest::newRow("refused") << QStringLiteral("{\"ok\": false, \"error\": \"revision limit reached\"}") << true
                                 << "xmark.octagon.fill" << "Saving to Results"
                                 << "Saving to Results failed: revision limit reached";
    }
    void resultsWritesSayWhatTheySaved()
    {
        QFETCH(QString, output);
        QFETCH(bool, failure);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, spoken);
        ToolOutputPreview preview = inputs(QStringLiteral("commit_results_deliverable"), QString(), true);
        preview.displayVerb = QStringLiteral("Saving to Results");
        ToolOutputPreviewView view(preview);
        view.show();
        preview.rawText = output;
        preview.isInProgress = false;
        preview.isFailure = failure;
        view.setInputs(preview);
        QCOMPARE(view.headerSymbol(), symbol);
        QCOMPARE(view.headerLabel()->text(), title);
        QCOMPARE(view.headerSymbolColor(), failure ? ToolViewStyle::colors().red : ToolViewStyle::colors().secondary);
        QCOMPARE(view.accessibleName(), spoken);
    }

    void argumentsDisclosure()
    {
        ToolOutputPreview preview = inputs(QStringLiteral("search_web"), QStringLiteral("ok"));
        ToolOutputPreviewView view(preview);
        view.show();
        QVERIFY(!view.argsDisclosure()->isVisible());
        preview.argsSummary = QStringLiteral("query=kavo");
        view.setInputs(preview);
        QVERIFY(view.argsDisclosure()->isVisible());
        QCOMPARE(view.argsDisclosure()->button()->text(), QStringLiteral("Arguments"));
        // It shows it opens: closed, the arguments are no heading over the output below.
        QVERIFY(!view.argsDisclosure()->button()->icon().isNull());
        QCOMPARE(view.argsDisclosure()->button()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }

    // A shell call's arguments are its command, read as its approval and shown whole.
    void commandArgumentsShowWhole_data() { addShellCommandRows(); }

    void commandArgumentsShowWhole()
    {
        QFETCH(QString, command);
        ToolOutputPreview preview = inputs(QStringLiteral("shell"), QStringLiteral("ok"));
        preview.argsSummary = command;
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* view = new ToolOutputPreviewView(preview, &window);
        column->addWidget(view);
        window.resize(420, 100);
        window.show();
        view->argsDisclosure()->button()->click();
        settleLayouts(window);
        window.resize(420, window.heightForWidth(420) > 0 ? window.heightForWidth(420) : window.sizeHint().height());
        settleLayouts(window);
        verifyShowsWholeCommand(view->argsDisclosure(), window, command);
    }

    // Other tools' arguments read as sent, except what would draw nothing or turn the line.
    void argumentsOfOtherToolsMarkControls_data()
    {
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "query=kavo\n\tpage=2" << "query=kavo\n\tpage=2";
        QTest::newRow("right-to-left override") << QStringLiteral("file=a\u202Etxt.exe")
                                                << QStringLiteral("file=a\u27E8U+202E\u27E9txt.exe");
        QTest::newRow("escape") << QStringLiteral("q=\x1b[2Jx") << QStringLiteral("q=\u27E8U+001B\u27E9[2Jx");
        QTest::newRow("other scripts stay") << QStringLiteral("q=\u043A\u0430\u0432\u043E \u05E9\u05DC\u05D5\u05DD")
                                            << QStringLiteral("q=\u043A\u0430\u0432\u043E \u05E9\u05DC\u05D5\u05DD");
    }

    void argumentsOfOtherToolsMarkControls()
    {
        QFETCH(QString, args);
        QFETCH(QString, shown);
        ToolOutputPreview preview = inputs(QStringLiteral("search_web"), QStringLiteral("ok"));
        preview.argsSummary = args;
        ToolOutputPreviewView view(preview);
        QCOMPARE(view.argsDisclosure()->shows(), ArgsDisclosure::Shows::arguments);
        QCOMPARE(view.argsDisclosure()->args(), args);
        QCOMPARE(view.argsDisclosure()->argsLabel()->text(), shown);
        const int lineHeight = QFontMetrics(view.argsDisclosure()->argsLabel()->font()).lineSpacing();
        QVERIFY(view.argsDisclosure()->argsLabel()->maximumHeight() <= lineHeight * ArgsDisclosure::kMaxLines + 16);
    }

    void folding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isLong");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("shownLines");
        QTest::newRow("six lines") << lines(6) << false << "" << 6;
        QTest::newRow("seven lines") << lines(7) << true << "Show more (7 lines)" << 6;
        QTest::newRow("480 characters") << QString(480, QLatin1Char('x')) << false << "" << 1;
        QTest::newRow("481 characters") << QString(481, QLatin1Char('x')) << true << "Show more (1 lines)" << 1;
        // Characters are user-perceived: 480 flags are 960 UTF-16 units... and still short.
        QTest::newRow("480 emoji") << QString::fromUtf8("\xF0\x9F\x87\xB5\xF0\x9F\x87\xB9").repeated(480) << false << "" << 1;
        QTest::newRow("empty lines kept") << QStringLiteral("a\n\n\n\n\n\nb") << true << "Show more (7 lines)" << 6;
    }
    void folding()
    {
        QFETCH(QString, text);
        QFETCH(bool, isLong);
        QFETCH(QString, button);
        QFETCH(int, shownLines);
        QCOMPARE(FoldingOutputText::isLong(text), isLong);
        QCOMPARE(FoldingOutputText::shownText(text, false).split(QLatin1Char('\n')).size(), shownLines);
        QCOMPARE(FoldingOutputText::shownText(text, true), text);
        FoldingOutputText view;
        view.setText(text);
        view.show();
        QCOMPARE(view.button()->isVisible(), isLong);
        if (isLong) {
            QCOMPARE(view.button()->text(), button);
            const int lineHeight = QFontMetrics(view.textLabel()->font()).lineSpacing();
            QVERIFY(view.textLabel()->maximumHeight() <= lineHeight * 6 + 2);
            view.setExpanded(true);
            QCOMPARE(view.button()->text(), QStringLiteral("Show less"));
            QCOMPARE(view.textLabel()->text(), text);
        }
    }

    void jsonFoldsAndOpens()
    {
        // A pretty-printed document of seven lines.
        ToolOutputPreviewView view(inputs(QStringLiteral("read_file"), QStringLiteral("{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5}")));
        view.resize(400, 300);
        view.show();
        FoldingOutputText* folding = view.foldingText();
        QVERIFY(folding);
        QCOMPARE(folding->button()->text(), QStringLiteral("Show more (7 lines)"));
        QCOMPARE(folding->textLabel()->text().count(QLatin1Char('\n')), 5);
        folding->button()->click();
        QVERIFY(view.isExpanded());
        QCOMPARE(folding->button()->text(), QStringLiteral("Show less"));
        QCOMPARE(folding->textLabel()->text().count(QLatin1Char('\n')), 6);
        // Open states survive new inputs.
        ToolOutputPreview next = view.inputs();
        next.rawText = QStringLiteral("{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"f\":6}");
        view.setInputs(next);
        QCOMPARE(view.foldingText()->button()->text(), QStringLiteral("Show less"));
    }

    void plainOutputIsOneLine()
    {
        ToolOutputPreviewView view(inputs(QStringLiteral("run_shell"), QStringLiteral("one\ntwo\nthree")));
        view.resize(300, 200);
        view.show();
        QVERIFY(!view.foldingText());
        auto* line = view.contentWidget()->findChild<VerbSheenText*>();
        QVERIFY(line);
        QCOMPARE(line->displayLines(line->width()).size(), 1);
        QCOMPARE(line->height(), QFontMetrics(line->textFont()).height());
    }

    // Output opened on purpose keeps its lines; the chat's own preview stays one line.
    void openedPlainOutputKeepsItsLines_data()
    {
        QTest::addColumn<bool>("showsRawOutput");
        QTest::addColumn<bool>("folds");
        QTest::newRow("in the chat") << false << false;
        QTest::newRow("opened with Show output") << true << true;
    }
    void openedPlainOutputKeepsItsLines()
    {
        QFETCH(bool, showsRawOutput);
        QFETCH(bool, folds);
        ToolOutputPreview preview = inputs(QStringLiteral("run_shell"), QStringLiteral("one\ntwo\nthree"));
        preview.argsSummary = QStringLiteral("ls");
        preview.showsRawOutput = showsRawOutput;
        ToolOutputPreviewView view(preview);
        view.resize(300, 200);
        view.show();
        QCOMPARE(bool(view.foldingText()), folds);
        if (folds) {
            QCOMPARE(view.foldingText()->textLabel()->text(), QStringLiteral("one\ntwo\nthree"));
            QVERIFY(!view.contentWidget()->findChild<VerbSheenText*>());
        } else {
            QVERIFY(view.contentWidget()->findChild<VerbSheenText*>());
        }
    }

    void filePathReveals()
    {
        QString revealed;
        FileReveal::setHandlerForTesting([&revealed](const QString& path) { revealed = path; });
        ToolOutputPreviewView view(inputs(QStringLiteral("run_shell"), QStringLiteral("~/Documents/report.txt")));
        view.show();
        QToolButton* reveal = nullptr;
        for (QToolButton* button : view.contentWidget()->findChildren<QToolButton*>()) {
            if (button->text() == QLatin1String("Show in File Manager"))
                reveal = button;
        }
        QVERIFY(reveal);
        reveal->click();
        QCOMPARE(revealed, QDir::homePath() + QStringLiteral("/Documents/report.txt"));
        FileReveal::setHandlerForTesting({});
    }

    void linkOpensThroughTheOpener()
    {
        QUrl opened;
        MessageLinkOpener::setOpenHandlerForTesting([&opened](const QUrl& url) { opened = url; });
        ToolOutputPreviewView view(inputs(QStringLiteral("search_web"), QStringLiteral("See https://example.com/page for more.")));
        view.show();
        QToolButton* link = nullptr;
        for (QToolButton* button : view.contentWidget()->findChildren<QToolButton*>()) {
            if (button->toolTip() == QLatin1String("https://example.com/page"))
                link = button;
        }
        QVERIFY(link);
        link->click();
        QCOMPARE(opened, QUrl(QStringLiteral("https://example.com/page")));
        MessageLinkOpener::setOpenHandlerForTesting({});
    }

    void resultsFailureText()
    {
        ToolOutputPreviewView view(inputs(QStringLiteral("commit_results_deliverable"), QStringLiteral("   "), false, true));
        view.show();
        QStringList texts;
        for (QLabel* label : view.contentWidget()->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY2(texts.contains(QStringLiteral("Results tool failed.")), qPrintable(texts.join(QLatin1Char('|'))));
    }

    void cardOutputBlock()
    {
        int cards = 0;
        useLabelCards(&cards);
        ToolOutputPreview preview = inputs(QStringLiteral("cli_tools_available"), capabilityText());
        ToolOutputPreviewView view(preview);
        view.show();
        QVERIFY(view.card());
        QVERIFY(cards >= 1);
        QVERIFY(view.accessibleName().isEmpty());
        QCOMPARE(view.accessibleDescription(), QStringLiteral("Tool output"));
        QVERIFY(view.outputToggle());
        QCOMPARE(view.outputToggle()->text(), QStringLiteral("Show output"));
        QVERIFY(!view.foldingText());
        view.outputToggle()->click();
        QTRY_VERIFY(view.foldingText());
        QCOMPARE(view.outputToggle()->text(), QStringLiteral("Hide output"));
        QVERIFY(view.isCardRawExpanded());

        // With the raw output asked for, it stands under the card at once.
        preview.showsRawOutput = true;
        ToolOutputPreviewView raw(preview);
        QVERIFY(!raw.outputToggle());
        QVERIFY(raw.foldingText());

        // A card whose output is empty offers no button.
        ToolOutputPreview unlock = inputs(QStringLiteral("read_webpage"),
                                          WebUnlockOffer::markerBlock(*WebUnlockOffer::normalized(
                                              QStringLiteral("example.com"), QStringLiteral("https://example.com/"), {})));
        ToolOutputPreviewView bare(unlock);
        QVERIFY(bare.card());
        QVERIFY(!bare.outputToggle());
    }

    // A keyboard user reaches every button of a preview with Tab and sees where the focus is.
    void buttonsAreMarkedTabStops_data()
    {
        QTest::addColumn<QString>("toolName");
        QTest::addColumn<QString>("rawText");
        QTest::addColumn<QString>("button");
        QTest::newRow("output under a card") << "cli_tools_available" << capabilityText() << "Show output";
        QTest::newRow("file path") << "run_shell" << "~/Documents/report.txt" << "Show in File Manager";
        QTest::newRow("link") << "search_web" << "See https://example.com/page for more." << "https://example.com/page";
        QTest::newRow("folding text") << "read_file" << "{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5}"
                                      << "Show more (7 lines)";
    }
    void buttonsAreMarkedTabStops()
    {
        QFETCH(QString, toolName);
        QFETCH(QString, rawText);
        QFETCH(QString, button);
        useLabelCards();
        TabWalkHost host{KavoLayout::Modern, QSize(640, 360)};
        host.addPart(new ToolOutputPreviewView(inputs(toolName, rawText), &host));
        QVERIFY(host.showActive());
        const QList<TabStop> stops = host.stopsInside();
        QStringList reached;
        QToolButton* found = nullptr;
        for (const TabStop& stop : stops) {
            if (auto* stopButton = qobject_cast<QToolButton*>(stop.widget.data())) {
                reached << stopButton->text();
                if (stopButton->text() == button)
                    found = stopButton;
            }
        }
        QVERIFY2(found, qPrintable(reached.join(QLatin1Char('|'))));
        QCOMPARE(unmarkedTabStops(stops), QStringList{});
        found->setFocus(Qt::TabFocusReason);
        QVERIFY(host.grab().save(shotPath(QStringLiteral("tool-preview-focus-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'))));
    }

    void keysToggleTheOutputUnderACard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
    }
    void keysToggleTheOutputUnderACard()
    {
        QFETCH(int, key);
        useLabelCards();
        TabWalkHost host{KavoLayout::Modern, QSize(640, 360)};
        auto* view = new ToolOutputPreviewView(inputs(QStringLiteral("cli_tools_available"), capabilityText()), &host);
        host.addPart(view);
        QVERIFY(host.showActive());
        QVERIFY(view->outputToggle());
        view->outputToggle()->setFocus(Qt::TabFocusReason);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_VERIFY(view->isCardRawExpanded());
        QTRY_VERIFY(view->foldingText() && view->foldingText()->isVisible());
        QCOMPARE(view->outputToggle()->text(), QStringLiteral("Hide output"));
        // The focus stays on the button, so the same key closes the output again.
        QTRY_COMPARE(QApplication::focusWidget(), view->outputToggle());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_VERIFY(!view->isCardRawExpanded());
        QTRY_VERIFY(!view->foldingText());
        QCOMPARE(view->outputToggle()->text(), QStringLiteral("Show output"));
        QCOMPARE(QApplication::focusWidget(), view->outputToggle());
    }

    void withoutCardReadsAsOneElement()
    {
        ToolOutputPreviewView view(inputs(QStringLiteral("run_shell"), QStringLiteral("done")));
        QCOMPARE(view.accessibleName(), view.inputs().accessibilityLabelText());
        QVERIFY(!view.accessibleName().isEmpty());
        QCOMPARE(view.accessibleDescription(), QStringLiteral("Tool output"));
    }

    void renders_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void renders()
    {
        QFETCH(bool, dark);
        ThemePackLoader loader;
        EffectiveAppearance appearance(false);
        appearance.setSystemAppearance(dark ? KavoAppearance::Dark : KavoAppearance::Light);
        ThemeController controller(loader, nullptr, &appearance);
        QWidget host;
        host.resize(460, 520);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(246, 246, 246));
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&host);
        column->setSpacing(14);
        ToolOutputPreview running = inputs(QStringLiteral("search_web"), QString(), true);
        running.argsSummary = QStringLiteral("query=kavo");
        auto* first = new ToolOutputPreviewView(running, &host);
        auto* json = new ToolOutputPreviewView(inputs(QStringLiteral("read_file"), QStringLiteral("{\"name\":\"Kavo\",\"tags\":[\"a\",\"b\"]}")), &host);
        auto* path = new ToolOutputPreviewView(inputs(QStringLiteral("run_shell"), QStringLiteral("/home/user/Documents/report.txt")), &host);
        auto* link = new ToolOutputPreviewView(inputs(QStringLiteral("search_web"), QStringLiteral("See https://example.com/a/b")), &host);
        auto* failed = new ToolOutputPreviewView(inputs(QStringLiteral("write_file"), QStringLiteral("Permission denied"), false, true), &host);
        for (QWidget* view : {static_cast<QWidget*>(first), static_cast<QWidget*>(json), static_cast<QWidget*>(path),
                              static_cast<QWidget*>(link), static_cast<QWidget*>(failed)})
            column->addWidget(view);
        column->addStretch(1);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(host.grab().save(QStringLiteral("/tmp/toolviews-preview-%1.png").arg(dark ? "dark" : "light")));
        // Header then content, spaced 6 apart, views stacked without overlap.
        QVERIFY(first->geometry().bottom() < json->geometry().top());
        QCOMPARE(json->headerLabel()->text(), QStringLiteral("Read file"));
        const int headerBottom = json->headerLabel()->mapTo(json, QPoint(0, json->headerLabel()->height())).y();
        QVERIFY(json->foldingText()->mapTo(json, QPoint(0, 0)).y() >= headerBottom + 6);
        QCOMPARE(failed->headerSymbol(), QStringLiteral("xmark.octagon.fill"));
    }
};

KAVO_TEST(TestToolOutputPreviewView)
#include "TestToolOutputPreviewView.moc"
