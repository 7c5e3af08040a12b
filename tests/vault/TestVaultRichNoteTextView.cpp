#include "app/BackendTestHttp.h"
#include "vault/VaultRichNoteTextView.h"

#include "app/StaticBackendEndpoint.h"
#include "design/KavoTheme.h"
#include "support/StandinBackend.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"
#include "text/MarkdownTable.h"
#include "text/MessageLinkOpener.h"
#include "vault/MarkdownFormatCommand.h"
#include "vault/VaultAttachmentUpload.h"
#include "vault/VaultEditorFindModel.h"
#include "vault/VaultInlineImageLoader.h"
#include "vault/VaultNoteDetailRecords.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

MarkdownRestyler::Configuration richNoteConfiguration(KavoAppearance look = KavoAppearance::Light)
{
    MarkdownRestyler::Configuration c;
    c.baseDynamicSize = 14;
    c.textColor = KavoSystemColors::primaryLabel(look);
    c.secondaryColor = KavoSystemColors::secondaryLabel(look);
    c.linkColor = KavoSystemColors::blue(look);
    c.codeBackground = look == KavoAppearance::Dark ? QColor(255, 255, 255, 25) : QColor(0, 0, 0, 18);
    c.wikilinkURL = [](const QString& target) {
        QUrl url(QStringLiteral("kavo-wikilink://open"));
        url.setQuery(QStringLiteral("title=") + QString::fromUtf8(QUrl::toPercentEncoding(target.trimmed())));
        return url;
    };
    return c;
}

QTextCharFormat richNoteFormatAt(const QTextBlock& block, int position)
{
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (position >= range.start && position < range.start + range.length)
            return range.format;
    }
    return {};
}

// The stand-in with one note, and a view that records what it reports.
struct RichNoteStandin
{
    StandinBackend backend;
    StaticBackendEndpoint endpoint;
    QString noteID;
    QStringList statuses;
    QStringList uploaded;
    QStringList otherNoteUploads;

    bool start()
    {
        if (!backend.start())
            return false;
        endpoint.setReady(backend.baseUrl(), backend.token());
        QUrl url = backend.baseUrl();
        url.setPath(QStringLiteral("/captures"));
        const QJsonObject metadata{{QStringLiteral("triage_state"), QStringLiteral("filed")},
                                   {QStringLiteral("allow_duplicate"), true}};
        const QJsonObject body{{QStringLiteral("text"), QStringLiteral("Intro")},
                               {QStringLiteral("title"), QStringLiteral("Garden")},
                               {QStringLiteral("source"), QStringLiteral("vault")},
                               {QStringLiteral("metadata"), metadata}};
        const BackendTestSupport::HttpResult created = BackendTestSupport::request(
            "POST", url, backend.token(), QJsonDocument(body).toJson(QJsonDocument::Compact));
        noteID = created.body.value(QStringLiteral("capture")).toObject().value(QStringLiteral("id")).toString();
        return !noteID.isEmpty();
    }

    QList<VaultNoteAttachmentInfo> attachments() const
    {
        QUrl url = backend.baseUrl();
        url.setPath(QStringLiteral("/captures/") + noteID);
        const BackendTestSupport::HttpResult detail = BackendTestSupport::request("GET", url, backend.token(), {});
        return parseVaultNoteDetail(detail.body).attachments;
    }

    void attach(VaultRichNoteTextView& view)
    {
        view.setBackend(&endpoint);
        view.setNote(noteID, QString(), QString());
        VaultRichNoteTextView::Callbacks callbacks;
        callbacks.onUploadStatus = [this](const std::optional<QString>& status) { statuses << status.value_or(QString()); };
        callbacks.onAttachmentUploaded = [this](const QString& id) { uploaded << id; };
        callbacks.onAttachmentUploadedToOtherNote = [this](const QString& note, const QString&, const QString&) {
            otherNoteUploads << note;
        };
        view.setCallbacks(std::move(callbacks));
    }
};

QUrl writePngFile(const QString& path, const QSize& size, const QColor& color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    image.save(path, "PNG");
    return QUrl::fromLocalFile(path);
}

QTextCursor richNoteCursorAt(QTextDocument* document, int position)
{
    QTextCursor cursor(document);
    cursor.setPosition(position);
    return cursor;
}

// A note editor showing a line, then a table of `rows` rows whose last column holds `notes`
// on every row, then a line, `width` wide and 600 high.
void showRichNoteTable(VaultRichNoteTextView& view, const QString& notes, int width, int rows)
{
    QStringList lines{QStringLiteral("| # | Pflanze | Notiz |"), QStringLiteral("|---|---|---|")};
    for (int row = 1; row <= rows; ++row)
        lines << QStringLiteral("| %1 | Pflanze %1 | %2 |").arg(row).arg(notes);
    view.setConfiguration(richNoteConfiguration());
    view.setMarkdown(QStringLiteral("Intro\n") + lines.join(u'\n') + QStringLiteral("\nAfter"));
    view.resize(width, 600);
    view.show();
}

const VaultRichNoteTextView::DrawnRow* drawnRichNoteRow(const VaultRichNoteTextView& view, int block)
{
    for (const VaultRichNoteTextView::DrawnTable& table : view.drawnTables()) {
        for (const VaultRichNoteTextView::DrawnRow& row : table.rows) {
            if (row.block == block)
                return &row;
        }
    }
    return nullptr;
}

// A note editor holding `before`, shown `width` wide and 600 high, with the keys at its end.
void showRichNoteWithTheKeysAtItsEnd(VaultRichNoteTextView& view, const QString& before, int width)
{
    view.setConfiguration(richNoteConfiguration());
    view.setNote(QStringLiteral("n1"), QString(), QString());
    view.setMarkdown(before);
    view.resize(width, 600);
    view.show();
    QTextCursor end = view.textCursor();
    end.movePosition(QTextCursor::End);
    view.setTextCursor(end);
    view.setFocus();
}

// `text` pasted as a person pastes it: through the clipboard, by Ctrl+V.
void pasteByKeys(QWidget& view, const QString& text)
{
    QApplication::clipboard()->setText(text);
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

class TestVaultRichNoteTextView : public QObject
{
    Q_OBJECT
private slots:
    void referencesOfALine()
    {
        const QString image = QStringLiteral("6f1c1b3e-8f7a-4d52-9c55-0e7d7f3c2a10");
        const QString file = QStringLiteral("0A1B2C3D-4E5F-4a6b-8c7d-9e0f1a2b3c4d");
        const QList<VaultNoteAttachmentInfo> attachments{{file, QStringLiteral("application/pdf"), {}, QStringLiteral("plan.pdf")}};
        const QList<VaultInlineAttachmentRef> refs = vaultInlineAttachmentRefs(
            QStringLiteral("See ![Vault image](kavo-vault://%1) and ![Vault image]( kavo-vault://%2 ) and "
                           "![x](kavo-vault://%1) ![Vault image](kavo-vault://not-a-uuid-at-all-0000000000000000)")
                .arg(image, file),
            attachments);
        QCOMPARE(refs.size(), 2);
        QCOMPARE(refs.at(0).id, image);
        QCOMPARE(int(refs.at(0).kind), int(VaultAttachmentKind::image));
        // The attachment's own type wins over the alternative text.
        QCOMPARE(refs.at(1).id, file);
        QCOMPARE(int(refs.at(1).kind), int(VaultAttachmentKind::file));
        QCOMPARE(vaultInlineAttachmentRefs(QStringLiteral("![Vault audio](kavo-vault://%1)").arg(image), {}).first().kind,
                 VaultAttachmentKind::audio);
        QVERIFY(vaultInlineAttachmentRefs(QStringLiteral("![Vault image](https://example.com/a.png)"), {}).isEmpty());
    }

    void showsAnImageInlineAndAFileAsAChip_data() { addAppearanceRows(); }
    void showsAnImageInlineAndAFileAsAChip()
    {
        const RowAppearance appearance;
        RichNoteStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        QTemporaryDir dir;
        const QUrl png = writePngFile(dir.filePath(QStringLiteral("beds.png")), QSize(320, 160), QColor(46, 139, 87));
        const QUrl pdf = writeTestFile(dir.filePath(QStringLiteral("Seed plan.pdf")), "%PDF-1.4 plan");

        VaultRichNoteTextView view;
        standin.attach(view);
        view.setConfiguration(richNoteConfiguration(appearance.look()));
        view.setTransparentBackground(false);
        QPalette p = view.palette();
        p.setColor(QPalette::Base, KavoSystemColors::windowBackground(appearance.look()));
        view.setPalette(p);
        view.setMarkdown(QStringLiteral("# Garden\nRaised **beds** by the fence, see [[Seed list]].\n"));
        view.resize(560, 620);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy edited(&view, &MarkdownRichEditor::markdownEdited);

        view.uploadFiles({png}, richNoteCursorAt(view.document(), int(view.markdown().size())));
        QTRY_COMPARE(standin.uploaded.size(), 1);
        view.uploadFiles({pdf}, richNoteCursorAt(view.document(), int(view.markdown().size())));
        QTRY_COMPARE(standin.uploaded.size(), 2);
        QCOMPARE(standin.statuses.last(), QStringLiteral("Attached"));
        QVERIFY(standin.statuses.contains(QStringLiteral("Uploading\u2026")));
        // Placed where they were dropped, each on its own line, as the user's edits.
        QCOMPARE(view.markdown(), QStringLiteral("# Garden\nRaised **beds** by the fence, see [[Seed list]].\n"
                                                 "![Vault image](kavo-vault://%1)\n"
                                                 "![Vault file: Seed plan.pdf](kavo-vault://%2)")
                                      .arg(standin.uploaded.at(0), standin.uploaded.at(1)));
        QCOMPARE(edited.count(), 2);

        view.setAttachments(standin.attachments());
        QCOMPARE(view.attachments().size(), 2);
        QTRY_COMPARE(view.imageLoader()->state(standin.uploaded.at(0)), VaultInlineImageLoader::State::loaded);
        view.viewport()->repaint();
        QTRY_COMPARE(view.drawnAttachments().size(), 2);
        const VaultRichNoteTextView::DrawnAttachment image = view.drawnAttachments().at(0);
        QCOMPARE(image.id, standin.uploaded.at(0));
        QVERIFY(!image.isChip);
        QCOMPARE(image.rect.size().toSize(), QSize(320, 160));
        const VaultRichNoteTextView::DrawnAttachment chip = view.drawnAttachments().at(1);
        QVERIFY(chip.isChip);
        QCOMPARE(chip.id, standin.uploaded.at(1));
        // The image sits in the room its line reserves: below its text, above the next line.
        const QTextBlock imageLine = view.document()->findBlockByNumber(2);
        QVERIFY(image.rect.top() >= view.cursorRect(QTextCursor(imageLine)).bottom());
        QVERIFY(chip.rect.top() >= image.rect.bottom());
        QVERIFY(chip.rect.bottom() <= view.blockRectInViewport(imageLine.next()).bottom());
        QVERIFY(view.cursorRect(QTextCursor(imageLine.next())).top() > image.rect.bottom());
        view.grab().save(shotPath(QStringLiteral("vault-rich-note-%1").arg(appearance.suffix())));

        // Source mode shows the raw text only.
        MarkdownRestyler::Configuration source = richNoteConfiguration(appearance.look());
        source.isSourceMode = true;
        view.setConfiguration(source);
        view.viewport()->repaint();
        QVERIFY(view.drawnAttachments().isEmpty());
    }

    // A line of references shows its attachment and a pipe table shows as a grid; the source
    // of either stays in the text and comes back while the cursor is in it.
    void imageAndTableSourceGiveWayAwayFromTheCursor()
    {
        VaultRichNoteTextView view;
        view.setConfiguration(richNoteConfiguration());
        const QString text = QStringLiteral("Intro line\n"
                                            "![Vault image](kavo-vault://0b6f1f3e-1111-4222-8333-123456789abc)\n"
                                            "| Plant | Bed |\n"
                                            "| --- | ---: |\n"
                                            "| Rose | 2 |\n"
                                            "| Sage | 11 |\n"
                                            "Last line");
        view.setMarkdown(text);
        view.resize(560, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto textHeight = [&view](int number) {
            view.viewport()->repaint();
            return view.document()->findBlockByNumber(number).layout()->boundingRect().height();
        };
        const auto placeCursorIn = [&view](int number) {
            view.setTextCursor(QTextCursor(view.document()->findBlockByNumber(number)));
        };
        const qreal line = textHeight(0);
        QVERIFY(line > 8);
        const auto shows = [&](int number) { return textHeight(number) >= line * 0.9; };
        const auto givesWay = [&](int number) { return textHeight(number) < line / 2; };

        QVERIFY2(givesWay(1), qPrintable(QString::number(textHeight(1))));
        for (int row = 2; row <= 5; ++row)
            QVERIFY2(givesWay(row), qPrintable(QStringLiteral("row %1: %2").arg(row).arg(textHeight(row))));
        QVERIFY(shows(6));
        QCOMPARE(view.drawnTables().size(), 1);
        const VaultRichNoteTextView::DrawnTable table = view.drawnTables().first();
        QCOMPARE(table.firstBlock, 2);
        QCOMPARE(table.header, QStringList({QStringLiteral("Plant"), QStringLiteral("Bed")}));
        QVERIFY2(table.rect.height() >= 3 * line, qPrintable(QString::number(table.rect.height())));
        QVERIFY(table.rect.bottom() <= view.cursorRect(QTextCursor(view.document()->findBlockByNumber(6))).top());
        QCOMPARE(view.markdown(), text);

        placeCursorIn(3);
        for (int row = 2; row <= 5; ++row)
            QVERIFY2(shows(row), qPrintable(QStringLiteral("row %1: %2").arg(row).arg(textHeight(row))));
        // Its source reads as a table: quiet pipes and dashes, a bold header.
        const QTextBlock header = view.document()->findBlockByNumber(2);
        QCOMPARE(richNoteFormatAt(header, 0).foreground().color(), richNoteConfiguration().secondaryColor);
        QCOMPARE(richNoteFormatAt(header, 3).fontWeight(), int(QFont::Bold));
        QCOMPARE(richNoteFormatAt(view.document()->findBlockByNumber(3), 3).foreground().color(),
                 richNoteConfiguration().secondaryColor);
        QVERIFY(richNoteFormatAt(view.document()->findBlockByNumber(4), 3).foreground().color()
                != richNoteConfiguration().secondaryColor);
        QVERIFY(givesWay(1));
        QVERIFY(view.drawnTables().isEmpty());

        placeCursorIn(1);
        QVERIFY(shows(1));
        QVERIFY(givesWay(4));
        QCOMPARE(view.drawnTables().size(), 1);

        // Source mode shows every line as written.
        placeCursorIn(6);
        MarkdownRestyler::Configuration source = richNoteConfiguration();
        source.isSourceMode = true;
        view.setConfiguration(source);
        for (int number = 1; number <= 5; ++number)
            QVERIFY(textHeight(number) >= textHeight(6) * 0.9);
        QVERIFY(view.drawnTables().isEmpty());
    }

    // A table shows as a grid however it came in and however long it is.
    void aTableShowsAsAGridTypedOrPasted_data()
    {
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<int>("rows");
        QTest::newRow("typed, 3 rows") << false << 3;
        QTest::newRow("pasted, 3 rows") << true << 3;
        QTest::newRow("pasted, 500 rows") << true << 500;
        QTest::newRow("pasted, 3000 rows") << true << 3000;
    }
    void aTableShowsAsAGridTypedOrPasted()
    {
        QFETCH(bool, pasted);
        QFETCH(int, rows);
        VaultRichNoteTextView view;
        view.setConfiguration(richNoteConfiguration());
        view.setMarkdown(QStringLiteral("Intro line\n"));
        view.resize(560, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QStringList lines{QStringLiteral("| Plant | Bed |"), QStringLiteral("| --- | ---: |")};
        for (int row = 0; row < rows; ++row)
            lines << QStringLiteral("| Plant %1 | %2 |").arg(row).arg(row % 7);
        QTextCursor end = view.textCursor();
        end.movePosition(QTextCursor::End);
        view.setTextCursor(end);
        if (pasted) {
            QApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
            view.paste();
        } else {
            for (const QString& line : lines) {
                QTest::keyClicks(&view, line);
                QTest::keyClick(&view, Qt::Key_Return);
            }
        }
        QTest::keyClicks(&view, QStringLiteral("After"));
        view.setTextCursor(QTextCursor(view.document()->firstBlock()));
        view.viewport()->repaint();
        QCOMPARE(view.drawnTables().size(), 1);
        const VaultRichNoteTextView::DrawnTable table = view.drawnTables().first();
        QCOMPARE(table.firstBlock, 1);
        QCOMPARE(table.header, QStringList({QStringLiteral("Plant"), QStringLiteral("Bed")}));
        const qreal line = view.document()->firstBlock().layout()->boundingRect().height();
        // Every row in sight is drawn: the grid reaches the table's end or the view's bottom.
        const qreal inSight = std::min<qreal>((rows + 1) * line, view.viewport()->height() - table.rect.top());
        QVERIFY2(table.rect.height() >= inSight, qPrintable(QString::number(table.rect.height())));
        // It starts where its source does: its lines leave no gap above it.
        const qreal sourceTop = view.blockRectInViewport(view.document()->findBlockByNumber(1)).top();
        QVERIFY2(table.rect.top() >= sourceTop && table.rect.top() <= sourceTop + line,
                 qPrintable(QStringLiteral("%1 %2").arg(table.rect.top()).arg(sourceTop)));
        QCOMPARE(view.markdown(), QStringLiteral("Intro line\n") + lines.join(u'\n') + QStringLiteral("\nAfter"));
    }

    // Each paragraph takes the direction of its own text: a right-to-left one sits on the right.
    // Right after a paste the caret's place is on screen and what is there is drawn, a long
    // table as its grid.
    void aPastedLongTableShowsAtOnceWhereTheCaretIs_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("endsInNewline");
        // Ending on its last line, the caret is in the table, whose source then shows.
        QTest::newRow("empty note, 500 rows") << QString() << 500 << true;
        QTest::newRow("empty note, 500 rows, caret in it") << QString() << 500 << false;
        QTest::newRow("after a line, 500 rows") << QStringLiteral("Intro line\n") << 500 << true;
        QTest::newRow("empty note, 40 rows") << QString() << 40 << true;
    }
    void aPastedLongTableShowsAtOnceWhereTheCaretIs()
    {
        QFETCH(QString, before);
        QFETCH(int, rows);
        QFETCH(bool, endsInNewline);
        VaultRichNoteTextView view;
        showRichNoteWithTheKeysAtItsEnd(view, before, 560);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QStringList lines{QStringLiteral("| Station | Salinity | Temp |"), QStringLiteral("|---|---|---|")};
        for (int row = 0; row < rows; ++row)
            lines << QStringLiteral("| S%1 | %2 | %3 |").arg(row).arg(30 + row % 9).arg(15 + row % 7);
        const QString pasted = lines.join(u'\n') + (endsInNewline ? QStringLiteral("\n") : QString());
        pasteByKeys(view, pasted);
        QCOMPARE(view.markdown(), before + pasted);
        // The caret is on screen.
        QTRY_VERIFY2(view.viewport()->rect().intersects(view.cursorRect()),
                     qPrintable(QStringLiteral("caret at %1").arg(view.cursorRect().y())));
        view.viewport()->repaint();
        // Not a blank page: some of what is on screen is drawn in the text's colour.
        const QImage shot = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb background = shot.pixel(shot.width() - 2, shot.height() - 2);
        int inked = 0;
        for (int y = 0; y < shot.height(); y += 2) {
            for (int x = 0; x < shot.width(); x += 2) {
                if (shot.pixel(x, y) != background)
                    ++inked;
            }
        }
        QVERIFY2(inked > 200, qPrintable(QString::number(inked)));
        if (!endsInNewline) {
            QVERIFY(view.drawnTables().isEmpty());
            return;
        }
        // The table shows as its grid, drawn where the view is.
        QCOMPARE(view.drawnTables().size(), 1);
        const VaultRichNoteTextView::DrawnTable table = view.drawnTables().first();
        QCOMPARE(table.header, QStringList({QStringLiteral("Station"), QStringLiteral("Salinity"), QStringLiteral("Temp")}));
        QVERIFY(table.rect.intersects(QRectF(view.viewport()->rect())));
        // The grid's rows fill the screen above the caret, not only a corner of it.
        const qreal shownTop = std::max<qreal>(table.rect.top(), 0);
        const qreal shownBottom = std::min<qreal>(table.rect.bottom(), view.viewport()->height());
        QVERIFY2(shownBottom - shownTop >= std::min<qreal>(table.rect.height(), view.viewport()->height() / 2.0),
                 qPrintable(QStringLiteral("%1 %2").arg(shownTop).arg(shownBottom)));
    }

    // Right after a paste every row of a long grid can be reached: the end of the note, by key
    // or by the scroll bar, shows the table's last row.
    void everyRowOfAPastedLongTableCanBeReached_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("empty note, 500 rows, Ctrl+End") << QString() << 500 << true;
        QTest::newRow("empty note, 500 rows, scroll bar") << QString() << 500 << false;
        QTest::newRow("after a line, 500 rows, Ctrl+End") << QStringLiteral("Intro line\n") << 500 << true;
        QTest::newRow("empty note, 60 rows, scroll bar") << QString() << 60 << false;
    }
    void everyRowOfAPastedLongTableCanBeReached()
    {
        QFETCH(QString, before);
        QFETCH(int, rows);
        QFETCH(bool, byKey);
        VaultRichNoteTextView view;
        showRichNoteWithTheKeysAtItsEnd(view, before, 700);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QStringList lines{QStringLiteral("| # | Crop | Beds |"), QStringLiteral("|---|---|---|")};
        for (int row = 1; row <= rows; ++row)
            lines << QStringLiteral("| %1 | tomato %2 | %3 |").arg(row).arg(row % 13).arg(row % 5);
        const QString pasted = lines.join(u'\n') + u'\n';
        pasteByKeys(view, pasted);
        QCOMPARE(view.markdown(), before + pasted);
        QTRY_VERIFY(view.viewport()->rect().intersects(view.cursorRect()));
        if (byKey) {
            QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        } else {
            view.viewport()->repaint();
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        }
        view.viewport()->repaint();
        const QTextBlock lastRow = view.document()->lastBlock().previous();
        QCOMPARE(lastRow.text(), lines.last());
        const QRectF lastRect = view.blockRectInViewport(lastRow);
        QVERIFY2(lastRect.top() >= 0 && lastRect.bottom() <= view.viewport()->height(),
                 qPrintable(QStringLiteral("last row at %1..%2 of %3, first block in view %4")
                                .arg(lastRect.top())
                                .arg(lastRect.bottom())
                                .arg(view.viewport()->height())
                                .arg(view.firstBlockInView().blockNumber())));
        // Still the grid, its end on screen.
        QCOMPARE(view.drawnTables().size(), 1);
        const VaultRichNoteTextView::DrawnTable table = view.drawnTables().first();
        // Its last row lies on the last row's line.
        QVERIFY2(table.rect.bottom() > lastRect.top() && table.rect.bottom() <= lastRect.bottom(),
                 qPrintable(QStringLiteral("grid ends at %1, last row at %2..%3")
                                .arg(table.rect.bottom())
                                .arg(lastRect.top())
                                .arg(lastRect.bottom())));
    }

    // A note that starts with a table opens with it as a grid, though the caret is at its top;
    // putting the caret there, even where it already is, shows the source.
    void aNoteThatStartsWithATableOpensAsAGrid_data()
    {
        QTest::addColumn<bool>("click");
        QTest::newRow("a click at the top") << true;
        QTest::newRow("Delete at the top") << false;
    }
    void aNoteThatStartsWithATableOpensAsAGrid()
    {
        QFETCH(bool, click);
        VaultRichNoteTextView view;
        view.setConfiguration(richNoteConfiguration());
        view.setNote(QStringLiteral("n1"), QString(), QString());
        view.resize(560, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString text = QStringLiteral("| Plant | Bed |\n|---|---|\n| Rose | 2 |\n| Sage | 11 |\n");
        view.setMarkdown(text);
        QCOMPARE(view.textCursor().position(), 0);
        view.viewport()->repaint();
        QCOMPARE(view.drawnTables().size(), 1);
        QCOMPARE(view.drawnTables().first().firstBlock, 0);

        if (click)
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cursorRect().center());
        else
            QTest::keyClick(&view, Qt::Key_Delete);
        QCOMPARE(view.textCursor().position(), 0);
        view.viewport()->repaint();
        QVERIFY(view.drawnTables().isEmpty());
        QCOMPARE(view.markdown(), click ? text : text.mid(1));
    }

    // A cell too long for its column shows every word: it wraps within the column (a word
    // longer than the column inside it) and its row grows to hold it; short cells keep one line.
    void aLongCellShowsEveryWordOnARowThatGrows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("wraps");
        const QString words = QStringLiteral("Eine längere Notiz zur Reihe mit Wörtern, die hier nicht in eine Zeile passen");
        const QString longWord = QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitänswitwenrentenauszahlungsstelle");
        QTest::newRow("words, narrow note") << 420 << words << true;
        QTest::newRow("words, wider note") << 640 << words << true;
        QTest::newRow("a word longer than its column") << 420 << longWord << true;
        QTest::newRow("words around a long word") << 560 << (QStringLiteral("Siehe ") + longWord + QStringLiteral(" und mehr")) << true;
        QTest::newRow("a short note") << 420 << QStringLiteral("kurz") << false;
        QTest::newRow("words, wide enough") << 1600 << words << false;
    }
    void aLongCellShowsEveryWordOnARowThatGrows()
    {
        QFETCH(int, width);
        QFETCH(QString, notes);
        QFETCH(bool, wraps);
        VaultRichNoteTextView view;
        showRichNoteTable(view, notes, width, 40);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.viewport()->repaint();
        QCOMPARE(view.drawnTables().size(), 1);
        const VaultRichNoteTextView::DrawnTable table = view.drawnTables().first();
        QVERIFY2(table.rows.size() >= 3, qPrintable(QString::number(table.rows.size())));
        QCOMPARE(table.rows.first().block, table.firstBlock);
        // The header's few letters take one line.
        const qreal oneLine = table.rows.first().rect.height();
        const qreal lineHeight = QFontMetricsF(view.document()->defaultFont()).height();
        qreal above = table.rows.first().rect.top();
        for (const VaultRichNoteTextView::DrawnRow& row : table.rows) {
            const QTextBlock block = view.document()->findBlockByNumber(row.block);
            const QStringList cells = markdownTableCells(block.text());
            QCOMPARE(row.cells.size(), cells.size());
            for (qsizetype column = 0; column < cells.size(); ++column)
                QCOMPARE(row.cells.at(column).join(QString()), cells.at(column));
            // Each row lies on its own line, under the one before.
            const QRectF line = view.blockRectInViewport(block);
            QVERIFY2(row.rect.top() >= line.top() && row.rect.bottom() <= line.bottom() + 0.5,
                     qPrintable(QStringLiteral("row %1 at %2..%3, its line %4..%5")
                                    .arg(row.block).arg(row.rect.top()).arg(row.rect.bottom()).arg(line.top()).arg(line.bottom())));
            QVERIFY(row.rect.top() >= above - 0.5);
            above = row.rect.bottom();
            if (row.block == table.firstBlock)
                continue;
            const qsizetype shownLines = row.cells.last().size();
            QCOMPARE(shownLines > 1, wraps);
            QCOMPARE(row.rect.height() > oneLine, wraps);
            QVERIFY2(row.rect.height() >= qreal(shownLines) * lineHeight,
                     qPrintable(QStringLiteral("%1 lines in %2").arg(shownLines).arg(row.rect.height())));
            for (qsizetype column = 0; column + 1 < cells.size(); ++column)
                QCOMPARE(row.cells.at(column).size(), 1);
        }
        // The rows fill the view down to its bottom.
        QVERIFY2(table.rect.bottom() >= view.viewport()->height(), qPrintable(QString::number(table.rect.bottom())));
    }

    // The grid and the lines under it stay in step: a click low in a tall row puts the caret on
    // that row's line, the end of the note scrolls into view below the tall rows, and a wider
    // window wraps the rows again.
    void wrappedRowsTakeClicksScrollAndWrapAgainOnResize()
    {
        const QString words = QStringLiteral("Eine längere Notiz zur Reihe mit Wörtern, die hier nicht in eine Zeile passen");
        VaultRichNoteTextView view;
        showRichNoteTable(view, words, 420, 40);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.viewport()->repaint();
        QCOMPARE(view.drawnTables().size(), 1);
        const int block = view.drawnTables().first().firstBlock + 4;
        const VaultRichNoteTextView::DrawnRow* narrow = drawnRichNoteRow(view, block);
        QVERIFY(narrow);
        const qreal narrowHeight = narrow->rect.height();
        QVERIFY(narrow->cells.last().size() > 1);
        const QPoint low(int(narrow->rect.left() + 20), int(narrow->rect.bottom() - 4));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, low);
        QCOMPARE(view.textCursor().blockNumber(), block);

        // Out of the table again, to its end: the last line and the grid's last row in view.
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        view.viewport()->repaint();
        QTRY_VERIFY(view.viewport()->rect().contains(view.cursorRect()));
        const VaultRichNoteTextView::DrawnRow* last = drawnRichNoteRow(view, view.document()->blockCount() - 2);
        QVERIFY(last);
        QVERIFY2(last->rect.top() >= 0 && last->rect.bottom() <= view.cursorRect().top(),
                 qPrintable(QStringLiteral("%1..%2, caret at %3").arg(last->rect.top()).arg(last->rect.bottom()).arg(view.cursorRect().top())));
        QVERIFY(last->cells.last().size() > 1);

        view.setTextCursor(QTextCursor(view.document()->firstBlock()));
        view.resize(1600, 600);
        view.viewport()->repaint();
        const VaultRichNoteTextView::DrawnRow* wide = drawnRichNoteRow(view, block);
        QVERIFY(wide);
        QCOMPARE(wide->cells.last(), QStringList{words});
        QVERIFY(wide->rect.height() < narrowHeight);
        view.resize(420, 600);
        view.viewport()->repaint();
        const VaultRichNoteTextView::DrawnRow* again = drawnRichNoteRow(view, block);
        QVERIFY(again);
        QCOMPARE(again->rect.height(), narrowHeight);
    }

    void rightToLeftParagraphsAreRightAligned()
    {
        VaultRichNoteTextView view;
        view.setConfiguration(richNoteConfiguration());
        view.setMarkdown(QStringLiteral("Plain words\n\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd\n"
                                        "\u0645\u0631\u062d\u0628\u0627 bis\nLast words"));
        view.resize(560, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.viewport()->repaint();
        const auto lineLeft = [&view](int number) {
            const QTextBlock block = view.document()->findBlockByNumber(number);
            return block.layout()->lineAt(0).naturalTextRect().left();
        };
        const qreal half = view.viewport()->width() / 2.0;
        QVERIFY2(lineLeft(0) < half, qPrintable(QString::number(lineLeft(0))));
        QVERIFY2(lineLeft(1) > half, qPrintable(QString::number(lineLeft(1))));
        QVERIFY2(lineLeft(2) > half, qPrintable(QString::number(lineLeft(2))));
        QVERIFY2(lineLeft(3) < half, qPrintable(QString::number(lineLeft(3))));
    }

    void formatCommandsApplyOncePerIdAsOneUndoStep_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("expected");
        using K = MarkdownFormatAction::Kind;
        QTest::newRow("bold") << int(K::bold) << 0 << QStringLiteral("one **two** three");
        QTest::newRow("italic") << int(K::italic) << 0 << QStringLiteral("one _two_ three");
        QTest::newRow("underline") << int(K::underline) << 0 << QStringLiteral("one <u>two</u> three");
        QTest::newRow("strikethrough") << int(K::strikethrough) << 0 << QStringLiteral("one ~~two~~ three");
        QTest::newRow("bullet") << int(K::bulletList) << 0 << QStringLiteral("- one two three");
        QTest::newRow("numbered") << int(K::orderedList) << 0 << QStringLiteral("1. one two three");
        QTest::newRow("task") << int(K::taskList) << 0 << QStringLiteral("- [ ] one two three");
        QTest::newRow("heading 2") << int(K::heading) << 2 << QStringLiteral("## one two three");
    }
    void formatCommandsApplyOncePerIdAsOneUndoStep()
    {
        QFETCH(int, kind);
        QFETCH(int, level);
        QFETCH(QString, expected);
        VaultRichNoteTextView view;
        view.setNote(QStringLiteral("n1"), QString(), QString());
        view.setConfiguration(richNoteConfiguration());
        const QString text = QStringLiteral("one two three");
        view.setMarkdown(text);
        QTextCursor selection = richNoteCursorAt(view.document(), 4);
        selection.setPosition(7, QTextCursor::KeepAnchor);
        view.setTextCursor(selection);
        QSignalSpy edited(&view, &MarkdownRichEditor::markdownEdited);
        const MarkdownFormatAction action = kind == int(MarkdownFormatAction::Kind::heading)
                                                ? MarkdownFormatAction::heading(level)
                                                : MarkdownFormatAction::of(MarkdownFormatAction::Kind(kind));
        const MarkdownFormatCommand command = MarkdownFormatCommand::make(action);
        view.applyFormatCommand(command);
        QCOMPARE(view.markdown(), expected);
        QCOMPARE(edited.count(), 1);
        // The same id again is no new command; a new id is.
        view.applyFormatCommand(command);
        QCOMPARE(view.markdown(), expected);
        view.undo();
        QCOMPARE(view.markdown(), text);
        view.redo();
        QCOMPARE(view.markdown(), expected);
    }

    void wikilinksGoToTheTapHandlerAndOtherLinksOpenOutside()
    {
        QList<QUrl> opened;
        MessageLinkOpener::setOpenHandlerForTesting([&opened](const QUrl& url) { opened << url; });
        VaultRichNoteTextView view;
        QList<QUrl> tapped;
        VaultRichNoteTextView::Callbacks callbacks;
        callbacks.onWikilinkTap = [&tapped](const QUrl& url) {
            tapped << url;
            return false;
        };
        view.setCallbacks(std::move(callbacks));
        view.setConfiguration(richNoteConfiguration());
        view.setMarkdown(QStringLiteral("See [[Seed list]] and [site](https://example.com/a) or [me](kavo://open)"));
        view.resize(700, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto pointOf = [&view](int position) {
            return view.cursorRect(richNoteCursorAt(view.document(), position)).center() + QPoint(3, 0);
        };
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(8));
        QCOMPARE(tapped.size(), 1);
        QCOMPARE(tapped.first(), QUrl(QStringLiteral("kavo-wikilink://open?title=Seed%20list")));
        QVERIFY(opened.isEmpty());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(24));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/a"))});
        // The app's own schemes never open from a note.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(56));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(tapped.size(), 1);
        MessageLinkOpener::setOpenHandlerForTesting({});
    }

    void findFollowsEditsAndScrollsOncePerToken()
    {
        VaultRichNoteTextView view;
        QStringList synced;
        VaultRichNoteTextView::Callbacks callbacks;
        callbacks.onFindStorageSync = [&synced](const QString& text) {
            synced << text;
            QList<MarkdownTextRange> ranges;
            for (const VaultEditorFindMatch& match : VaultEditorFindModel::findMatches(text, QStringLiteral("seed")))
                ranges << match.range;
            if (ranges.isEmpty())
                return std::optional<MarkdownRichEditor::FindHighlights>();
            return std::optional<MarkdownRichEditor::FindHighlights>({ranges, ranges.first()});
        };
        view.setCallbacks(std::move(callbacks));
        view.setConfiguration(richNoteConfiguration());
        view.setMarkdown(QStringLiteral("seed one\n") + QStringLiteral("filler line\n").repeated(200) + QStringLiteral("seed two"));
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.paintedFindRanges().size(), 2);
        view.moveCursor(QTextCursor::End);
        QTest::keyClicks(&view, QStringLiteral(" seed"));
        QCOMPARE(view.paintedFindRanges().size(), 3);
        QVERIFY(synced.last().endsWith(QLatin1String("seed two seed")));
        view.moveCursor(QTextCursor::Start);
        const qsizetype last = view.paintedFindRanges().last().location;
        const QUuid token = QUuid::createUuid();
        view.scrollToFindRange(token, MarkdownTextRange{last, 4});
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("seed"));
        QVERIFY(view.verticalScrollBar()->value() > 0);
        view.moveCursor(QTextCursor::Start);
        view.scrollToFindRange(token, MarkdownTextRange{last, 4});
        QVERIFY(!view.textCursor().hasSelection());
    }

    void pastedFilesAndImagesUploadAndLandAtTheCursor()
    {
        RichNoteStandin standin;
        QVERIFY2(standin.start(), qPrintable(standin.backend.standardError()));
        QTemporaryDir dir;
        const QUrl notes = writeTestFile(dir.filePath(QStringLiteral("notes.txt")), "seeds");
        VaultRichNoteTextView view;
        standin.attach(view);
        view.setConfiguration(richNoteConfiguration());
        view.setMarkdown(QStringLiteral("First line\nSecond line"));
        view.setTextCursor(richNoteCursorAt(view.document(), 5));

        auto* files = new QMimeData;
        files->setUrls({notes});
        QApplication::clipboard()->setMimeData(files);
        view.paste();
        QTRY_COMPARE(standin.uploaded.size(), 1);
        QCOMPARE(view.markdown(), QStringLiteral("First\n![Vault file: notes.txt](kavo-vault://%1)\n line\nSecond line")
                                      .arg(standin.uploaded.first()));

        // An image on the clipboard goes through a private temporary file that is removed again.
        auto* image = new QMimeData;
        QImage pixels(24, 24, QImage::Format_ARGB32);
        pixels.fill(Qt::red);
        image->setImageData(pixels);
        QApplication::clipboard()->setMimeData(image);
        view.moveCursor(QTextCursor::End);
        view.paste();
        QTRY_COMPARE(standin.uploaded.size(), 2);
        QVERIFY(view.markdown().endsWith(QStringLiteral("Second line\n![Vault image](kavo-vault://%1)").arg(standin.uploaded.last())));
        QCOMPARE(standin.attachments().size(), 2);

        // Over the limit: refused before anything is sent (a sparse file costs no disk).
        QFile huge(dir.filePath(QStringLiteral("huge.bin")));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(kVaultAttachmentUploadLimitBytes + 1));
        huge.close();
        view.uploadFiles({QUrl::fromLocalFile(huge.fileName())}, view.textCursor());
        QTRY_COMPARE(standin.statuses.last(), QStringLiteral("File is too large to attach."));
        QCOMPARE(standin.attachments().size(), 2);

        // A reply that arrives after a switch belongs to the note it was made for.
        view.uploadFiles({notes}, view.textCursor());
        const QString before = view.markdown();
        view.setNote(QStringLiteral("other-note"), QString(), QString());
        QTRY_COMPARE(standin.otherNoteUploads, QStringList{standin.noteID});
        QCOMPARE(view.markdown(), before);
    }

    void reportsThePaintedBodyAfterANoteSwitchAndFocus()
    {
        VaultRichNoteTextView view;
        QStringList painted;
        QList<bool> focus;
        VaultRichNoteTextView::Callbacks callbacks;
        callbacks.onSwitchingNotePaintedBody = [&painted](const QString& body) { painted << body; };
        callbacks.onEditorFocusChange = [&focus](bool focused) { focus << focused; };
        view.setCallbacks(std::move(callbacks));
        view.setNote(QStringLiteral("a"), QString(), QString());
        view.setMarkdown(QStringLiteral("Body of a"));
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(painted, QStringList{QStringLiteral("Body of a")});
        view.viewport()->repaint();
        QTest::qWait(20);
        QCOMPARE(painted.size(), 1);
        view.setNote(QStringLiteral("b"), QString(), QStringLiteral("Listed b"));
        view.setMarkdown(QString());
        QTRY_COMPARE(painted.size(), 2);
        QCOMPARE(painted.last(), QStringLiteral("Listed b"));

        view.activateWindow();
        view.setFocus();
        QTRY_VERIFY(!focus.isEmpty() && focus.last());
    }

    void aMegabyteNoteOpensAndTypesAtOnce()
    {
        const QString section = QStringLiteral(
            "## Section heading\nSome **bold** words and `code` and [[Linked note]].\n- [ ] a task\n\n"
            "```\nlet x = 1;\n```\n\n");
        QString text;
        while (text.size() < 512 * 1024)
            text += section;
        VaultRichNoteTextView view;
        view.setConfiguration(richNoteConfiguration());
        VaultRichNoteTextView::Callbacks callbacks;
        callbacks.onFindStorageSync = [](const QString& body) {
            QList<MarkdownTextRange> ranges;
            for (const VaultEditorFindMatch& match : VaultEditorFindModel::findMatches(body, QStringLiteral("note")))
                ranges << match.range;
            return std::optional<MarkdownRichEditor::FindHighlights>({ranges, std::nullopt});
        };
        view.setCallbacks(std::move(callbacks));
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The times to present and to type are measured by bench/kavo_bench_markdown_editor.
        view.setMarkdown(text);
        view.viewport()->repaint();
        QTRY_VERIFY(!view.isPresentationPending());

        QTextDocument* document = view.document();
        const auto typeAt = [&view](int position, const QString& keys) {
            view.setTextCursor(richNoteCursorAt(view.document(), position));
            view.textCursor().insertText(keys);
            view.viewport()->repaint();
        };
        const QTextBlock middle = document->findBlockByNumber(document->blockCount() / 2);
        typeAt(middle.position(), QStringLiteral("x"));
        QTextBlock fence = middle;
        while (!fence.text().startsWith(QLatin1String("```")))
            fence = fence.next();
        typeAt(fence.next().position(), QStringLiteral("y"));
        // A new fence near the top turns every line below into code: only the screen is styled.
        view.verticalScrollBar()->setValue(0);
        typeAt(document->findBlockByNumber(3).position(), QStringLiteral("```\n"));

        // An edit far below, out of view, is styled with the fence state it has now.
        QTextBlock farHeading = document->findBlockByNumber(document->blockCount() - 20);
        while (!farHeading.text().startsWith(QLatin1String("## ")))
            farHeading = farHeading.next();
        QTextCursor far(farHeading);
        far.movePosition(QTextCursor::EndOfBlock);
        far.insertText(QStringLiteral(" more"));
        QVERIFY(richNoteFormatAt(farHeading, 4).fontFixedPitch());
        QVERIFY(!(richNoteFormatAt(farHeading, 4).fontWeight() >= QFont::Bold));

        // Whatever comes into view is styled before it is drawn, far down included.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        view.viewport()->repaint();
        QTextBlock shown = view.firstBlockInView();
        QVERIFY(shown.blockNumber() > document->blockCount() - 100);
        while (shown.isValid() && !shown.text().startsWith(QLatin1String("## ")))
            shown = shown.next();
        QVERIFY(shown.isValid());
        QVERIFY(richNoteFormatAt(shown, 5).fontFixedPitch());
        // Fence states are worked out down to what is shown: the last closing fence now opens one.
        QCOMPARE(document->lastBlock().previous().previous().text(), QStringLiteral("```"));
        QCOMPARE(document->lastBlock().userState(), MarkdownRestyler::kInsideFence);
        QCOMPARE(view.markdown().size(), text.size() + 1 + 1 + 4 + 5);
    }
};

KAVO_TEST(TestVaultRichNoteTextView)
#include "TestVaultRichNoteTextView.moc"
