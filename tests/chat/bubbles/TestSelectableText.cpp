#include "chat/composer/DropTextView.h"
#include "chat/bubbles/MarkdownMessageText.h"
#include "design/EffectiveAppearance.h"
#include "design/KavoTheme.h"
#include "support/TestRegistry.h"
#include "text/BubbleTextView.h"
#include "text/MarkdownRenderCache.h"
#include "text/MarkdownRenderer.h"
#include "text/MarkdownTableFit.h"
#include "text/SelectableMarkdownText.h"
#include "text/SelectableNSTextView.h"
#include "text/SelectableTextHost.h"
#include "text/TextDocumentMirror.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTextFrame>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

std::shared_ptr<QTextDocument> documentFor(const QString& markdown)
{
    return renderMarkdown(markdown, {Qt::black, Qt::blue, QColor(0, 0, 0, 26)}).toDocument();
}

QString sampleMessage()
{
    return QStringLiteral(
        "## Build finished\n\nThe **release build** passed. Run `make install` next, then open ~/Projects/kavo/README.md.\n\n"
        "- [x] compile\n- [ ] sign the package\n1. first\n2. second\n\n> Remember to keep the *changelog* current.\n\n"
        "| Target | Time | Result |\n|---|---:|---|\n| core | 41 s | ok |\n| tests | 2 min | **3 failed** |\n\n"
        "```sh\nninja -C build\nctest --output-on-failure\n```\n\n---\nSee [the guide](https://example.com/guide) for more.");
}

} // namespace

class TestSelectableText : public QObject
{
    Q_OBJECT
private slots:
    void measuresAtTheGivenWidth()
    {
        SelectableTextHost host;
        host.setDocument(documentFor(QString(200, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word "))));
        const QSize atZero = host.sizeThatFits(0.0);
        QVERIFY(atZero.width() <= 360 && atZero.width() > 300);
        host.measurementWidth = 0.0;
        QCOMPARE(host.sizeThatFits(500.0), atZero);
        host.measurementWidth.reset();
        const QSize unlimited = host.sizeThatFits(std::nullopt);
        QVERIFY(unlimited.width() > 1000);
        QCOMPARE(host.sizeThatFits(qInf()), unlimited);
        QVERIFY(host.heightForWidth(200) > atZero.height());
    }

    // A streaming reply grows at its end, cut anywhere: inside a table, a code fence, a word.
    void growingReplyIsMeasuredLikeAFreshCopy()
    {
        QString reply;
        for (int i = 0; i < 6; ++i)
            reply += sampleMessage() + QStringLiteral("\n\nAnd a paragraph %1 that is long enough to wrap at the measured width.\n\n").arg(i);
        MarkdownRenderer renderer({Qt::black, Qt::blue, QColor(0, 0, 0, 26)});
        renderer.update(reply.left(300));
        SelectableTextHost host;
        host.setDocument(renderer.sharedDocument());
        TextDocumentMirror mirror(renderer.document(), 333);
        // A copy laid out at a width has its tables fitted to that width, as every shown text has.
        const auto freshSize = [&](qreal width) {
            std::unique_ptr<QTextDocument> copy(renderer.document()->clone());
            MarkdownTableFit::fit(*copy, width);
            copy->setTextWidth(width);
            return QSize(int(std::ceil(std::min(copy->idealWidth(), width < 0 ? copy->idealWidth() : width) - 1e-9)),
                         int(std::ceil(copy->size().height() - 1e-9)));
        };
        const auto freshHtml = [&] {
            std::unique_ptr<QTextDocument> copy(renderer.document()->clone());
            MarkdownTableFit::fit(*copy, 333);
            return copy->toHtml();
        };
        for (qsizetype length = 300; length < reply.size(); length += 97) {
            renderer.update(reply.left(length));
            QCOMPARE(mirror.document()->toHtml(), freshHtml());
            QCOMPARE(host.sizeThatFits(std::nullopt), freshSize(-1));
            QCOMPARE(host.heightForWidth(333), freshSize(333).height());
            // Wider than its longest line: as high as the unlimited layout, as a fresh copy is.
            const int wide = freshSize(-1).width() + 7;
            QCOMPARE(host.heightForWidth(wide), freshSize(wide).height());
            QCOMPARE(host.sizeThatFits(qreal(wide)), freshSize(wide));
        }
        // Only the first copy was whole; every later one copied a tail (a change inside the
        // first block would copy all again).
        QCOMPARE(mirror.fullCopyCount(), 1);
        // A change near the start is copied from there.
        renderer.update(QStringLiteral("Replaced. ") + reply);
        QCOMPARE(mirror.document()->toHtml(), freshHtml());
    }

    // A paragraph longer than a block holds is shown as several blocks; a copy gives it back as
    // one line, and a copy of text with real paragraph breaks keeps them.
    void copyJoinsACutParagraph()
    {
        QString paragraph;
        for (int i = 0; paragraph.size() < 10000; ++i)
            paragraph += QStringLiteral("word%1 ").arg(i);
        paragraph = paragraph.trimmed();
        MarkdownRenderer renderer({Qt::black, Qt::blue, QColor(0, 0, 0, 26)});
        renderer.update(paragraph + QStringLiteral("\n\nSecond paragraph."));
        QVERIFY(renderer.document()->blockCount() >= 4);
        SelectableTextHost host;
        host.setDocument(renderer.sharedDocument());
        host.textView()->selectAll();
        host.textView()->copy();
        QCOMPARE(QGuiApplication::clipboard()->text().trimmed(), paragraph + QStringLiteral("\nSecond paragraph."));
        QTextCursor tail(renderer.document());
        tail.setPosition(renderer.document()->lastBlock().position());
        tail.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        host.textView()->setTextCursor(tail);
        host.textView()->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Second paragraph."));
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasHtml());
    }

    // A long table comes in row groups; copied whole it reads as one table, every cell once.
    void copyGivesAWholeLongTable()
    {
        QString table = QStringLiteral("| Name | Size |\n|---|---|\n");
        QString expected = QStringLiteral("Name\nSize\n");
        for (int i = 0; i < 130; ++i) {
            table += QStringLiteral("| r%1 | %1 |\n").arg(i);
            expected += QStringLiteral("r%1\n%1\n").arg(i);
        }
        MarkdownRenderer renderer({Qt::black, Qt::blue, QColor(0, 0, 0, 26)});
        renderer.update(table + QStringLiteral("\nAfter."));
        QVERIFY(renderer.document()->rootFrame()->childFrames().size() > 2);
        SelectableTextHost host;
        host.setDocument(renderer.sharedDocument());
        host.textView()->selectAll();
        host.textView()->copy();
        QCOMPARE(QGuiApplication::clipboard()->text().trimmed(), expected + QStringLiteral("\nAfter."));
    }

    // A long table streamed in slices: a copy of all of it, or of a selection from inside one row
    // group to inside a later one (which takes those groups whole, as for any two tables), reads
    // as one table, every row once and in order.
    void copyAcrossStreamedRowGroups_data()
    {
        QTest::addColumn<int>("firstGroup");
        QTest::addColumn<int>("lastGroup");
        QTest::newRow("all") << -1 << -1;
        QTest::newRow("first group to the third") << 0 << 2;
        QTest::newRow("second group to the fourth") << 1 << 3;
    }

    void copyAcrossStreamedRowGroups()
    {
        QFETCH(int, firstGroup);
        QFETCH(int, lastGroup);
        constexpr int kRows = 400;
        QString table = QStringLiteral("| Name | Size |\n|---|---|\n");
        QStringList rows{QStringLiteral("Name\nSize\n")};
        for (int i = 0; i < kRows; ++i) {
            table += QStringLiteral("| r%1 | %1 |\n").arg(i);
            rows += QStringLiteral("r%1\n%1\n").arg(i);
        }
        MarkdownRenderer renderer({Qt::black, Qt::blue, QColor(0, 0, 0, 26)});
        const QString reply = table + QStringLiteral("\nAfter.");
        renderer.document()->setTextWidth(560);
        for (qsizetype received = 0; received < reply.size();) {
            received = std::min(reply.size(), received + 1500);
            renderer.update(reply.left(received), MarkdownRenderCache::kRenderBudget);
            renderer.document()->documentLayout()->documentSize();
        }
        while (renderer.pendingLength() > 0)
            renderer.update(reply, MarkdownRenderCache::kRenderBudget);
        // As the render cache does once the reply has ended.
        while (renderer.hasFoldedRows())
            renderer.unfoldRows(MarkdownRenderCache::kUnfoldedGroups);
        QList<QTextTable*> groups;
        for (QTextFrame* frame : renderer.document()->rootFrame()->childFrames()) {
            if (auto* group = qobject_cast<QTextTable*>(frame))
                groups.append(group);
        }
        QVERIFY(groups.size() > 4);
        int shownRows = 0;
        for (QTextTable* group : std::as_const(groups))
            shownRows += group->rows();
        QCOMPARE(shownRows, kRows + 1);

        SelectableTextHost host;
        host.setDocument(renderer.sharedDocument());
        QString expected;
        if (firstGroup < 0) {
            host.textView()->selectAll();
            expected = rows.join(QString()) + QStringLiteral("\nAfter.");
        } else {
            QTextCursor selection(renderer.document());
            selection.setPosition(groups[firstGroup]->cellAt(2, 1).firstPosition());
            selection.setPosition(groups[lastGroup]->cellAt(3, 0).lastPosition(), QTextCursor::KeepAnchor);
            host.textView()->setTextCursor(selection);
            int first = 0;
            for (int g = 0; g < firstGroup; ++g)
                first += groups[g]->rows();
            int count = 0;
            for (int g = firstGroup; g <= lastGroup; ++g)
                count += groups[g]->rows();
            expected = rows.mid(first, count).join(QString());
        }
        host.textView()->copy();
        QCOMPARE(QGuiApplication::clipboard()->text().trimmed(), expected.trimmed());
    }

    // A text that wraps at a wider width than its host hugs shows the same pixels as one laid out
    // at the host's width, and its host may widen without wrapping it again; text that would
    // look otherwise (a table, right-to-left text) wraps at the host's width.
    void wrapsAtItsWrapWidthWhileTheHostHugs_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<bool>("wrapsWide");
        const QString words = QStringLiteral("Some **bold** words, `code` and a [link](https://example.com) ").repeated(12);
        QTest::newRow("paragraphs") << words + QStringLiteral("\n\n- an item\n\n> a quote\n\n---\n\n```\ncode\n```") << true;
        QTest::newRow("short") << QStringLiteral("Hi there") << true;
        QTest::newRow("table") << words + QStringLiteral("\n\n| a | b |\n|---|---|\n| 1 | 2 |") << false;
        QTest::newRow("right to left") << QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd ").repeated(30) << false;
    }

    void wrapsAtItsWrapWidthWhileTheHostHugs()
    {
        QFETCH(QString, markdown);
        QFETCH(bool, wrapsWide);
        constexpr int kWrapWidth = 420;
        const auto shot = [&markdown](std::optional<int> wrapWidth) {
            auto host = std::make_unique<SelectableTextHost>();
            host->setDocument(documentFor(markdown));
            host->setWrapWidth(wrapWidth);
            const QSize size = host->sizeThatFits(qreal(kWrapWidth));
            host->resize(size);
            host->show();
            return std::make_pair(std::move(host), size);
        };
        const auto [hugging, size] = shot(kWrapWidth);
        const auto [plain, plainSize] = shot(std::nullopt);
        QCOMPARE(size, plainSize);
        QVERIFY(size.width() <= kWrapWidth);
        QCOMPARE(hugging->document()->textWidth(), wrapsWide ? qreal(kWrapWidth) : qreal(size.width()));
        QCOMPARE(hugging->heightForWidth(kWrapWidth), plain->heightForWidth(kWrapWidth));
        QCOMPARE(hugging->grab().toImage(), plain->grab().toImage());
        if (!wrapsWide)
            return;
        // Wider, short of the wrap width: nothing is laid out again.
        QSignalSpy layouts(hugging->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged);
        hugging->resize(size.width() + 1, size.height());
        QCOMPARE(hugging->document()->textWidth(), qreal(kWrapWidth));
        QCOMPARE(layouts.count(), 0);
    }

    // Shown at the widest it is ever given, a text that wraps there gives that width for its
    // unlimited size (no layout gives it more); one that wraps nowhere gives its own.
    void unlimitedSizeAtTheWidestWidth_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("long paragraph") << QStringLiteral("many words in a row ").repeated(80) << true;
        QTest::newRow("short lines") << QStringLiteral("a short line\n\n```\ncode\nmore code\n```\n\n- item") << false;
    }

    void unlimitedSizeAtTheWidestWidth()
    {
        QFETCH(QString, markdown);
        QFETCH(bool, wraps);
        constexpr int kWidest = 380;
        SelectableTextHost host;
        host.setDocument(documentFor(markdown));
        const QSize unlimited = host.sizeThatFits(std::nullopt);
        host.setWidestWidth(kWidest);
        host.resize(std::min(unlimited.width(), kWidest), 100);
        host.show();
        QCOMPARE(host.document()->textWidth(), qreal(std::min(unlimited.width(), kWidest)));
        const QSize answered = host.sizeThatFits(std::nullopt);
        if (wraps) {
            QVERIFY(unlimited.width() > kWidest);
            QCOMPARE(answered, QSize(kWidest, host.heightForWidth(kWidest)));
        } else {
            QCOMPARE(answered, unlimited);
        }
        // A change that makes it wrap nowhere any more is seen.
        if (wraps) {
            QTextCursor all(host.document().get());
            all.select(QTextCursor::Document);
            all.insertText(QStringLiteral("short"));
            QVERIFY(host.sizeThatFits(std::nullopt).width() < 100);
        }
    }

    void oneLineIsOneLineHigh()
    {
        SelectableTextHost host;
        host.setDocument(documentFor(QStringLiteral("short")));
        const QSize size = host.sizeThatFits(400.0);
        QVERIFY2(size.width() < 60 && size.height() >= 14 && size.height() < 40, qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    }

    void selectableMarkdownTextRendersAtItsWidth()
    {
        SelectableMarkdownText text;
        text.setColors(Qt::black, Qt::blue, QColor(0, 0, 0, 26));
        text.setMarkdown(QStringLiteral("# Title\n\n") + QStringLiteral("many words ").repeated(60));
        text.setMaxWidth(300);
        QCOMPARE(text.host()->document()->toPlainText().left(6), QStringLiteral("Title\n"));
        const QSize size = text.host()->sizeHint();
        QVERIFY(size.width() <= 300 && size.width() > 250);
        QVERIFY(size.height() > 100);
        // The same text and colours keep the shown document.
        const auto shown = text.host()->document();
        text.setMarkdown(text.markdown());
        text.setColors(Qt::black, Qt::blue, QColor(0, 0, 0, 26));
        QCOMPARE(text.host()->document(), shown);
    }

    void equalDocumentKeepsTheSelection()
    {
        const auto document = documentFor(QStringLiteral("select some of this text"));
        SelectableNSTextView description;
        description.attributedString = document;
        description.linkColor = Qt::blue;
        std::unique_ptr<SelectableTextHost> host(description.create());
        QTextCursor cursor = host->textView()->textCursor();
        cursor.setPosition(7);
        cursor.setPosition(11, QTextCursor::KeepAnchor);
        host->textView()->setTextCursor(cursor);
        description.apply(*host);
        QCOMPARE(host->textView()->textCursor().selectedText(), QStringLiteral("some"));
        description.attributedString = documentFor(QStringLiteral("other"));
        description.apply(*host);
        QVERIFY(!host->textView()->textCursor().hasSelection());
    }

    void editItemOnceAfterTheStandardItems()
    {
        const auto document = documentFor(QStringLiteral("text"));
        BubbleTextView view;
        view.setDocument(document.get());
        std::unique_ptr<QMenu> plain(view.menuForEvent(QPoint(1, 1)));
        QVERIFY(plain);
        for (QAction* action : plain->actions())
            QVERIFY(action->data().toString() != QLatin1String("kavo_edit_bubble"));
        int edits = 0;
        view.onEditRequested = [&edits] { ++edits; };
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<QMenu> menu(view.menuForEvent(QPoint(1, 1)));
            const QList<QAction*> actions = menu->actions();
            QCOMPARE(std::count_if(actions.begin(), actions.end(), [](QAction* a) { return a->text() == QLatin1String("Edit"); }), 1);
            QCOMPARE(actions.last()->text(), QStringLiteral("Edit"));
            QCOMPARE(actions.last()->data().toString(), QStringLiteral("kavo_edit_bubble"));
            QVERIFY(actions.at(actions.size() - 2)->isSeparator());
            QVERIFY(actions.size() > 2);
            actions.last()->trigger();
        }
        QCOMPARE(edits, 2);
        view.onEditRequested = nullptr;
    }

    void composerKeepsFocusUnlessClicked()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* host = new SelectableTextHost(&window);
        host->setDocument(documentFor(QStringLiteral("a message text long enough to click into")));
        auto* composer = new DropTextView(&window);
        layout->addWidget(host);
        layout->addWidget(composer);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        composer->setFocus();
        QTRY_VERIFY(composer->hasFocus());
        // Programmatic focus and tabbing stay out of the message text.
        host->textView()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(composer->hasFocus());
        QVERIFY(host->textView()->focusPolicy() == Qt::ClickFocus);
        // A click goes in.
        QTest::mouseClick(host->textView()->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
        QTRY_VERIFY(host->textView()->hasFocus());
    }

    void hoverReportsEnterAndLeave()
    {
        SelectableTextHost host;
        QList<bool> reports;
        host.onHoverChange = [&reports](bool inside) { reports.append(inside); };
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&host, &enter);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&host, &leave);
        QCOMPARE(reports, (QList<bool>{true, false}));
    }

    void rendersLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void rendersLightAndDark()
    {
        QFETCH(bool, dark);
        const KavoAppearance appearance = dark ? KavoAppearance::Dark : KavoAppearance::Light;
        const KavoTheme& theme = KavoTheme::standard(appearance);
        EffectiveAppearance::shared().setForcedAppearance(appearance);
        QWidget card;
        QPalette palette = card.palette();
        palette.setColor(QPalette::Window, theme.surface.raised);
        card.setPalette(palette);
        card.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&card);
        layout->setContentsMargins(16, 16, 16, 16);
        auto* text = new MarkdownMessageText(&card);
        MarkdownMessageText::Content content;
        content.markdown = sampleMessage();
        content.textColor = theme.ink.primary;
        content.linkColor = theme.accent.base;
        content.maxWidth = 520;
        text->setContent(content);
        layout->addWidget(text);
        card.resize(552, 600);
        card.resize(552, layout->heightForWidth(552) > 0 ? layout->heightForWidth(552) : 600);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const QImage image = card.grab().toImage();
        const QString path = QStringLiteral("/tmp/markdown-%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QVERIFY(image.save(path));

        // Everything is shown: the host is as tall as its text and the text is all there.
        SelectableTextHost* host = text->host();
        const QSize needed = host->sizeThatFits(host->width());
        QVERIFY2(host->height() >= needed.height(), qPrintable(QStringLiteral("%1 < %2").arg(host->height()).arg(needed.height())));
        QVERIFY(host->document()->toPlainText().contains(QStringLiteral("Build finished")));
        QVERIFY(host->document()->toPlainText().contains(QStringLiteral("3 failed")));
        // Ink on the card: some pixels differ clearly from the background.
        int inked = 0;
        const QColor background = theme.surface.raised;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QColor pixel = image.pixelColor(x, y);
                if (qAbs(pixel.lightness() - background.lightness()) > 80)
                    ++inked;
            }
        }
        QVERIFY2(inked > 500, qPrintable(QString::number(inked)));
    }
};

KAVO_TEST(TestSelectableText)
#include "TestSelectableText.moc"
