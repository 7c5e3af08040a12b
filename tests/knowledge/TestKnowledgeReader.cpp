#include "chat/approvals/DocumentChangeRow.h"
#include "knowledge/KnowledgeOriginalLoader.h"
#include "knowledge/KnowledgeLibraryReader.h"
#include "knowledge/KnowledgeReaderFind.h"
#include "knowledge/KnowledgeReadingText.h"
#include "knowledge/KnowledgeStandinFixture.h"
#include "platform/PdfPlugin.h"
#include "support/TestRegistry.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// The reader against the stand-in: chunked and paged document text, loading more, tabs, find
// and editing the extracted text.
class TestKnowledgeReader : public QObject
{
    Q_OBJECT
private:
    KnowledgeStandinFixture m_standin;

    std::unique_ptr<KnowledgeLibraryViewModel> loadedModel()
    {
        auto model = m_standin.makeModel();
        [&] {
            QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->loadCorpora(token, false); }));
            QVERIFY(KnowledgeStandinFixture::run(
                [&model](CancelToken token) { return model->loadCatalog(token, QStringLiteral("docs")); }));
        }();
        return model;
    }

    bool open(KnowledgeLibraryViewModel& model, const QString& id, qint64 offset = 0, bool notes = false,
              qint64 page = 0, bool restore = true)
    {
        return KnowledgeStandinFixture::run([&](CancelToken token) {
            return model.reader()->selectDocument(token, QStringLiteral("docs"), id, offset, notes, page, restore);
        });
    }

    static QString words(qsizetype length)
    {
        QString text;
        text.reserve(length);
        while (text.size() < length)
            text += QStringLiteral("river delta ");
        return text.left(length);
    }

    bool seedLong(const QString& id, qsizetype length)
    {
        const QByteArray documents = "[{'id':'" + id.toUtf8() + "','filename':'" + id.toUtf8() + ".txt','text':'"
            + words(length).toUtf8() + "'}]";
        return m_standin.seedDocuments(QStringLiteral("docs"), documents.constData());
    }

    static QByteArray readerPdfBytes(int pages)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setPageSize(QPageSize(QPageSize::A6));
            QPainter painter(&writer);
            for (int page = 0; page < pages; ++page) {
                if (page > 0)
                    writer.newPage();
                painter.drawText(100, 100, QStringLiteral("page %1").arg(page + 1));
            }
        }
        return buffer.data();
    }

private slots:
    void initTestCase() { QVERIFY2(m_standin.start(), qPrintable(m_standin.backend().standardError())); }

    void init()
    {
        QVERIFY(m_standin.reset());
        QVERIFY(m_standin.seedFolder("{'slug':'docs','label':'Docs'}"));
        QVERIFY(m_standin.seedDocuments(QStringLiteral("docs"),
            "[{'id':'short','filename':'Short.txt','text':'Rivers carve deltas. Deltas feed rivers.'},"
            "{'id':'paged','filename':'Paged.pdf','page_count':3,'text':'page one\\fpage two\\fpage three'}]"));
    }

    void aShortDocumentOpensWhole()
    {
        auto model = loadedModel();
        QSignalSpy progress(model.get(), &KnowledgeLibraryViewModel::readerChanged);
        QVERIFY(open(*model, QStringLiteral("short")));
        QCOMPARE(model->reader()->readerText(), QStringLiteral("Rivers carve deltas. Deltas feed rivers."));
        QCOMPARE(model->reader()->readerTitle(), QStringLiteral("Short.txt"));
        QCOMPARE(model->selectedSourceID(), std::optional<QString>(QStringLiteral("short")));
        QVERIFY(!model->reader()->isReaderLoading());
        QVERIFY(!model->reader()->isReaderPaging());
        QVERIFY(!model->reader()->readerPagingProgress());
        QVERIFY(!model->reader()->readerNextOffset());
        QVERIFY(progress.count() > 0);
        QCOMPARE(model->selectedSourceRow()->slug, QStringLiteral("short"));
    }

    void longDocumentsLoadInChunksUpToTheCap()
    {
        QVERIFY(seedLong(QStringLiteral("long"), 45000));
        QVERIFY(seedLong(QStringLiteral("huge"), 430000));
        auto model = loadedModel();
        QList<double> seen;
        connect(model.get(), &KnowledgeLibraryViewModel::readerChanged, model.get(), [&] {
            if (model->reader()->readerPagingProgress() && (seen.isEmpty() || seen.last() != *model->reader()->readerPagingProgress()))
                seen.append(*model->reader()->readerPagingProgress());
        });
        QVERIFY(open(*model, QStringLiteral("long")));
        QCOMPARE(model->reader()->readerText().size(), 45000);
        QVERIFY(!model->reader()->readerNextOffset());
        QCOMPARE(model->reader()->readerDocumentTotalChars(), std::optional<qint64>(45000));
        // Progress by the reported total, below 1 until the last chunk.
        QVERIFY(seen.contains(1.0));
        for (double fraction : std::as_const(seen))
            QVERIFY(fraction >= 0 && fraction <= 1);

        const qint64 before = m_standin.servedCount(QStringLiteral("source"));
        QVERIFY(open(*model, QStringLiteral("huge")));
        QCOMPARE(model->reader()->readerText().size(), 400000);
        QCOMPARE(model->reader()->readerNextOffset(), std::optional<qint64>(400000));
        QCOMPARE(m_standin.servedCount(QStringLiteral("source")) - before, 20);

        // Past the cap each request for more brings one chunk.
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reader()->loadMoreReaderText(token); }));
        QCOMPARE(model->reader()->readerNextOffset(), std::optional<qint64>(420000));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reader()->loadMoreReaderText(token); }));
        QCOMPARE(model->reader()->readerText(), words(430000));
        QVERIFY(!model->reader()->readerNextOffset());
        QVERIFY(!model->reader()->isReaderPaging());
    }

    void aFailedChunkOffersToContinueFromTheText()
    {
        QVERIFY(seedLong(QStringLiteral("long"), 45000));
        auto model = loadedModel();
        // The third request fails: two chunks (40000 characters) stay.
        const qint64 served = m_standin.servedCount(QStringLiteral("source"));
        const QByteArray fault = "{'source':{'status':500,'error':'disk gone','after':" + QByteArray::number(served + 2) + "}}";
        QVERIFY(m_standin.scriptFaults(fault.constData()));
        QVERIFY(open(*model, QStringLiteral("long")));
        QCOMPARE(model->reader()->readerText().size(), 40000);
        QCOMPARE(model->reader()->readerNextOffset(), std::optional<qint64>(40000));
        QCOMPARE(model->statusMessage(), QStringLiteral("disk gone"));

        // Loading more fails again: no offset is left to continue from.
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reader()->loadMoreReaderText(token); }));
        QVERIFY(!model->reader()->readerNextOffset());
        QCOMPARE(model->reader()->readerText().size(), 40000);
    }

    void pagedDocumentsLoadOnePageAndRememberIt()
    {
        auto model = loadedModel();
        QVERIFY(open(*model, QStringLiteral("paged"), 0, false, 2, false));
        QCOMPARE(model->reader()->readerText(), QStringLiteral("page two"));
        QCOMPARE(model->reader()->readerCurrentPage(), 2);
        QCOMPARE(model->reader()->readerPageCount(), 3);
        QVERIFY(model->reader()->readerPageIndexOK());
        QVERIFY(!model->reader()->readerNextOffset());

        // The remembered page opens next time.
        QVERIFY(open(*model, QStringLiteral("short")));
        QVERIFY(open(*model, QStringLiteral("paged")));
        QCOMPARE(model->reader()->readerText(), QStringLiteral("page two"));

        // goToReaderPage clamps and loads the page on its own task.
        model->reader()->goToReaderPage(99);
        QCOMPARE(model->reader()->readerCurrentPage(), 3);
        QTRY_COMPARE(model->reader()->readerText(), QStringLiteral("page three"));
        model->reader()->goToReaderPage(0);
        QCOMPARE(model->reader()->readerCurrentPage(), 1);
        QTRY_COMPARE(model->reader()->readerText(), QStringLiteral("page one"));
        const qint64 served = m_standin.servedCount(QStringLiteral("source"));
        model->reader()->goToReaderPage(1);
        QTest::qWait(50);
        QCOMPARE(m_standin.servedCount(QStringLiteral("source")), served);
        // An open PDF with more pages widens the range.
        model->reader()->setOriginalPdfPageCount(20);
        model->reader()->goToReaderPage(15);
        QCOMPARE(model->reader()->readerCurrentPage(), 15);
    }

    void studiedNotesAndMissingDocuments()
    {
        auto model = loadedModel();
        QVERIFY(open(*model, QStringLiteral("short"), 0, true));
        QVERIFY(model->reader()->readerText().contains(QStringLiteral("Rivers carve deltas.")));
        QVERIFY(!model->reader()->readerPageIndexOK());

        QVERIFY(open(*model, QStringLiteral("gone")));
        QCOMPARE(model->reader()->readerTitle(), QStringLiteral("gone"));
        QCOMPARE(model->reader()->readerPageCount(), 0);
        QVERIFY(model->statusMessage().startsWith(QStringLiteral("No document matching 'gone'")));
        QVERIFY(model->reader()->readerText().isEmpty());
        QVERIFY(!model->reader()->isReaderLoading());
    }

    void aNewerDocumentOvertakesAnOlderOne()
    {
        QVERIFY(seedLong(QStringLiteral("long"), 45000));
        auto model = loadedModel();
        QVERIFY(m_standin.scriptFaults("{'source':{'delay':0.4,'slug':'docs'}}"));
        bool firstDone = false;
        model->startOperation([&](CancelToken token) -> QCoro::Task<> {
            co_await token.task(model->reader()->selectDocument(token, QStringLiteral("docs"), QStringLiteral("long"), 0, false, 0, true));
            firstDone = true;
        });
        QTest::qWait(100);
        QVERIFY(m_standin.scriptFaults("{'source':null}"));
        QVERIFY(open(*model, QStringLiteral("short")));
        QTRY_VERIFY(firstDone);
        QCOMPARE(model->reader()->readerTitle(), QStringLiteral("Short.txt"));
        QCOMPARE(model->reader()->readerText(), QStringLiteral("Rivers carve deltas. Deltas feed rivers."));
        QVERIFY(!model->reader()->isReaderLoading());
    }

    void tabsFollowTheOriginalAndUnsavedEditsBlockASwitch()
    {
        auto model = loadedModel();
        QList<KnowledgeSourceRow> rows = model->catalogSources();
        rows[0].hasOriginal = true;
        model->setCatalogSources(rows);
        QVERIFY(open(*model, QStringLiteral("short")));
        QCOMPARE(model->reader()->readerTab(), KnowledgeReaderTab::original);
        QVERIFY(model->selectedSourceHasOriginal());
        QVERIFY(open(*model, QStringLiteral("paged")));
        QCOMPARE(model->reader()->readerTab(), KnowledgeReaderTab::reading);
        QVERIFY(!model->selectedSourceHasOriginal());

        const qint64 nonce = model->reader()->readerScrollRestoreNonce();
        model->reader()->selectReaderTab(KnowledgeReaderTab::source);
        QCOMPARE(model->reader()->readerScrollRestoreNonce(), nonce + 1);
        model->reader()->selectReaderTab(KnowledgeReaderTab::synthesis);
        QCOMPARE(model->reader()->readerScrollRestoreNonce(), nonce + 1);
        model->reader()->selectReaderTab(KnowledgeReaderTab::source);

        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reader()->beginSourceEditing(token); }));
        QVERIFY(model->reader()->sourceEditing());
        QCOMPARE(model->reader()->repairText(), QStringLiteral("page one\fpage two\fpage three"));
        model->reader()->setRepairText(QStringLiteral("edited"));
        model->reader()->selectReaderTab(KnowledgeReaderTab::synthesis);
        QCOMPARE(model->reader()->readerTab(), KnowledgeReaderTab::source);
        QCOMPARE(model->reader()->sourceEditBlockedTab(), std::optional<KnowledgeReaderTab>(KnowledgeReaderTab::synthesis));
        model->reader()->discardEditsAndSwitchTab();
        QCOMPARE(model->reader()->readerTab(), KnowledgeReaderTab::synthesis);
        QVERIFY(!model->reader()->sourceEditing());
        QCOMPARE(model->reader()->repairText(), model->reader()->repairOriginalText());
    }

    void savingEditsReloadsTheDocument()
    {
        auto model = loadedModel();
        QVERIFY(open(*model, QStringLiteral("short")));
        model->reader()->selectReaderTab(KnowledgeReaderTab::source);
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reader()->beginSourceEditing(token); }));
        QVERIFY(!model->reader()->repairAlreadyEdited());

        model->reader()->setRepairText(QStringLiteral(" \n "));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reader()->saveSourceEdits(token); }));
        QCOMPARE(model->reader()->repairError(), QStringLiteral("The edited text is empty."));

        QVERIFY(m_standin.scriptFaults("{'repair_save':{'status':429,'error':'slow down'}}"));
        model->reader()->setRepairText(QStringLiteral("  Fixed text."));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reader()->saveSourceEdits(token); }));
        QCOMPARE(model->reader()->repairError(), QStringLiteral("Editing is busy — try again in a moment."));
        QVERIFY(model->reader()->sourceEditing());
        QVERIFY(!model->reader()->repairIsSaving());

        QVERIFY(m_standin.scriptFaults("{'repair_save':null}"));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reader()->saveSourceEdits(token); }));
        QVERIFY(!model->reader()->sourceEditing());
        QCOMPARE(model->statusMessage(), QStringLiteral("Saved edits to Short.txt."));
        QCOMPARE(model->reader()->readerText(), QStringLiteral("  Fixed text."));
        QVERIFY(!model->reader()->repairIsSaving());
    }

    void findCountsMatchesAndSteps()
    {
        auto model = loadedModel();
        QVERIFY(open(*model, QStringLiteral("short")));
        model->reader()->editReaderFindQuery(QStringLiteral("  rivers "));
        QCOMPARE(model->reader()->readerFindMatches().size(), 2);
        QCOMPARE(model->reader()->readerFindActiveIndex(), std::optional<qsizetype>(0));
        QCOMPARE(model->reader()->readerFindMatches().at(0).visibleRange, (KnowledgeCharacterRange{0, 6}));
        model->reader()->stepReaderFind(false);
        QCOMPARE(model->reader()->readerFindActiveIndex(), std::optional<qsizetype>(1));
        model->reader()->stepReaderFind(true);
        QCOMPARE(model->reader()->readerFindActiveIndex(), std::optional<qsizetype>(0));
        model->reader()->editReaderFindQuery(QStringLiteral("d"));
        QVERIFY(model->reader()->readerFindMatches().isEmpty());
        QVERIFY(!model->reader()->readerFindActiveIndex());
    }

    void findIndexSteps_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("expected");
        QTest::newRow("none forward") << -1 << 3 << true << 0;
        QTest::newRow("none backward") << -1 << 3 << false << 2;
        QTest::newRow("wraps back") << 0 << 3 << false << 2;
        QTest::newRow("wraps forward") << 2 << 3 << true << 0;
        QTest::newRow("no matches") << 0 << 0 << true << -1;
    }

    void findIndexSteps()
    {
        QFETCH(int, current);
        QFETCH(int, count);
        QFETCH(bool, forward);
        QFETCH(int, expected);
        std::optional<qsizetype> from;
        if (current >= 0)
            from = current;
        const std::optional<qsizetype> next = nextReaderFindIndex(from, count, forward);
        QCOMPARE(next.value_or(-1), qsizetype(expected));
    }

    void theOriginalTabLoadsTheStoredOriginal()
    {
        const QByteArray body = "{'base64':'" + readerPdfBytes(5).toBase64() + "','content_type':'application/pdf'}";
        QVERIFY(m_standin.call("test/knowledge/corpora/docs/documents/paged/original", "POST", body).isObject());
        auto model = loadedModel();
        QVERIFY(model->selectedSourceRow() == std::nullopt);
        QVERIFY(open(*model, QStringLiteral("short")));
        QCOMPARE(model->reader()->readerTab(), KnowledgeReaderTab::reading);
        const quint64 generation = model->reader()->originalLoadGeneration();

        // A document with a stored original opens on the Original tab with the PDF downloaded;
        // its pages widen the reader's page range.
        QVERIFY(open(*model, QStringLiteral("paged")));
        QCOMPARE(model->reader()->readerTab(), KnowledgeReaderTab::original);
        QVERIFY(model->originalLoader()->pdfDocument());
        QCOMPARE(model->originalLoader()->pdfDocument()->pageCount(), 5);
        QVERIFY(model->reader()->originalLoadGeneration() > generation);
        QVERIFY(!model->reader()->showingProposedOriginal());
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reader()->loadOriginalForSelection(token); }));
        QCOMPARE(model->reader()->readerPageCount(), 5);
        QVERIFY(model->reader()->readerCurrentPage() >= 1);

        // A staged copy inside ~/.kavo wins over the stored original; one outside is ignored.
        const QString stagedFolder = QDir::homePath() + QStringLiteral("/.kavo/staged");
        QVERIFY(QDir().mkpath(stagedFolder));
        QFile staged(stagedFolder + QStringLiteral("/Paged.pdf"));
        QVERIFY(staged.open(QIODevice::WriteOnly));
        staged.write(readerPdfBytes(2));
        staged.close();
        DocumentChangeRow row;
        row.name = QStringLiteral("Paged.pdf");
        row.stagedPath = QStringLiteral("~/.kavo/staged/Paged.pdf");
        model->reader()->setPendingStagedDocuments({row});
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reader()->loadOriginalForSelection(token); }));
        QVERIFY(model->reader()->showingProposedOriginal());
        QCOMPARE(model->originalLoader()->pdfDocument()->pageCount(), 2);
        QCOMPARE(model->originalLoader()->previewURL(), std::optional<QUrl>(QUrl::fromLocalFile(QFileInfo(staged).canonicalFilePath())));

        QTemporaryDir outside;
        QVERIFY(QFile::copy(staged.fileName(), outside.filePath(QStringLiteral("Paged.pdf"))));
        row.stagedPath = outside.filePath(QStringLiteral("Paged.pdf"));
        model->reader()->setPendingStagedDocuments({row});
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reader()->loadOriginalForSelection(token); }));
        QVERIFY(!model->reader()->showingProposedOriginal());
        QCOMPARE(model->originalLoader()->pdfDocument()->pageCount(), 5);
        QVERIFY(staged.remove());

        // A document without an original resets the loader and shows its text.
        QVERIFY(open(*model, QStringLiteral("short")));
        QCOMPARE(model->reader()->readerTab(), KnowledgeReaderTab::reading);
        QVERIFY(!model->originalLoader()->pdfDocument());
    }

    void theReadingBuildIsCachedByItsInputs()
    {
        QVERIFY(m_standin.seedDocuments(QStringLiteral("docs"),
            "[{'id':'essay','filename':'Essay.txt','text':'First part of rivers^1^.\\n\\nSecond part about Rivers.'}]"));
        auto model = loadedModel();
        QVERIFY(open(*model, QStringLiteral("essay")));
        KnowledgeReaderTypography typography;
        const int before = model->reader()->readerBuildCount();
        const KnowledgeReadingBuildResult first = model->reader()->readerBuildResult(typography, 15);
        QCOMPARE(model->reader()->readerBuildResult(typography, 15), first);
        QCOMPARE(model->reader()->readerBuildCount(), before + 1);
        QCOMPARE(first.visiblePlainText, QStringLiteral("First part of rivers1.\nSecond part about Rivers."));
        QCOMPARE(first.blocks.size(), 2);
        QCOMPARE(first.blocks.at(1).id, QStringLiteral("block-1"));
        QCOMPARE(first.blocks.at(1).visibleRange.start, qsizetype(22));
        QCOMPARE(first.attributed.text, first.visiblePlainText);
        QCOMPARE(first.visibleToAttributed.size(), first.visiblePlainText.size());

        // Find searches the visible text; changing only the active match rebuilds.
        model->reader()->editReaderFindQuery(QStringLiteral("rivers"));
        QCOMPARE(model->reader()->readerFindMatches().size(), 2);
        QCOMPARE(model->reader()->readerFindMatches().at(1).visibleRange, (KnowledgeCharacterRange{41, 47}));
        QCOMPARE(model->reader()->activeReaderFindRange(), std::optional<KnowledgeCharacterRange>(KnowledgeCharacterRange{14, 20}));
        const KnowledgeReadingBuildResult found = model->reader()->readerBuildResult(typography, 15);
        model->reader()->stepReaderFind(true);
        QCOMPARE(model->reader()->activeReaderFindRange(), std::optional<KnowledgeCharacterRange>(KnowledgeCharacterRange{41, 47}));
        const KnowledgeReadingBuildResult stepped = model->reader()->readerBuildResult(typography, 15);
        const int afterStep = model->reader()->readerBuildCount();
        model->reader()->readerBuildResult(typography, 15);
        QCOMPARE(model->reader()->readerBuildCount(), afterStep);
        QVERIFY(found.attributed.characterFormats != stepped.attributed.characterFormats);
        typography.lineSpacing = KnowledgeReaderLineSpacing::relaxed;
        model->reader()->readerBuildResult(typography, 15);
        QCOMPARE(model->reader()->readerBuildCount(), afterStep + 1);
        model->reader()->setReaderFindActiveIndex(std::nullopt);
        QVERIFY(!model->reader()->activeReaderFindRange());

        // The Text tab builds the source presentation: one monospaced block.
        model->reader()->selectReaderTab(KnowledgeReaderTab::source);
        const QList<KnowledgeReadingBlock> blocks = model->reader()->readerBlocks();
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks.first().id, QStringLiteral("source-0"));
    }

    void readingBuildHighlightsMatches()
    {
        const QString text = QStringLiteral("Tides \U0001F30A tides.\n\nMore tides");
        const QList<KnowledgeReaderFindMatch> matches = findReaderMatches(
            KnowledgeReadingText::build(text, KnowledgeReaderFontChoice::system, KnowledgeReaderLineSpacing::standard,
                                        Qt::black, Qt::gray, 0, 13, {}, std::nullopt).visiblePlainText,
            QStringLiteral("tides"));
        QCOMPARE(matches.size(), 3);
        const KnowledgeReadingBuildResult none = KnowledgeReadingText::build(text, KnowledgeReaderFontChoice::system,
            KnowledgeReaderLineSpacing::standard, Qt::black, Qt::gray, 0, 13, matches, std::nullopt);
        const KnowledgeReadingBuildResult active = KnowledgeReadingText::build(text, KnowledgeReaderFontChoice::system,
            KnowledgeReaderLineSpacing::standard, Qt::black, Qt::gray, 0, 13, matches, 1);
        auto highlights = [](const KnowledgeReadingBuildResult& result) {
            QList<QPair<int, int>> alphas;
            for (const QTextLayout::FormatRange& range : result.attributed.characterFormats) {
                if (range.format.hasProperty(QTextFormat::BackgroundBrush))
                    alphas.append({range.start, qRound(range.format.background().color().alphaF() * 100)});
            }
            return alphas;
        };
        QCOMPARE(highlights(none), (QList<QPair<int, int>>{{0, 25}, {9, 25}, {21, 25}}));
        QCOMPARE(highlights(active), (QList<QPair<int, int>>{{0, 25}, {9, 55}, {21, 25}}));
        QCOMPARE(none.blocks.size(), 2);

        const KnowledgeReadingBuildResult empty = KnowledgeReadingText::buildSourcePresentation(
            QString(), Qt::black, Qt::gray, {}, std::nullopt, 13);
        QVERIFY(empty.visiblePlainText.isEmpty());
        QCOMPARE(empty.blocks.size(), 1);
        QCOMPARE(empty.blocks.first().visibleRange, (KnowledgeCharacterRange{0, 0}));
        QVERIFY(KnowledgeReadingText::build(QString(), KnowledgeReaderFontChoice::system,
                                            KnowledgeReaderLineSpacing::standard, Qt::black, Qt::gray, 0, 13, {},
                                            std::nullopt).blocks.isEmpty());
    }

    void editorLoadReplies_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("error");
        QTest::newRow("ok without text") << QByteArray("{'repair':{'status':200,'body':'{\\\"ok\\\":true}'}}") << true << QString();
        QTest::newRow("refused without words") << QByteArray("{'repair':{'status':200,'body':'{\\\"ok\\\":false}'}}") << false
                                               << QStringLiteral("This source cannot be edited.");
        QTest::newRow("refused with words") << QByteArray("{'repair':{'status':200,'body':'{\\\"ok\\\":false,\\\"error\\\":\\\"Scanned\\\"}'}}")
                                            << false << QStringLiteral("Scanned");
        QTest::newRow("not an object") << QByteArray("{'repair':{'status':200,'body':'[1]'}}") << false
                                       << QStringLiteral("Could not load the source text to edit.");
    }

    void editorLoadReplies()
    {
        QFETCH(QByteArray, fault);
        QFETCH(bool, opens);
        QFETCH(QString, error);
        auto model = loadedModel();
        QVERIFY(open(*model, QStringLiteral("short")));
        model->reader()->selectReaderTab(KnowledgeReaderTab::source);
        QVERIFY(m_standin.scriptFaults(fault.constData()));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->reader()->beginSourceEditing(token); }));
        QCOMPARE(model->reader()->sourceEditing(), opens);
        QCOMPARE(model->reader()->repairError(), error);
        QVERIFY(model->reader()->repairText().isEmpty());
        QVERIFY(!model->reader()->repairIsLoading());
    }

    void selectedFolderEmptiness()
    {
        auto model = m_standin.makeModel();
        QVERIFY(m_standin.seedFolder("{'slug':'empty','label':'Empty'}"));
        QVERIFY(KnowledgeStandinFixture::run([&model](CancelToken token) { return model->loadCorpora(token, false); }));
        QVERIFY(!model->selectedFolderIsEmpty());
        model->setSelectedSlug(QStringLiteral("empty"));
        QVERIFY(model->selectedFolderIsEmpty());
        model->setCatalogSources({KnowledgeSourceRow{}});
        QVERIFY(!model->selectedFolderIsEmpty());
        QCOMPARE(KnowledgeLibraryReader::readerTabTitle(KnowledgeReaderTab::source), QStringLiteral("Text"));
        QCOMPARE(KnowledgeLibraryReader::readerTabTitle(KnowledgeReaderTab::synthesis), QStringLiteral("Summary"));
    }
};

KAVO_TEST(TestKnowledgeReader)
#include "TestKnowledgeReader.moc"
