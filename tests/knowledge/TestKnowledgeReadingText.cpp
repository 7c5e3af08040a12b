#include "knowledge/KnowledgeReaderFind.h"
#include "knowledge/KnowledgeReaderText.h"
#include "knowledge/KnowledgeReaderTypography.h"
#include "knowledge/KnowledgeReadingText.h"
#include "support/TestRegistry.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QSet>
#include <QTest>

// The reading text builder and the reader's typography: blocks, merges, kinds, inline styles,
// footnote marks, offsets, find highlights and the stored settings.
class TestKnowledgeReadingText : public QObject
{
    Q_OBJECT
private:
    static KnowledgeReadingBuildResult built(const QString& text, const QList<KnowledgeReaderFindMatch>& matches = {},
                                             std::optional<qsizetype> active = std::nullopt)
    {
        return KnowledgeReadingText::build(text, KnowledgeReaderFontChoice::system, KnowledgeReaderLineSpacing::standard,
                                           Qt::black, Qt::gray, 0, 13, matches, active);
    }

    static QList<QTextLayout::FormatRange> backgroundsOf(const KnowledgeReadingBuildResult& result)
    {
        QList<QTextLayout::FormatRange> ranges;
        for (const QTextLayout::FormatRange& range : result.attributed.characterFormats) {
            if (range.format.hasProperty(QTextFormat::BackgroundBrush) && !range.format.hasProperty(QTextFormat::FontFamilies))
                ranges.append(range);
        }
        return ranges;
    }

private slots:
    void emptyTextBuildsNothing()
    {
        const KnowledgeReadingBuildResult result = built(QString());
        QVERIFY(result.attributed.text.isEmpty());
        QVERIFY(result.visiblePlainText.isEmpty());
        QVERIFY(result.visibleToAttributed.isEmpty());
        QVERIFY(result.blocks.isEmpty());
        const KnowledgeReadingBuildResult source =
            KnowledgeReadingText::buildSourcePresentation(QString(), Qt::black, Qt::gray, {}, std::nullopt, 13);
        QCOMPARE(source.blocks.size(), 1);
        QCOMPARE(source.blocks.first().id, QStringLiteral("source-0"));
        QCOMPARE(source.blocks.first().visibleRange, (KnowledgeCharacterRange{0, 0}));
    }

    void blocksAndKinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<QString>("firstTitle");
        const int paragraph = int(KnowledgeReadingBlockKind::paragraph);
        const int heading = int(KnowledgeReadingBlockKind::heading);
        QTest::newRow("broken-lower") << "The river ran\n\nthrough the valley." << "The river ran through the valley."
                                      << QList<int>{paragraph} << QString();
        QTest::newRow("broken-comma") << "First part,\n\nSecond part." << "First part, Second part."
                                      << QList<int>{paragraph} << QString();
        QTest::newRow("capital-stays") << "One sentence.\n\nAnother one." << "One sentence.\nAnother one."
                                       << QList<int>{paragraph, paragraph} << QString();
        QTest::newRow("colon-heading") << "Methods:\n\nWe measured it." << "Methods:\nWe measured it."
                                       << QList<int>{heading, paragraph} << QStringLiteral("Methods:");
        QTest::newRow("capital-heading") << "RIVER DELTA\n\nText." << "RIVER DELTA\nText."
                                         << QList<int>{heading, paragraph} << QStringLiteral("RIVER DELTA");
        QTest::newRow("mixed-case") << "River Delta" << "River Delta" << QList<int>{paragraph} << QString();
        QTest::newRow("too-short") << "AB" << "AB" << QList<int>{paragraph} << QString();
        QTest::newRow("hash-heading") << "## Results\n\nBody." << "Results\nBody." << QList<int>{heading, paragraph}
                                      << QStringLiteral("Results");
        QTest::newRow("bullet") << "Items follow here now\n  - first" << "Items follow here now\n  \u2022 first"
                                << QList<int>{int(KnowledgeReadingBlockKind::poetry)} << QString();
        QTest::newRow("link") << "See [the site](https://example.org) now." << "See the site now."
                              << QList<int>{paragraph} << QString();
        QTest::newRow("quote") << "> Quoted words" << "Quoted words" << QList<int>{int(KnowledgeReadingBlockKind::blockquote)}
                               << QString();
        QTest::newRow("code-two-tabs") << "int a;\n\tb();\n\tc();\nd;\ne;" << "int a;\n\tb();\n\tc();\nd;\ne;"
                                       << QList<int>{int(KnowledgeReadingBlockKind::code)} << QString();
        QTest::newRow("code-one-tab") << "int a;\n\tb();\nc;\nd;\ne;" << "int a;\n\tb();\nc;\nd;\ne;"
                                      << QList<int>{int(KnowledgeReadingBlockKind::poetry)} << QString();
        QTest::newRow("footnote") << "A claim.^12^ More." << "A claim.12 More." << QList<int>{paragraph} << QString();
    }

    void blocksAndKinds()
    {
        QFETCH(QString, text);
        QFETCH(QString, visible);
        QFETCH(QList<int>, kinds);
        QFETCH(QString, firstTitle);
        const KnowledgeReadingBuildResult result = built(text);
        QCOMPARE(result.visiblePlainText, visible);
        QCOMPARE(result.attributed.text, visible);
        QCOMPARE(result.visibleToAttributed.size(), visible.size());
        QList<int> actual;
        for (const KnowledgeReadingBlock& block : result.blocks)
            actual.append(int(block.kind));
        QCOMPARE(actual, kinds);
        QCOMPARE(result.blocks.first().outlineTitle.value_or(QString()), firstTitle);
        QCOMPARE(result.blocks.first().id, QStringLiteral("block-0"));
        QCOMPARE(result.blocks.last().visibleRange.end, visible.size());
        const auto outline = KnowledgeReadingText::outlineEntries(result.blocks);
        QCOMPARE(outline.isEmpty(), firstTitle.isEmpty());
    }

    void versesFormOnePoem()
    {
        QStringList lines;
        for (int i = 0; i < 12; ++i)
            lines.append(QStringLiteral("a short line of verse %1").arg(i));
        const KnowledgeReadingBuildResult result =
            KnowledgeReadingText::build(lines.join(u'\n'), KnowledgeReaderFontChoice::system,
                                        KnowledgeReaderLineSpacing::relaxed, Qt::black, Qt::gray, 0, 13, {}, std::nullopt);
        QCOMPARE(result.blocks.size(), 1);
        QCOMPARE(result.blocks.first().kind, KnowledgeReadingBlockKind::poetry);
        QCOMPARE(result.attributed.paragraphFormats.first().format.lineHeight(), 20.0);
    }

    void inlineSegments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("styles"); // b, i, c or p per segment
        QTest::newRow("code") << "Call `run` now" << QStringList{"Call ", "run", " now"} << "pcp";
        QTest::newRow("bold-italic") << "**strong** and *soft* and _under_"
                                     << QStringList{"strong", " and ", "soft", " and ", "under"} << "bpipi";
        QTest::newRow("no-nesting") << "**a _b_ c**" << QStringList{"a _b_ c"} << "b";
        QTest::newRow("plain") << "nothing here" << QStringList{"nothing here"} << "p";
    }

    void inlineSegments()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, texts);
        QFETCH(QString, styles);
        const QList<KnowledgeReadingText::InlineStyleSegment> segments = KnowledgeReadingText::inlineSegments(text);
        QCOMPARE(segments.size(), texts.size());
        for (qsizetype i = 0; i < segments.size(); ++i) {
            QCOMPARE(segments.at(i).text, texts.at(i));
            const QChar style = segments.at(i).isBold ? u'b' : segments.at(i).isItalic ? u'i' : segments.at(i).isCode ? u'c' : u'p';
            QCOMPARE(style, styles.at(i));
        }
    }

    void codeSegmentSitsOnABackground()
    {
        const KnowledgeReadingBuildResult result = built(QStringLiteral("Call `run` now"));
        QCOMPARE(result.visiblePlainText, QStringLiteral("Call run now"));
        bool found = false;
        for (const QTextLayout::FormatRange& range : result.attributed.characterFormats) {
            if (range.start == 5 && range.length == 3) {
                found = true;
                QVERIFY(range.format.hasProperty(QTextFormat::BackgroundBrush));
                QVERIFY(QFontInfo(range.format.font()).fixedPitch());
            }
        }
        QVERIFY(found);
    }

    void findHighlights_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("active");
        QTest::addColumn<QList<int>>("starts");
        QTest::addColumn<QList<int>>("lengths");
        QTest::addColumn<QList<int>>("alphas"); // per cent
        QTest::newRow("two-cases") << "Delta and DELTA" << " de " << 1 << QList<int>{0, 10} << QList<int>{2, 2}
                                   << QList<int>{25, 55};
        QTest::newRow("no-active") << "Delta and DELTA" << "delta" << -1 << QList<int>{0, 10} << QList<int>{5, 5}
                                   << QList<int>{25, 25};
        QTest::newRow("one-letter") << "Delta" << "d" << 0 << QList<int>{} << QList<int>{} << QList<int>{};
        QTest::newRow("emoji-before") << "\U0001F600 river" << "river" << 0 << QList<int>{3} << QList<int>{5}
                                      << QList<int>{55};
        QTest::newRow("emoji-ends-text") << "see \U0001F600" << "e \U0001F600" << 0 << QList<int>{2} << QList<int>{4}
                                         << QList<int>{55};
    }

    void findHighlights()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(int, active);
        QFETCH(QList<int>, starts);
        QFETCH(QList<int>, lengths);
        QFETCH(QList<int>, alphas);
        const QList<KnowledgeReaderFindMatch> matches = KnowledgeReadingText::findMatches(built(text).visiblePlainText, query);
        QCOMPARE(matches.size(), starts.size());
        const KnowledgeReadingBuildResult result =
            built(text, matches, active < 0 ? std::nullopt : std::optional<qsizetype>(active));
        const QList<QTextLayout::FormatRange> highlights = backgroundsOf(result);
        QCOMPARE(highlights.size(), starts.size());
        for (qsizetype i = 0; i < highlights.size(); ++i) {
            QCOMPARE(highlights.at(i).start, starts.at(i));
            QCOMPARE(highlights.at(i).length, lengths.at(i));
            QCOMPARE(qRound(highlights.at(i).format.background().color().alphaF() * 100), alphas.at(i));
        }
    }

    void rangesAndStepping()
    {
        const QList<qsizetype> table{0, 1, 3, 4, 6, 7, 9, 10, 12, 13};
        QCOMPARE(KnowledgeReadingText::attributedRangeOfMatch({2, 5}, table), (KnowledgeCharacterRange{3, 7}));
        QCOMPARE(KnowledgeReadingText::attributedRangeOfMatch({8, 10}, table), (KnowledgeCharacterRange{12, 14}));
        QVERIFY(!KnowledgeReadingText::attributedRangeOfMatch({8, 11}, table));
        QVERIFY(!KnowledgeReadingText::attributedRangeOfMatch({3, 3}, table));
        QVERIFY(!KnowledgeReadingText::attributedRangeOfMatch({0, 1}, {}));
        QCOMPARE(KnowledgeReadingText::nextFindIndex(2, 3, true), std::optional<qsizetype>(0));
        QCOMPARE(KnowledgeReadingText::nextFindIndex(0, 3, false), std::optional<qsizetype>(2));
        QCOMPARE(KnowledgeReadingText::nextFindIndex(std::nullopt, 3, false), std::optional<qsizetype>(2));
        QVERIFY(!KnowledgeReadingText::nextFindIndex(1, 0, true));
    }

    // A text that arrives in pieces builds what the whole text builds, wherever the pieces end:
    // inside a line, a CR LF pair, trailing spaces, a blank line or a footnote mark, before a
    // paragraph that joins the previous one, and around headings, verse and code.
    void growingBuildMatchesAWholeBuild_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("paragraphs") << QStringLiteral("RIVER NOTES\n\nThe river ran\n\nthrough the valley, \n\n"
                                                      "and on.^1^ More [^a] text.\n\n\n\nAnother one.  \t\n\n## Head\n\n"
                                                      "Salt marsh\nmud flat\n\n    let x = 1;\n    x += 2;\n\nEnd");
        QTest::newRow("line ends") << QStringLiteral("One,\r\n\r\ntwo\r\rthree\r\n \r\nFour:\n\t\nfive\r\n\r\n\r\n"
                                                     "> quoted\n> more\n\nlast\r");
        QTest::newRow("spaces and marks") << QStringLiteral("  \n\n  lead **bold** and *it* `code`\n\n\u00a0\n\n"
                                                            "- item\n- item two\n\nlower start\n\nx^12^y\n\n");
        QTest::newRow("no blank lines") << QStringLiteral("line one\nline two\nline three");
    }
    void growingBuildMatchesAWholeBuild()
    {
        QFETCH(QString, text);
        const auto whole = [](const QString& raw) {
            return KnowledgeReadingText::build(KnowledgeReaderText::normalized(raw), KnowledgeReaderFontChoice::charter,
                                               KnowledgeReaderLineSpacing::relaxed, Qt::black, Qt::gray, 2, 14, {},
                                               std::nullopt);
        };
        const auto same = [](const KnowledgeReadingBuildResult& grown, const KnowledgeReadingBuildResult& built) {
            return grown.attributed == built.attributed && grown.visiblePlainText == built.visiblePlainText
                && grown.visibleToAttributed == built.visibleToAttributed && grown.blocks == built.blocks;
        };
        for (qsizetype first = 0; first <= text.size(); ++first) {
            for (const qsizetype second : {first, std::min(text.size(), first + 1), std::min(text.size(), first + 7)}) {
                KnowledgeReadingText::GrowingBuild growing(false, KnowledgeReaderFontChoice::charter,
                                                           KnowledgeReaderLineSpacing::relaxed, Qt::black, Qt::gray, 2, 14);
                for (const qsizetype cut : {first, second, text.size()}) {
                    growing.update(text.left(cut));
                    if (!same(growing.result(), whole(text.left(cut))))
                        QFAIL(qPrintable(QStringLiteral("differs at %1 of pieces ending %2, %3").arg(cut).arg(first).arg(second)));
                    // What is settled never changes as the text grows.
                    QVERIFY(growing.settledLength() <= growing.result().attributed.text.size());
                }
            }
        }
        // A text that is not a continuation is built from the start.
        KnowledgeReadingText::GrowingBuild growing(false, KnowledgeReaderFontChoice::charter,
                                                   KnowledgeReaderLineSpacing::relaxed, Qt::black, Qt::gray, 2, 14);
        QVERIFY(!growing.update(text));
        QVERIFY(growing.update(text + QStringLiteral("\n\nMore.")));
        QVERIFY(!growing.update(QStringLiteral("Other text.")));
        QVERIFY(same(growing.result(), whole(QStringLiteral("Other text."))));
    }

    void settledPartStaysWhileTheTextGrows()
    {
        QStringList paragraphs;
        for (int i = 0; i < 40; ++i)
            paragraphs.append(QStringLiteral("Paragraph %1 about the delta.").arg(i));
        const QString text = paragraphs.join(QStringLiteral("\n\n"));
        KnowledgeReadingText::GrowingBuild growing(false, KnowledgeReaderFontChoice::system,
                                                   KnowledgeReaderLineSpacing::standard, Qt::black, Qt::gray, 0, 13);
        growing.update(text.left(text.size() / 2));
        const qsizetype settled = growing.settledLength();
        QVERIFY(settled > text.size() / 3);
        const QString before = growing.result().attributed.text.left(settled);
        QVERIFY(growing.update(text));
        QCOMPARE(growing.result().attributed.text.left(settled), before);
        QCOMPARE(growing.result().attributed.text.at(growing.settledLength()), u'\n');
        QCOMPARE(growing.result().blocks.size(), 40);
    }

    void foldedFindFindsWhatTheCaseInsensitiveSearchFinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::newRow("ascii") << QStringLiteral("Delta delta DELTA deltadelta") << QStringLiteral("delta");
        QTest::newRow("latin") << QStringLiteral("Ökonomie ÖKONOMIE straße STRASSE µm ΜΜ") << QStringLiteral("ökonomie");
        QTest::newRow("sharp s") << QStringLiteral("Straße strasse") << QStringLiteral("ss");
        QTest::newRow("micro") << QStringLiteral("5 µm and 5 μm") << QStringLiteral("µm");
        QTest::newRow("combining") << QStringLiteral("cafe\u0301 CAFE") << QStringLiteral("cafe");
        QTest::newRow("greek query") << QStringLiteral("ΔΈΛΤΑ δέλτα") << QStringLiteral("δέλτα");
        QTest::newRow("overlap") << QStringLiteral("aaaa") << QStringLiteral("aa");
        QTest::newRow("short") << QStringLiteral("a a") << QStringLiteral(" a ");
    }
    void foldedFindFindsWhatTheCaseInsensitiveSearchFinds()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QCOMPARE(findReaderMatches(text, readerFindFoldedText(text), query), findReaderMatches(text, query));
    }

    void storedTypography_data()
    {
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("spacing");
        QTest::addColumn<int>("lineSpacing");
        QTest::newRow("serif") << "serif" << int(KnowledgeReaderFontChoice::newYork) << "compact"
                               << int(KnowledgeReaderLineSpacing::compact);
        QTest::newRow("sans") << "sans" << int(KnowledgeReaderFontChoice::system) << "relaxed"
                              << int(KnowledgeReaderLineSpacing::relaxed);
        QTest::newRow("capitalised") << "Georgia" << int(KnowledgeReaderFontChoice::system) << ""
                                     << int(KnowledgeReaderLineSpacing::standard);
        QTest::newRow("raw") << "georgia" << int(KnowledgeReaderFontChoice::georgia) << "Relaxed"
                             << int(KnowledgeReaderLineSpacing::standard);
        QTest::newRow("empty") << "" << int(KnowledgeReaderFontChoice::system) << "standard"
                               << int(KnowledgeReaderLineSpacing::standard);
    }

    void storedTypography()
    {
        QFETCH(QString, font);
        QFETCH(int, choice);
        QFETCH(QString, spacing);
        QFETCH(int, lineSpacing);
        QCOMPARE(int(knowledgeReaderStoredFontChoice(font)), choice);
        QCOMPARE(int(knowledgeReaderStoredLineSpacing(spacing)), lineSpacing);
        KnowledgeReaderTypography reading;
        KnowledgeReaderTypography source;
        source.isSourcePresentation = true;
        QVERIFY(!(reading == source));
    }

    void readingFontsResolveToDistinctInstalledFamilies()
    {
        QSet<QString> families;
        for (KnowledgeReaderFontChoice choice : knowledgeReaderFontChoices()) {
            const QFont font = knowledgeReaderFont(choice, false, 14);
            const QString resolved = QFontInfo(font).family();
            if (choice != KnowledgeReaderFontChoice::system) {
                QVERIFY2(QFontDatabase::hasFamily(knowledgeReaderInstalledFamily(choice)),
                         qPrintable(knowledgeReaderInstalledFamily(choice)));
                QCOMPARE(resolved, knowledgeReaderInstalledFamily(choice));
            }
            families.insert(resolved);
        }
        QCOMPARE(families.size(), knowledgeReaderFontChoices().size());
        QVERIFY(QFontInfo(knowledgeReaderFont(KnowledgeReaderFontChoice::menlo, true, 14)).bold());
        QVERIFY(QFontInfo(knowledgeReaderFont(KnowledgeReaderFontChoice::menlo, false, 14)).fixedPitch());
        QCOMPARE(knowledgeReaderFontFamily(KnowledgeReaderFontChoice::newYork), std::optional<QString>(QStringLiteral("New York")));
        QCOMPARE(knowledgeReaderFontCategoryTitle(knowledgeReaderFontCategory(KnowledgeReaderFontChoice::optima)),
                 QStringLiteral("Sans-serif"));
    }
};

KAVO_TEST(TestKnowledgeReadingText)
#include "TestKnowledgeReadingText.moc"
