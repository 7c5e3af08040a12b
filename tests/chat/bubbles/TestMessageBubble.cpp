#include "app/AppCommands.h"
#include "app/AppState.h"
#include "chat/bubbles/KnowledgeCitationChipsView.h"
#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/MessageActionRow.h"
#include "chat/bubbles/MessageBubble.h"
#include "chat/bubbles/MessageBubbleBriefChip.h"
#include "chat/bubbles/MessageBubbleBriefSection.h"
#include "chat/bubbles/ToolViewStyle.h"
#include "chat/bubbles/VaultCitationChipsView.h"
#include "chat/bubbles/VideoPreviewChipsView.h"
#include "chat/bubbles/WorkingEffectTicker.h"
#include "design/ColorAlpha.h"
#include "design/DisplayLinkedArrivalModifier.h"
#include "design/EffectiveAppearance.h"
#include "design/KavoLayout.h"
#include "design/ThemeLookup.h"
#include "design/ThemePackLoader.h"
#include "support/AccessibilityEar.h"
#include "support/TestImages.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "text/MarkdownRenderCache.h"
#include "text/MarkdownRenderer.h"
#include "text/BubbleTextView.h"
#include "text/SelectableTextHost.h"

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTextDocument>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const QString kBubbleThread = QStringLiteral("thread-1");
const QString kBubbleBrief = QStringLiteral("Here is your morning.\n\n**Handleable:**\n- **Reply to Ana:** confirm Thursday\n\n"
                                      "**Just learned:**\n- **Diet:** you avoid gluten\n");

MessageBubble::Fields fieldsFor(const ChatMessage& message)
{
    MessageBubble::Fields fields;
    fields.message = message;
    fields.threadID = kBubbleThread;
    return fields;
}

// Links a bubble's captions and chips to a state hub, as the chat view does.
void linkToHub(MessageBubble::Fields& fields, AppState& hub)
{
    fields.commands = hub.commands();
    fields.onShowMemoryAtlas = [&hub] { hub.setMemoryAtlasPresented(true); };
    fields.onVaultLibrarySearch = [&hub](const QString& noteID, const std::optional<QString>& projectID) {
        hub.requestVaultLibrarySearch(noteID, projectID);
    };
}

// A window with the chosen layout that bubbles are placed in.
struct BubbleHost
{
    explicit BubbleHost(KavoLayout layout = KavoLayout::Classic, int width = 720)
    {
        window.resize(width, 400);
        column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        KavoLayoutEnvironment::setLayout(&window, layout);
    }
    // As the transcript places its rows: at the list's width, however narrow.
    void keepWidth()
    {
        column->setSizeConstraint(QLayout::SetNoConstraint);
        window.setFixedWidth(window.width());
    }
    MessageBubble* add(MessageBubble::Fields fields)
    {
        auto* bubble = new MessageBubble(std::move(fields), &window);
        column->addWidget(bubble);
        return bubble;
    }
    bool show()
    {
        column->addStretch(1);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    QWidget window;
    QVBoxLayout* column;
};

} // namespace

class TestMessageBubble : public QObject
{
    Q_OBJECT
private:
    static ChatMessage agent(const QString& text)
    {
        return ChatMessage(text, false, BubbleType::agent, QStringLiteral("10:42"));
    }

private slots:
    void emptyReplyShowsNothing()
    {
        BubbleHost host;
        ChatMessage blank = agent(QStringLiteral(" \n"));
        MessageBubble* plain = host.add(fieldsFor(blank));
        blank.isStreaming = true;
        MessageBubble* streaming = host.add(fieldsFor(blank));
        ChatMessage verified = agent(QString());
        verified.kind = QStringLiteral("verified");
        verified.isStreaming = true;
        MessageBubble* checked = host.add(fieldsFor(verified));
        QVERIFY(host.show());
        QVERIFY(!plain->stack());
        QVERIFY(!streaming->stack());
        QCOMPARE(plain->height(), 0);
        // A verified reply keeps its bubble: a spinner while it streams with no run.
        QVERIFY(checked->bubble());
        QVERIFY(checked->spinner());
    }

    void imagesOnlyAndSpinners()
    {
        BubbleHost host;
        ChatMessage pictures = agent(QString());
        pictures.imageURLs << pngDataURL(Qt::darkCyan);
        MessageBubble* images = host.add(fieldsFor(pictures));
        ChatMessage pendingUser(QString(), true, BubbleType::user);
        pendingUser.isStreaming = true;
        MessageBubble* user = host.add(fieldsFor(pendingUser));
        MessageBubble::Fields running = fieldsFor(pendingUser);
        running.runIsActive = true;
        MessageBubble* active = host.add(running);
        QVERIFY(host.show());
        QVERIFY(!images->bubble());
        QVERIFY(images->imageRow());
        QVERIFY(images->actionRow());
        QVERIFY(user->spinner());
        QVERIFY(!active->spinner());
        QVERIFY(active->textView());
    }

    void streamingUpdateTouchesOnlyTheText()
    {
        MarkdownRenderCache cache;
        BubbleHost host;
        ChatMessage reply = agent(QStringLiteral("First"));
        reply.isStreaming = true;
        MessageBubble::Fields fields = fieldsFor(reply);
        fields.renderCache = &cache;
        fields.isLastAgentMessage = true;
        fields.memoryInfluenceCaption = QStringLiteral("Remembered your trip");
        MessageBubble* bubble = host.add(fields);
        QVERIFY(host.show());
        MarkdownMessageText* text = bubble->textView();
        QVERIFY(text);
        QVERIFY(bubble->captions().isEmpty());
        QCOMPARE(bubble->actionRow()->targetOpacity(), 0.0);
        for (int i = 0; i < 20; ++i) {
            reply.text += QStringLiteral(" more words, line %1\n").arg(i);
            bubble->setMessage(reply);
        }
        QCOMPARE(bubble->buildCount(), 1);
        QCOMPARE(bubble->textView(), text);
        QCOMPARE(cache.fullRenderCount(), 1);
        QVERIFY(text->host()->document()->toPlainText().contains(QStringLiteral("line 19")));
        // The end of streaming brings the captions and the row.
        reply.isStreaming = false;
        bubble->setMessage(reply);
        QCOMPARE(bubble->captions().size(), 1);
        QVERIFY(bubble->actionRow()->targetOpacity() > 0);
    }

    // A long reply that ends keeps the text view it streamed into, and looks exactly like a
    // bubble built for the finished reply.
    void finishedLongReplyKeepsItsTextView_data() { addAppearanceAndLayoutRows(); }
    void finishedLongReplyKeepsItsTextView()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        QString whole = QStringLiteral("# Findings\n\nA first paragraph with **bold**, `code` and [a link](https://example.com).\n\n");
        for (int i = 0; whole.size() < 34'000; ++i) {
            whole += i % 5 == 4 ? QStringLiteral("- item %1 with *emphasis*\n\n").arg(i)
                                : QStringLiteral("Paragraph %1 says something long enough to wrap across the bubble's "
                                                 "width more than once, with `inline code` too.\n\n")
                                      .arg(i);
        }
        whole += QStringLiteral("```\nlet x = 1;\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nThe end.\n");

        const auto makeFields = [](const ChatMessage& message, MarkdownRenderCache* cache) {
            MessageBubble::Fields fields = fieldsFor(message);
            fields.renderCache = cache;
            fields.isLastAgentMessage = true;
            fields.memoryInfluenceCaption = QStringLiteral("Remembered your trip");
            return fields;
        };
        const auto render = [](BubbleHost& host) {
            host.window.resize(1400, host.window.sizeHint().height());
            QTest::qWait(30);
            return host.window.grab().toImage();
        };

        MarkdownRenderCache cache;
        BubbleHost host(KavoLayout(layout), 1400);
        ChatMessage reply = agent(QString());
        reply.isStreaming = true;
        reply.text = whole.left(1000);
        MessageBubble* bubble = host.add(makeFields(reply, &cache));
        QVERIFY(host.show());
        for (qsizetype shown = 1000; shown < whole.size();) {
            shown = std::min(whole.size(), shown + 7000);
            reply.text = whole.left(shown);
            bubble->setMessage(reply);
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!cache.isCatchingUp(reply.id()), 20000);
        MarkdownMessageText* streamedText = bubble->textView();
        const std::shared_ptr<QTextDocument> streamedDocument = streamedText->host()->document();

        reply.isStreaming = false;
        bubble->setMessage(reply);
        QTRY_VERIFY_WITH_TIMEOUT(!cache.isCatchingUp(reply.id()), 20000);
        QCOMPARE(bubble->captions().size(), 1);
        QCOMPARE(bubble->buildCount(), 2);
        QCOMPARE(bubble->textView(), streamedText);
        QCOMPARE(streamedText->host()->document(), streamedDocument);
        const QImage finished = render(host);
        QVERIFY(finished.save(QStringLiteral("/tmp/bubble-long-finished-%1-%2.png")
                                  .arg(appearance.suffix(), layout == int(KavoLayout::Modern) ? QStringLiteral("modern")
                                                                                               : QStringLiteral("classic"))));

        // Built for the finished reply from scratch, in a transcript of its own.
        MarkdownRenderCache freshCache;
        BubbleHost fresh(KavoLayout(layout), 1400);
        fresh.add(makeFields(reply, &freshCache));
        QVERIFY(fresh.show());
        QTRY_VERIFY_WITH_TIMEOUT(!freshCache.isCatchingUp(reply.id()), 20000);
        QCOMPARE(render(fresh), finished);
    }

    void editReportsTheFullText()
    {
        BubbleHost host;
        QStringList edits;
        ChatMessage own(QStringLiteral("  fix *this*  "), true, BubbleType::user);
        MessageBubble::Fields fields = fieldsFor(own);
        fields.onEdit = [&edits](const QString& text) { edits << text; };
        MessageBubble* bubble = host.add(fields);
        MessageBubble* reply = host.add(fieldsFor(agent(QStringLiteral("Sure."))));
        QVERIFY(host.show());
        QVERIFY(bubble->textView()->onEditRequested);
        bubble->textView()->onEditRequested();
        QCOMPARE(edits, QStringList{QStringLiteral("  fix *this*  ")});
        QVERIFY(!reply->textView()->onEditRequested);
        QVERIFY(!bubble->actionRow());
    }

    void rowsFollowTheirConditions()
    {
        BubbleHost host;
        QStringList calls;
        ChatMessage brief = agent(kBubbleBrief);
        brief.kind = QStringLiteral("morning_brief");
        MessageBubble::Fields last = fieldsFor(brief);
        last.isLastAgentMessage = true;
        last.knowledgeInfluenceCaption = QStringLiteral("Drew on Travel Guides");
        last.onHandleBriefItem = [&calls](const QString& text) { calls << text; };
        last.onRegenerate = [&calls] { calls << QStringLiteral("regenerate"); };
        MessageBubble* newest = host.add(last);
        ChatMessage older = agent(QStringLiteral("Earlier reply"));
        older.kind = QStringLiteral(" Morning_Brief");
        MessageBubble::Fields olderFields = fieldsFor(older);
        olderFields.knowledgeInfluenceCaption = QStringLiteral("not shown");
        MessageBubble* earlier = host.add(olderFields);
        ChatMessage checked = agent(QStringLiteral("[Unverified] see https://youtu.be/abcdefghijk"));
        checked.kind = QStringLiteral("unverified");
        MessageBubble* unverified = host.add(fieldsFor(checked));
        QVERIFY(host.show());

        QVERIFY(newest->actionRow()->regenerateButton());
        QVERIFY(!earlier->actionRow()->regenerateButton());
        QVERIFY(earlier->actionRow()->branchButton());
        QVERIFY(!unverified->actionRow());
        QCOMPARE(newest->captions().size(), 1);
        QVERIFY(earlier->captions().isEmpty());
        QVERIFY(newest->handleSection());
        QVERIFY(newest->learnedSection());
        QVERIFY(!earlier->handleSection());
        QTest::mouseClick(newest->handleSection()->chips().at(0), Qt::LeftButton, {},
                          newest->handleSection()->chips().at(0)->rect().center());
        QTest::mouseClick(newest->actionRow()->regenerateButton(), Qt::LeftButton);
        QCOMPARE(calls, (QStringList{QStringLiteral("Reply to Ana: confirm Thursday"), QStringLiteral("regenerate")}));

        // The unverified badge in the secondary colour, the text without its marker, no chips.
        QVERIFY(unverified->badgeRow());
        QCOMPARE(unverified->contentLabel()->text(), QStringLiteral("Unverified"));
        QCOMPARE(unverified->textView()->content().markdown, QStringLiteral("see https://youtu.be/abcdefghijk"));
        QVERIFY(!unverified->videoChips());
    }

    void videoChipsAndLinkColours()
    {
        QString many;
        for (int i = 0; i < 10; ++i)
            many += QStringLiteral("https://vimeo.com/%1\n").arg(1000000 + i);
        BubbleHost classic;
        MessageBubble* reply = classic.add(fieldsFor(agent(many)));
        MessageBubble* own = classic.add(fieldsFor(ChatMessage(many, true, BubbleType::user)));
        QVERIFY(classic.show());
        QVERIFY(reply->videoChips());
        QCOMPARE(reply->videoChips()->links().size(), 8);
        QVERIFY(!own->videoChips());
        QCOMPARE(own->textView()->content().linkColor, userBubbleLinkColor());

        BubbleHost modern(KavoLayout::Modern);
        MessageBubble* modernOwn = modern.add(fieldsFor(ChatMessage(many, true, BubbleType::user)));
        QVERIFY(modern.show());
        QCOMPARE(modernOwn->textView()->content().linkColor, ToolViewStyle::colors().link);
    }

    // A pane builds its bubbles before it is placed in the window (the Results chat does so on
    // every visit): once shown there, they take the window's layout.
    void bubbleBuiltAwayFromTheWindowTakesItsLayoutWhenShown()
    {
        BubbleHost modern(KavoLayout::Modern);
        auto* pane = new QWidget;
        auto* rows = new QVBoxLayout(pane);
        auto* own = new MessageBubble(fieldsFor(ChatMessage(QStringLiteral("hello"), true, BubbleType::user)), pane);
        rows->addWidget(own);
        QCOMPARE(own->chrome().layout, KavoLayout::Classic);
        modern.column->addWidget(pane);
        QVERIFY(modern.show());
        QCOMPARE(own->chrome().layout, KavoLayout::Modern);
        QCOMPARE(own->chrome().bubbleFill(own->fields().message), withAlpha(ThemeLookup::currentTheme().accent.base, 0.12));
    }

    // While a long reply streams, an update does not scan or copy its whole text: the chips and
    // what a screen reader reads catch up when it ends and the bubble is built again, the chips once a
    // worker has read the text (those found before stay meanwhile).
    void longStreamingReplyDerivesChipsAtItsEnd()
    {
        ChatMessage reply = agent(QStringLiteral("see https://youtu.be/abcdefghijk "));
        reply.isStreaming = true;
        BubbleHost host;
        MessageBubble* bubble = host.add(fieldsFor(reply));
        QVERIFY(host.show());
        QVERIFY(bubble->videoChips());
        QCOMPARE(bubble->videoChips()->links().size(), 1);

        QString filler;
        while (filler.size() < 70'000)
            filler += QStringLiteral("more words ");
        reply.text += filler + QStringLiteral("then https://vimeo.com/1234567 ");
        bubble->setMessage(reply);
        QCOMPARE(bubble->textView()->content().markdown, reply.text.trimmed());
        QCOMPARE(bubble->videoChips()->links().size(), 1);
        QVERIFY(!bubble->bubble()->accessibleName().contains(QStringLiteral("vimeo")));

        reply.isStreaming = false;
        bubble->setMessage(reply);
        QVERIFY(bubble->videoChips());
        QTRY_COMPARE(bubble->videoChips()->links().size(), 2);
        QAccessibleTextInterface* read = QAccessible::queryAccessibleInterface(bubble->bubble())->textInterface();
        QVERIFY(read->text(0, read->characterCount()).endsWith(QStringLiteral("then https://vimeo.com/1234567")));
    }

    void knowledgeCitationChipsUnderReplies()
    {
        AppState state;
        std::optional<QVariantMap> opened;
        state.commands()->onOpenKnowledgeLibrary = [&opened](const std::optional<QVariantMap>& request) { opened = request; };
        const QString text = QStringLiteral("See [Research > paper.pdf] p. 12 and [Research > paper.pdf] p. 12 again, "
                                            "then [Notes > plan.md]. https://youtu.be/abcdefghijk");
        BubbleHost host;
        MessageBubble::Fields replyFields = fieldsFor(agent(text));
        linkToHub(replyFields, state);
        MessageBubble* reply = host.add(replyFields);
        MessageBubble::Fields ownFields = fieldsFor(ChatMessage(text, true, BubbleType::user));
        linkToHub(ownFields, state);
        MessageBubble* own = host.add(ownFields);
        MessageBubble* plain = host.add(fieldsFor(agent(QStringLiteral("No sources here."))));
        QVERIFY(host.show());

        // Repeats dropped, under the text and above the video chips; none for the user's own text.
        QVERIFY(reply->knowledgeChips());
        QCOMPARE(reply->knowledgeChips()->chips().size(), 2);
        QVERIFY(reply->videoChips());
        QVERIFY(reply->knowledgeChips()->geometry().bottom() <= reply->videoChips()->geometry().top());
        QVERIFY(!own->knowledgeChips());
        QVERIFY(!plain->knowledgeChips());

        KnowledgeCitationChip* chip = reply->knowledgeChips()->chips().first();
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        QVERIFY(opened);
        QCOMPARE(opened->value(QStringLiteral("slug")).toString(), QStringLiteral("research"));
        QCOMPARE(opened->value(QStringLiteral("source")).toString(), QStringLiteral("paper.pdf"));
        QCOMPARE(opened->value(QStringLiteral("page")).toInt(), 12);
    }

    void vaultCitationChipsOnceTheAnswerIsComplete()
    {
        AppState state;
        const QString text = QStringLiteral("<think>[[Roses]]</think>Compare [[tulips|the tulips]] with "
                                            "[[Lilac]] and [Research > paper.pdf] p. 2. [[TULIPS]]");
        ChatMessage streaming = agent(text);
        streaming.isStreaming = true;
        streaming.vaultInjectedNotes = {{"n-roses", "p1", "Roses"}, {"n-tulips", "", "Tulips"}};
        BubbleHost host;
        MessageBubble::Fields fields = fieldsFor(streaming);
        linkToHub(fields, state);
        MessageBubble* reply = host.add(fields);
        ChatMessage withoutNotes = agent(text);
        MessageBubble* plain = host.add(fieldsFor(withoutNotes));
        QVERIFY(host.show());
        QVERIFY(!reply->vaultChips());
        QVERIFY(!plain->vaultChips());

        ChatMessage finished = streaming;
        finished.isStreaming = false;
        reply->setMessage(finished);
        QTRY_VERIFY(reply->vaultChips() && reply->vaultChips()->isVisible());
        // Only the injected note the answer itself links; its thinking cites nothing.
        QCOMPARE(reply->vaultChips()->chips().size(), 1);
        QCOMPARE(reply->vaultChips()->chips().first()->citation().noteID, QStringLiteral("n-tulips"));
        QVERIFY(reply->knowledgeChips());
        QVERIFY(reply->knowledgeChips()->geometry().bottom() <= reply->vaultChips()->geometry().top());

        VaultCitationChip* chip = reply->vaultChips()->chips().first();
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        QVERIFY(state.vaultLibrarySearchPending());
        QCOMPARE(state.vaultLibrarySearchPending()->noteID, QStringLiteral("n-tulips"));
        QCOMPARE(state.vaultLibrarySearchPending()->projectID, QString());
    }

    void narrowBubbleKeepsWordsWhole_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        for (const auto& [layout, name] : {std::pair{KavoLayout::Classic, "classic"}, std::pair{KavoLayout::Modern, "modern"}}) {
            for (const int width : {280, 200, 140}) {
                const QByteArray row = QByteArray(name) + ' ' + QByteArray::number(width);
                QTest::newRow(row + " thinking") << int(layout) << width << int(BubbleType::thinking) << QStringLiteral("Thinking\u2026");
                QTest::newRow(row + " side question pending") << int(layout) << width << int(BubbleType::btwPending) << QString();
            }
        }
    }
    void narrowBubbleKeepsWordsWhole()
    {
        QFETCH(int, layout);
        QFETCH(int, width);
        QFETCH(int, type);
        QFETCH(QString, text);
        // So narrow that the bubble is squeezed to its minimum beside the free space it keeps.
        BubbleHost host(KavoLayout(layout), width);
        host.keepWidth();
        MessageBubble* bubble = host.add(fieldsFor(ChatMessage(text, false, BubbleType(type))));
        QVERIFY(host.show());
        QLabel* label = bubble->contentLabel();
        QVERIFY(label);
        QTRY_COMPARE(label->text(), QStringLiteral("Thinking\u2026"));
        // A word never breaks in its middle ("Think" / "ing…") while a line could hold it whole.
        QVERIFY2(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text()),
                 qPrintable(QString::number(label->contentsRect().width())));
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        QVERIFY(label->heightForWidth(label->width()) < 2 * label->fontMetrics().lineSpacing());
    }

    void timeShowsInTheUserFormat()
    {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const auto restore = qScopeGuard([&saved] { QLocale::setDefault(saved); });
        BubbleHost host;
        host.add(fieldsFor(ChatMessage(QStringLiteral("Done."), false, BubbleType::agent, QStringLiteral("2:24 PM"))));
        QVERIFY(host.show());
        QStringList times;
        for (QLabel* label : host.window.findChildren<QLabel*>()) {
            if (label->text().contains(QLatin1Char(':')))
                times << label->text();
        }
        QCOMPARE(times, QStringList{QStringLiteral("14:24")});
    }

    void narrowReplyKeepsRegenerateWhole_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("width");
        for (const auto& [layout, name] : {std::pair{KavoLayout::Classic, "classic"}, std::pair{KavoLayout::Modern, "modern"}}) {
            for (const int width : {400, 341, 300})
                QTest::newRow((QByteArray(name) + ' ' + QByteArray::number(width)).constData()) << int(layout) << width;
        }
    }
    void narrowReplyKeepsRegenerateWhole()
    {
        QFETCH(int, layout);
        QFETCH(int, width);
        BubbleHost host(KavoLayout(layout), width);
        host.keepWidth();
        // A reply long enough to fill every line the bubble is given.
        MessageBubble::Fields fields = fieldsFor(agent(QStringLiteral("Walk round the beds and note what grows where. ").repeated(8)));
        fields.isLastAgentMessage = true;
        MessageBubble* bubble = host.add(std::move(fields));
        QVERIFY(host.show());
        QTRY_VERIFY(bubble->actionRow() && bubble->actionRow()->regenerateButton());
        QToolButton* regenerate = bubble->actionRow()->regenerateButton();
        QTRY_VERIFY(regenerate->isVisible());
        // The short label keeps its whole width rather than showing as "Rege…rate".
        QVERIFY2(regenerate->width() >= regenerate->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 < %2").arg(regenerate->width()).arg(regenerate->sizeHint().width())));
        const QRect inWindow(regenerate->mapTo(&host.window, QPoint(0, 0)), regenerate->size());
        QVERIFY2(host.window.rect().contains(inWindow), qPrintable(QStringLiteral("%1 px at %2").arg(inWindow.width()).arg(inWindow.x())));
    }

    void finishedReplyKeepsItsWidthWhenALaterTurnComes_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("width");
        for (const auto& [layout, name] : {std::pair{KavoLayout::Classic, "classic"}, std::pair{KavoLayout::Modern, "modern"}}) {
            // Columns beside a side panel, where the reply is squeezed towards its rows' minimum, and a wide one.
            for (const int width : {300, 340, 380, 720})
                QTest::newRow((QByteArray(name) + ' ' + QByteArray::number(width)).constData()) << int(layout) << width;
        }
    }
    void finishedReplyKeepsItsWidthWhenALaterTurnComes()
    {
        QFETCH(int, layout);
        QFETCH(int, width);
        BubbleHost host(KavoLayout(layout), width);
        host.keepWidth();
        MessageBubble::Fields fields = fieldsFor(agent(QStringLiteral(
            "A long paragraph that keeps streaming so that one can watch the view scroll and follow the text.\n\n"
            "| Column one | Column two | Column three |\n|---|---|---|\n| alpha | beta | gamma |\n\n"
            "```\nfor i in range(3):\n    print(i)\n```\n")));
        fields.isLastAgentMessage = true;
        MessageBubble* bubble = host.add(std::move(fields));
        QVERIFY(host.show());
        QTRY_VERIFY(bubble->actionRow() && bubble->actionRow()->regenerateButton());
        QTRY_VERIFY(bubble->textView()->isVisible());
        const auto shownWidths = [bubble] { return std::pair{bubble->bubble()->width(), bubble->textView()->width()}; };
        const std::pair latest = shownWidths();
        QVERIFY(latest.second > 0);
        // The next turn's reply takes over the Regenerate button; the text stays wrapped as it was.
        MessageBubble::Fields earlier = bubble->fields();
        earlier.isLastAgentMessage = false;
        bubble->setFields(earlier);
        QTRY_VERIFY(bubble->textView() && bubble->textView()->isVisible() && bubble->actionRow());
        QVERIFY(!bubble->actionRow()->regenerateButton());
        QTRY_COMPARE(shownWidths(), latest);
        // Nor does it move when the reply becomes the latest again (the later turn was removed).
        MessageBubble::Fields again = bubble->fields();
        again.isLastAgentMessage = true;
        bubble->setFields(again);
        QTRY_VERIFY(bubble->actionRow() && bubble->actionRow()->regenerateButton());
        QTRY_COMPARE(shownWidths(), latest);
    }

    void geometry()
    {
        BubbleHost host(KavoLayout::Classic, 1000);
        ChatMessage tool(QString(1200, QLatin1Char('x')), false, BubbleType::tool);
        tool.toolName = QStringLiteral("read_file");
        tool.toolSuccess = true;
        MessageBubble* toolBubble = host.add(fieldsFor(tool));
        MessageBubble* user = host.add(fieldsFor(ChatMessage(QStringLiteral("Short question?"), true, BubbleType::user)));
        MessageBubble::Fields found = fieldsFor(agent(QStringLiteral("A long reply ").repeated(40)));
        found.isFindTarget = true;
        MessageBubble* target = host.add(found);
        QVERIFY(host.show());
        QVERIFY(toolBubble->bubble()->width() <= 560);
        QVERIFY(toolBubble->bubble()->width() > 300);
        // The user's bubble hugs the trailing edge with at least 200 free on the other side.
        const QRect userRect(user->bubble()->mapTo(&host.window, QPoint(0, 0)), user->bubble()->size());
        QCOMPARE(userRect.right(), host.window.width() - 12 - 1);
        QVERIFY(userRect.left() >= 12 + 200);
        const QRect replyRect(target->bubble()->mapTo(&host.window, QPoint(0, 0)), target->bubble()->size());
        QCOMPARE(replyRect.left(), 12);
        QVERIFY(replyRect.right() <= host.window.width() - 12 - 200);
        QCOMPARE(target->bubble()->accessibleName().left(6), QStringLiteral("Kavo: "));
        QCOMPARE(user->bubble()->accessibleDescription(), QStringLiteral("Your message"));
        // Assistive technology meets each bubble as one element with that label and hint.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(user->bubble());
        QVERIFY(element);
        QCOMPARE(element->childCount(), 0);
        QCOMPARE(element->text(QAccessible::Name), user->bubble()->accessibleName());
        QCOMPARE(element->text(QAccessible::Description), QStringLiteral("Your message"));
    }

    // A screen reader hears a bubble as one element named by its role and the opening of what it
    // shows, described by its hint, with all it shows as its text: never the Markdown's marks.
    void bubbleIsHeardAsTheTextItShows_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("wholeText");
        const int agentType = int(BubbleType::agent);
        QTest::newRow("bold, two sentences") << agentType << QString() << "**Bold** start. Then *more*."
                                             << "Kavo: Bold start." << "Assistant message" << "Bold start. Then more.";
        QTest::newRow("table first") << agentType << QString() << "| a | b |\n|---|---|\n| 1 | 2 |\n"
                                     << "Kavo: a, b" << "Assistant message" << "a\tb\n1\t2";
        QTest::newRow("table between lines")
            << agentType << QString()
            << "Here is the plan.\n\n| Step | What |\n|---|---|\n| Look | Walk round |\n| Change | Move it |\n\nDone."
            << "Kavo: Here is the plan." << "Assistant message"
            << "Here is the plan.\nStep\tWhat\nLook\tWalk round\nChange\tMove it\n\nDone.";
        QTest::newRow("code fence") << agentType << QString() << "```python\nprint(1)\n```\nDone."
                                    << "Kavo: print(1)" << "Assistant message" << "print(1)\nDone.";
        QTest::newRow("code of three lines") << agentType << QString() << "```python\nx = 1\ny = 2\nprint(x + y)\n```\n\nDone."
                                             << "Kavo: x = 1" << "Assistant message" << "x = 1\ny = 2\nprint(x + y)\nDone.";
        QTest::newRow("code after a line") << agentType << QString() << "Run:\n\n```sh\ncat log.txt\nwc -l log.txt\n```\n\nThen `ls` it."
                                           << "Kavo: Run:" << "Assistant message" << "Run:\ncat log.txt\nwc -l log.txt\nThen ls it.";
        QTest::newRow("heading and list") << agentType << QString() << "# Plan\n\n- [one](https://example.com)\n- two"
                                          << "Kavo: Plan" << "Assistant message" << "Plan\n•  one\n•  two";
        QTest::newRow("long first sentence")
            << agentType << QString() << QStringLiteral("word ").repeated(60) + QStringLiteral("end.")
            << QStringLiteral("Kavo: ") + QStringLiteral("word ").repeated(31).trimmed() + QStringLiteral("…")
            << "Assistant message" << QStringLiteral("word ").repeated(60) + QStringLiteral("end.");
        QTest::newRow("user's own") << int(BubbleType::user) << QString() << "Is `x` **set**?\nSecond line"
                                    << "You: Is x set?" << "Your message" << "Is x set? Second line";
        QTest::newRow("correction") << agentType << "correction" << "[Correction] It was **4**."
                                    << "Kavo, Correction: It was 4." << "Assistant message" << "It was 4.";
        QTest::newRow("error, as shown") << int(BubbleType::error) << QString() << "Failed: **x**"
                                         << "Error: Failed: **x**" << "Assistant message" << "Failed: **x**";
    }
    void bubbleIsHeardAsTheTextItShows()
    {
        QFETCH(int, type);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, hint);
        QFETCH(QString, wholeText);
        // As with a screen reader listening: Qt then makes elements while the bubble is built.
        AccessibilityEar ear;
        BubbleHost host;
        ChatMessage message(text, type == int(BubbleType::user), BubbleType(type), QStringLiteral("10:42"));
        if (!kind.isEmpty())
            message.kind = kind;
        MessageBubble* bubble = host.add(fieldsFor(message));
        QVERIFY(host.show());
        // The same message arriving in the shown transcript: first empty, then built again with its text.
        ChatMessage arriving = message;
        arriving.text.clear();
        arriving.isStreaming = true;
        MessageBubble* arrived = host.add(fieldsFor(arriving));
        QCoreApplication::processEvents();
        arrived->setMessage(message);
        for (MessageBubble* shown : {bubble, arrived}) {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(shown->bubble());
            QVERIFY(element);
            QCOMPARE(element->childCount(), 0);
            QCOMPARE(element->role(), QAccessible::Grouping);
            QCOMPARE(element->text(QAccessible::Name), name);
            QCOMPARE(element->text(QAccessible::Description), hint);
            QAccessibleTextInterface* read = element->textInterface();
            QVERIFY(read);
            QCOMPARE(read->text(0, read->characterCount()), wholeText);
        }
    }

    // The reply's text view, focused by a click, reads the text it shows: table rows on lines with
    // their cells apart by tabs, code lines on lines of their own, none of the document's marks;
    // one character for each of the document's, so caret, selection and places are those drawn.
    void replyTextIsReadAsItIsDrawn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("a table") << "Here is the plan.\n\n| Step | What |\n|---|---|\n| Look | Walk round |\n| Change | Move it |\n\nDone."
                                 << QStringList{"Here is the plan.", "Step\tWhat", "Look\tWalk round", "Change\tMove it", "Done."};
        QTest::newRow("code lines") << "Run:\n\n```python\nx = 1\ny = 2\nprint(x + y)\n```\n\nDone."
                                    << QStringList{"Run:", "x = 1", "y = 2", "print(x + y)", "Done."};
        QTest::newRow("plain lines") << "One line.\n\nAnother line." << QStringList{"One line.", "Another line."};
    }
    void replyTextIsReadAsItIsDrawn()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        AccessibilityEar ear;
        BubbleHost host;
        MessageBubble* bubble = host.add(fieldsFor(agent(text)));
        QVERIFY(host.show());
        auto* view = bubble->findChild<BubbleTextView*>();
        QVERIFY(view);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(view);
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::StaticText);
        QAccessibleTextInterface* read = element->textInterface();
        QVERIFY(read);
        const QString heard = read->text(0, read->characterCount());
        QCOMPARE(read->characterCount(), view->document()->characterCount() - 1);
        QCOMPARE(heard.size(), qsizetype(read->characterCount()));
        for (const QChar mark : {QChar(0xfdd0), QChar(0xfdd1), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator), QChar(QChar::ObjectReplacementCharacter)})
            QVERIFY2(!heard.contains(mark), qPrintable(QString::number(mark.unicode(), 16)));
        QStringList heardLines;
        for (const QString& line : heard.split(u'\n'))
            if (!line.trimmed().isEmpty())
                heardLines << line.trimmed();
        QCOMPARE(heardLines, lines);
        // Each character read is the one drawn at its place: its box leads back to it, and a
        // selection made through the reader is the view's own.
        const qsizetype last = heard.indexOf(lines.last());
        QVERIFY(last > 0);
        const QRect box = read->characterRect(int(last));
        QVERIFY(box.isValid());
        QCOMPARE(read->offsetAtPoint(box.center()), int(last));
        read->setSelection(0, int(last), int(last + lines.last().size()));
        QCOMPARE(view->textCursor().selectedText(), lines.last());
        QCOMPARE(read->cursorPosition(), int(last + lines.last().size()));
    }

    // Each message and the rows under it are one group, named by who wrote it and where it
    // stands: the focus moving from one reply's buttons to the next enters another named group,
    // and a reader entering a reply hears its opening once, from its bubble.
    void eachMessageIsAGroupNamedByItsWriterAndPlace_data()
    {
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QStringList>("openings");
        QTest::newRow("one reply") << QStringList{"Here is the plan."} << QStringList{"Kavo: Here is the plan."};
        QTest::newRow("two replies") << QStringList{"First answer.", "| a | b |\n|---|---|\n| 1 | 2 |"}
                                     << QStringList{"Kavo: First answer.", "Kavo: a, b"};
    }
    void eachMessageIsAGroupNamedByItsWriterAndPlace()
    {
        QFETCH(QStringList, replies);
        QFETCH(QStringList, openings);
        AccessibilityEar ear;
        BubbleHost host;
        MessageBubble* question = host.add(fieldsFor(ChatMessage(QStringLiteral("Plan it"), true, BubbleType::user)));
        QList<MessageBubble*> answers;
        for (const QString& reply : std::as_const(replies)) {
            MessageBubble::Fields fields = fieldsFor(agent(reply));
            fields.showsActionRow = true;
            fields.position = int(answers.size()) + 1;
            answers << host.add(fields);
        }
        QVERIFY(host.show());
        const auto groupOf = [](QWidget* widget) -> QAccessibleInterface* {
            for (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget); element;
                 element = element->parent()) {
                if (element->role() == QAccessible::Grouping && !element->text(QAccessible::Name).isEmpty())
                    return element;
            }
            return nullptr;
        };
        // What a reader says entering the group and walking its parts, each name once in order.
        const std::function<QStringList(QAccessibleInterface*)> namesIn = [&namesIn](QAccessibleInterface* element) {
            QStringList names{element->text(QAccessible::Name)};
            for (int i = 0; i < element->childCount(); ++i)
                if (QAccessibleInterface* part = element->child(i); part && !part->state().invisible)
                    names << namesIn(part);
            return names;
        };
        QAccessibleInterface* asked = groupOf(question->stack());
        QVERIFY(asked);
        QCOMPARE(asked->text(QAccessible::Name), QStringLiteral("You, message 1"));
        QCOMPARE(asked->text(QAccessible::Description), QString());
        for (qsizetype i = 0; i < answers.size(); ++i) {
            MessageActionRow* actions = answers.at(i)->actionRow();
            QVERIFY(actions);
            for (QWidget* button : {static_cast<QWidget*>(actions->thumbsUpButton()),
                                    static_cast<QWidget*>(actions->thumbsDownButton()),
                                    static_cast<QWidget*>(actions->branchButton())}) {
                QAccessibleInterface* group = groupOf(button->parentWidget());
                QVERIFY(group);
                QCOMPARE(group->object(), answers.at(i)->stack());
                QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Kavo, message %1").arg(i + 2));
            }
            const QStringList heard = namesIn(QAccessible::queryAccessibleInterface(answers.at(i)->stack()));
            QVERIFY2(heard.count(openings.at(i)) == 1, qPrintable(heard.join(QStringLiteral(" | "))));
            QCOMPARE(QAccessible::queryAccessibleInterface(answers.at(i)->bubble())->text(QAccessible::Name), openings.at(i));
        }
        // A message before it coming or going moves it: its group is named by its new place.
        MessageBubble* last = answers.last();
        MessageBubble::Fields moved = last->fields();
        moved.position += 1;
        last->setFields(moved);
        QCOMPARE(QAccessible::queryAccessibleInterface(last->stack())->text(QAccessible::Name),
                 QStringLiteral("Kavo, message %1").arg(answers.size() + 2));
    }

    // A turn elsewhere changes nothing a shown message shows but what it must: a run starting and
    // ending builds no message again, save one waiting with its spinner; the next reply's coming
    // takes only "Regenerate" from the latest one, and its row keeps its width. What is kept tells
    // a screen reader no name again; becoming the latest again builds the rows anew.
    void aTurnElsewhereRenamesNothingShown_data()
    {
        QTest::addColumn<bool>("isUser");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<bool>("latest");
        QTest::addColumn<bool>("laterReply"); // else a run starts and ends
        QTest::addColumn<bool>("kept");
        const QString plan = QStringLiteral("Here is the plan.");
        QTest::newRow("a run, a finished reply") << false << plan << false << true << false << true;
        QTest::newRow("a run, the user's own message") << true << QStringLiteral("Plan it") << false << false << false << true;
        QTest::newRow("a run, a reply streaming its text") << false << QStringLiteral("Here is") << true << true << false << true;
        QTest::newRow("a run, an empty message waiting with its spinner") << true << QString() << true << false << false << false;
        QTest::newRow("a later reply, the latest one") << false << plan << false << true << true << true;
        QTest::newRow("a later reply taken back, the latest again") << false << plan << false << false << true << false;
    }
    void aTurnElsewhereRenamesNothingShown()
    {
        QFETCH(bool, isUser);
        QFETCH(QString, text);
        QFETCH(bool, streaming);
        QFETCH(bool, latest);
        QFETCH(bool, laterReply);
        QFETCH(bool, kept);
        AccessibilityEar ear;
        BubbleHost host;
        MessageBubbleRowInputs inputs;
        inputs.message = ChatMessage(text, isUser, isUser ? BubbleType::user : BubbleType::agent, QStringLiteral("10:42"));
        inputs.message.isStreaming = streaming;
        inputs.isLastAgentMessage = latest;
        inputs.threadID = kBubbleThread;
        MessageBubble::Fields fields = fieldsFor(inputs.message);
        MessageBubble::applyInputs(fields, inputs);
        MessageBubble* bubble = host.add(fields);
        QVERIFY(host.show());
        QCoreApplication::processEvents();
        QWidget* stack = bubble->stack();
        QVERIFY(stack);
        const int rowWidth = bubble->actionRow() ? bubble->actionRow()->sizeHint().width() : 0;
        ear.clear();
        const auto update = [&] {
            bubble->setInputs(inputs);
            QCoreApplication::processEvents();
        };
        if (laterReply) {
            inputs.isLastAgentMessage = !latest;
            update();
        } else {
            for (bool active : {true, false}) {
                inputs.runIsActive = active;
                update();
            }
        }
        QCOMPARE(bubble->stack() == stack, kept);
        if (MessageActionRow* actions = bubble->actionRow())
            QCOMPARE(actions->regenerateButton() != nullptr, inputs.isLastAgentMessage);
        if (!kept)
            return;
        if (bubble->actionRow())
            QCOMPARE(bubble->actionRow()->sizeHint().width(), rowWidth);
        QStringList renamed;
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::NameChanged))
            renamed << heard.name;
        QCOMPARE(renamed, QStringList());
    }

    void aStreamingReplyIsRenamedOnlyWhileItsOpeningGrows()
    {
        BubbleHost host;
        ChatMessage message = agent(QStringLiteral("First sentence"));
        message.isStreaming = true;
        MessageBubble* bubble = host.add(fieldsFor(message));
        QVERIFY(host.show());
        message.text += QStringLiteral(". Then **more**");
        bubble->setMessage(message);
        QCOMPARE(bubble->bubble()->accessibleName(), QStringLiteral("Kavo: First sentence."));
        message.text += QStringLiteral(" and more.");
        bubble->setMessage(message);
        QCOMPARE(bubble->bubble()->accessibleName(), QStringLiteral("Kavo: First sentence."));
        QAccessibleTextInterface* read = QAccessible::queryAccessibleInterface(bubble->bubble())->textInterface();
        QCOMPARE(read->text(0, read->characterCount()), QStringLiteral("First sentence. Then more and more."));
    }

    void feedbackSurvivesRebuildsAndRowsAreReused()
    {
        BubbleHost host;
        int feedbacks = 0;
        MessageBubble::Fields fields = fieldsFor(agent(QStringLiteral("Answer")));
        fields.onFeedback = [&feedbacks](const QString&) { ++feedbacks; };
        MessageBubble* bubble = host.add(fields);
        QVERIFY(host.show());
        QTest::mouseClick(bubble->actionRow()->thumbsUpButton(), Qt::LeftButton);
        QCOMPARE(feedbacks, 1);
        MessageBubble::Fields again = bubble->fields();
        again.isLastAgentMessage = true;
        bubble->setFields(again);
        QCOMPARE(bubble->feedbackGiven(), std::optional<QString>(MessageActionRow::thumbsUp));
        QCOMPARE(bubble->actionRow()->feedbackLabel()->text(), QStringLiteral("Liked"));
        QCOMPARE(feedbacks, 1);

        // Row inputs of the same message only update its content; another message starts afresh.
        MessageBubbleRowInputs inputs;
        inputs.message = bubble->message();
        inputs.message.text += QStringLiteral(" and more");
        inputs.isLastAgentMessage = true;
        inputs.threadID = kBubbleThread;
        const int builds = bubble->buildCount();
        bubble->setInputs(inputs);
        QCOMPARE(bubble->buildCount(), builds);
        QCOMPARE(bubble->textView()->content().markdown, QStringLiteral("Answer and more"));
        inputs.message = agent(QStringLiteral("Someone else"));
        bubble->setInputs(inputs);
        QVERIFY(!bubble->feedbackGiven());
    }

    void arrivalPlaysOnceAndReports()
    {
        BubbleHost host;
        QList<QUuid> arrived;
        int fieldCalls = 0;
        ChatMessage own(QStringLiteral("Hello"), true, BubbleType::user);
        MessageBubble::Fields fields = fieldsFor(own);
        fields.animateArrival = true;
        fields.onArrivalComplete = [&fieldCalls] { ++fieldCalls; };
        MessageBubble* user = host.add(fields);
        user->onArrivalComplete = [&arrived](const QUuid& id) { arrived << id; };
        ChatMessage streaming = agent(QStringLiteral("Start"));
        streaming.isStreaming = true;
        MessageBubble::Fields replyFields = fieldsFor(streaming);
        replyFields.animateArrival = true;
        MessageBubble* reply = host.add(replyFields);
        MessageBubble* still = host.add(fieldsFor(agent(QStringLiteral("Old"))));
        QVERIFY(user->arrival());
        QCOMPARE(user->arrival()->role(), DisplayLinkedArrivalRole::user);
        QVERIFY(!user->arrival()->isOpacityOnly());
        // A streaming reply only fades in.
        QCOMPARE(reply->arrival()->role(), DisplayLinkedArrivalRole::agent);
        QVERIFY(reply->arrival()->isOpacityOnly());
        QVERIFY(!still->arrival());
        QVERIFY(host.show());
        QTRY_COMPARE(arrived, QList<QUuid>{own.id()});
        QCOMPARE(fieldCalls, 1);
        QVERIFY(!user->graphicsEffect());
        QCOMPARE(user->arrival()->contentOffset(), 0.0);
        // Later updates of the same message do not play it again.
        own.text += QStringLiteral(" again");
        user->setMessage(own);
        QTest::qWait(300);
        QCOMPARE(arrived.size(), 1);
    }

    void arrivalMotionFollowsTheContext()
    {
        MotionContext standard;
        MotionContext calm;
        calm.preference = MotionPreference::Calm;
        MotionContext reduced;
        reduced.reduceMotion = true;
        QVERIFY(DisplayLinkedArrivalModifier::rises(false, standard));
        QVERIFY(!DisplayLinkedArrivalModifier::rises(true, standard));
        QVERIFY(!DisplayLinkedArrivalModifier::rises(false, calm));
        QVERIFY(!DisplayLinkedArrivalModifier::rises(false, reduced));
        QCOMPARE(DisplayLinkedArrivalModifier::duration(standard), 0.22);
        QCOMPARE(DisplayLinkedArrivalModifier::duration(reduced), 0.08);
    }

    void spinnerTurnsOnTheSharedClock()
    {
        BubbleHost host;
        ChatMessage pending(QString(), true, BubbleType::user);
        pending.isStreaming = true;
        MessageBubble* bubble = host.add(fieldsFor(pending));
        QVERIFY(host.show());
        QWidget* spinner = bubble->spinner();
        QVERIFY(spinner);
        QVERIFY(WorkingEffectTicker::shared().isSubscribed(spinner));
        pending.isStreaming = false;
        pending.text = QStringLiteral("Sent");
        bubble->setMessage(pending);
        QVERIFY(!bubble->spinner());
        QTRY_VERIFY(!WorkingEffectTicker::shared().isSubscribed(spinner));
    }

    void renders_data() { addAppearanceAndLayoutRows(); }
    void renders()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        const KavoTheme theme = ThemeLookup::currentTheme();
        AppState state;

        BubbleHost host(KavoLayout(layout), 760);
        QPalette palette = host.window.palette();
        palette.setColor(QPalette::Window, theme.surface.canvas);
        host.window.setPalette(palette);
        host.window.setAutoFillBackground(true);

        auto add = [&](const ChatMessage& message, auto&& tweak) {
            MessageBubble::Fields fields = fieldsFor(message);
            linkToHub(fields, state);
            tweak(fields);
            return host.add(fields);
        };
        auto none = [](MessageBubble::Fields&) {};
        ChatMessage user(QStringLiteral("Can you summarise the **quarterly report** and check [the draft](https://example.com)?"),
                         true, BubbleType::user, QStringLiteral("10:41"));
        user.fileAttachments << ChatFileAttachment{QStringLiteral("report.pdf"),
                                                   QUrl(QStringLiteral("http://127.0.0.1:1/attachment/id/att_1"))};
        MessageBubble* userBubble = add(user, none);
        ChatMessage reply = agent(QStringLiteral("<think>hidden plan</think>Here is the summary:\n\n- Revenue **up 12%**\n"
                                                 "- Costs flat\n\nWatch the talk: https://youtu.be/abcdefghijk\n\nFrom [Research > report.pdf] p. 4"));
        MessageBubble* replyBubble = add(reply, [](MessageBubble::Fields& f) {
            f.isLastAgentMessage = true;
            f.memoryInfluenceCaption = QStringLiteral("Remembered: you prefer short summaries");
        });
        ChatMessage streaming = agent(QStringLiteral("Working on the next part"));
        streaming.isStreaming = true;
        add(streaming, none);
        ChatMessage tool(QStringLiteral("{\"rows\": 3}"), false, BubbleType::tool);
        tool.toolName = QStringLiteral("read_file");
        tool.toolSuccess = true;
        add(tool, none);
        add(ChatMessage(QStringLiteral("Weighing the two options"), false, BubbleType::thinking), none);
        add(ChatMessage(QStringLiteral("Backend unavailable."), false, BubbleType::error), none);
        add(ChatMessage(QStringLiteral("Reminder set for 9:00"), false, BubbleType::system), none);
        add(ChatMessage(QStringLiteral("what is a monad?"), true, BubbleType::btwEcho), none);
        add(ChatMessage(QString(), false, BubbleType::btwPending), none);
        add(ChatMessage(QStringLiteral("A way to chain computations."), false, BubbleType::btwResult), none);
        ChatMessage verified = agent(QStringLiteral("[Verified] The figures match the filing."));
        verified.kind = QStringLiteral("verified");
        add(verified, none);
        ChatMessage brief = agent(kBubbleBrief);
        brief.kind = QStringLiteral("morning_brief");
        brief.imageURLs << pngDataURL(QColor(90, 140, 200));
        MessageBubble* briefBubble = add(brief, [](MessageBubble::Fields& f) { f.isFindTarget = true; });

        host.window.resize(760, 2000);
        QVERIFY(host.show());
        QTest::qWait(50);
        host.window.resize(760, host.window.sizeHint().height());
        QTest::qWait(20);
        const QString name = QStringLiteral("/tmp/bubble-%1-%2.png")
                                 .arg(appearance.suffix(),
                                      layout == int(KavoLayout::Modern) ? QStringLiteral("modern") : QStringLiteral("classic"));
        QVERIFY(host.window.grab().save(name));

        const bool modern = layout == int(KavoLayout::Modern);
        QCOMPARE(replyBubble->textView()->content().markdown.left(12), QStringLiteral("Here is the "));
        QVERIFY(replyBubble->videoChips());
        QVERIFY(replyBubble->knowledgeChips());
        QCOMPARE(replyBubble->captions().size(), 1);
        QVERIFY(briefBubble->handleSection());
        QVERIFY(briefBubble->imageRow());
        QVERIFY(userBubble->fileChipsRow());
        QCOMPARE(userBubble->textView()->content().textColor,
                 modern ? theme.ink.primary : QColor(Qt::white));
        // Bare replies in the modern layout have no padding: the text starts at the bubble's edge.
        QCOMPARE(replyBubble->textView()->parentWidget()->mapTo(replyBubble->bubble(), QPoint(0, 0)),
                 modern ? QPoint(0, 0) : QPoint(12, 8));
    }
};

KAVO_TEST(TestMessageBubble)
#include "TestMessageBubble.moc"
