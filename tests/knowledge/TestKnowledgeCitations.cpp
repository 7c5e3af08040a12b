#include "KnowledgeTestJson.h"

#include "chat/bubbles/KnowledgeCitation.h"
#include "platform/Sha256HexDigits.h"
#include "support/TestMetaTypes.h"
#include "support/TestRegistry.h"
#include "text/GraphemeText.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QRegularExpressionMatchIterator>
#include <QSet>
#include <QStringList>
#include <QTest>

#include <optional>

namespace {

// id, label, slug, sourceName, query and page of each citation, one line each.
QStringList citationTestLines(const QList<KnowledgeCitation>& citations)
{
    QStringList lines;
    for (const KnowledgeCitation& c : citations) {
        lines.append(QStringList{c.id, c.label, c.corpusSlug, c.sourceName, c.query,
            c.page ? QString::number(*c.page) : QStringLiteral("-")}
                         .join(QStringLiteral(" ; ")));
        if (!c.sourceSlug.isEmpty())
            lines.append(QStringLiteral("unexpected source slug"));
    }
    return lines;
}

// The citations the bracket pattern the parser follows finds, with its regular expression: the
// parser's one-pass scan must find the same ones.
QStringList bracketPatternCitations(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\[([^\\]]+)\\s*>\\s*([^\\]]+)\\]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression pagePattern(QStringLiteral("^\\s*(?:\\(L\\d+-\\d+\\))?\\s*p\\.\\s*(\\d+)"),
                                                QRegularExpression::UseUnicodePropertiesOption
                                                    | QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = text.trimmed();
    QStringList found;
    QStringList keys;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(trimmed);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString folder = GraphemeText::trimmedSpaces(match.captured(1));
        const QString document = GraphemeText::trimmedSpaces(match.captured(2));
        const QRegularExpressionMatch pageMatch = pagePattern.match(QStringView(trimmed).mid(match.capturedEnd(0)));
        bool ok = false;
        const qint64 page = pageMatch.hasMatch() ? pageMatch.captured(1).toLongLong(&ok, 10) : 0;
        const QString key = folder + QLatin1Char('|') + document + QLatin1Char('|') + QString::number(ok ? page : 0);
        if (folder.isEmpty() || document.isEmpty() || keys.contains(key))
            continue;
        keys.append(key);
        QString label = folder.trimmed() + QStringLiteral(" \u203A ") + document.trimmed();
        if (ok && page >= 1)
            label += QStringLiteral(" \u00B7 p. ") + QString::number(page);
        found.append(label);
    }
    return found;
}

} // namespace

// Citations parsed out of answer texts, folder slugs made from folder names, and the label
// lookups.
class TestKnowledgeCitations : public QObject
{
    Q_OBJECT
private slots:
    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("page") << "As shown [Research > paper.pdf] p. 12."
                              << QStringList{"Research|paper.pdf-0 ; Research \u203A paper.pdf \u00B7 p. 12 ; research ; "
                                             "paper.pdf ; paper.pdf ; 12"};
        QTest::newRow("line marker and capital P") << "[Research > paper.pdf] (L3-9) P. 4"
                                                   << QStringList{"Research|paper.pdf-0 ; Research \u203A paper.pdf "
                                                                  "\u00B7 p. 4 ; research ; paper.pdf ; paper.pdf ; 4"};
        QTest::newRow("page not right after") << "[Research > paper.pdf] see p. 4"
                                              << QStringList{"Research|paper.pdf-0 ; Research \u203A paper.pdf ; research "
                                                             "; paper.pdf ; paper.pdf ; -"};
        QTest::newRow("synthesis queries the folder")
            << "[Research > synthesis] and [Research > Synthesis]"
            << QStringList{"Research|synthesis-0 ; Research \u203A synthesis ; research ; synthesis ; Research ; -",
                   "Research|Synthesis-1 ; Research \u203A Synthesis ; research ; Synthesis ; Research ; -"};
        QTest::newRow("last separator splits") << "[A > B > C]"
                                               << QStringList{"A > B|C-0 ; A > B \u203A C ; a_b ; C ; C ; -"};
        QTest::newRow("duplicates and pages")
            << "[F > d] p. 3 then [F > d] p. 3 and [F > d] p. 4"
            << QStringList{"F|d-0 ; F \u203A d \u00B7 p. 3 ; f ; d ; d ; 3", "F|d-1 ; F \u203A d \u00B7 p. 4 ; f ; d ; d ; 4"};
        QTest::newRow("page 0 is no page and a duplicate") << "[F > d] p. 0 and [F > d]"
                                                           << QStringList{"F|d-0 ; F \u203A d ; f ; d ; d ; -"};
        QTest::newRow("spaces inside brackets trimmed") << "[  Notes \t>\t  a b.md  ]"
                                                        << QStringList{"Notes|a b.md-0 ; Notes \u203A a b.md ; notes ; a b.md "
                                                                       "; a b.md ; -"};
        QTest::newRow("empty sides give nothing") << "[ > doc] [folder > ] [>]" << QStringList();
        QTest::newRow("white space only") << " \n\t " << QStringList();
        QTest::newRow("page too large") << "[F > d] p. 99999999999999999999"
                                        << QStringList{"F|d-0 ; F \u203A d ; f ; d ; d ; -"};
        QTest::newRow("plain text") << "No citations here > none" << QStringList();
    }

    void parsing()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(citationTestLines(parseKnowledgeCitations(text, 8)), expected);
    }

    void scanFindsWhatThePatternFinds()
    {
        // Short random texts over the characters that matter, against the pattern itself.
        const QString alphabet = QStringLiteral("[]>> ab\n\t\u3000p.P1(L-)\u0661");
        QRandomGenerator random(35);
        for (int round = 0; round < 40000; ++round) {
            QString text;
            const int length = int(random.bounded(1, 24));
            for (int i = 0; i < length; ++i)
                text += alphabet.at(int(random.bounded(int(alphabet.size()))));
            QStringList parsed;
            for (const KnowledgeCitation& citation : parseKnowledgeCitations(text, 1000))
                parsed.append(citation.label);
            const QStringList expected = bracketPatternCitations(text);
            QVERIFY2(parsed == expected, qPrintable(QStringLiteral("%1: %2 / %3")
                                                        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)),
                                                             parsed.join(QLatin1Char(',')), expected.join(QLatin1Char(',')))));
        }
    }

    // Texts that make a scan per bracket quadratic; their time is measured by
    // bench/kavo_bench_hostile_text.
    void hostileTextParsesInLinearTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("citations");
        QTest::newRow("unclosed brackets") << QString(200'000, QLatin1Char('[')) << 0;
        QTest::newRow("unclosed with arrows") << QStringLiteral("[a>").repeated(70'000) << 0;
        QTest::newRow("one bracket, many arrows") << QStringLiteral("[") + QStringLiteral("a>").repeated(100'000) + QStringLiteral("]") << 1;
        QTest::newRow("closed citations") << QStringLiteral("[F > d] ").repeated(25'000) << 1;
    }

    void hostileTextParsesInLinearTime()
    {
        QFETCH(QString, text);
        QFETCH(int, citations);
        QCOMPARE(parseKnowledgeCitations(text, 1'000'000).size(), citations);
    }

    void stopsAtTheLimit()
    {
        QString text;
        for (int i = 0; i < 10; ++i)
            text += QStringLiteral("[Folder > doc%1.md] ").arg(i);
        const QList<KnowledgeCitation> citations = parseKnowledgeCitations(text, 8);
        QCOMPARE(citations.size(), 8);
        QCOMPARE(citations.last().sourceName, QStringLiteral("doc7.md"));
        QCOMPARE(citations.last().id, QStringLiteral("Folder|doc7.md-7"));
        QVERIFY(parseKnowledgeCitations(text, 0).isEmpty());
    }

    void equalityCoversPage()
    {
        const auto a = parseKnowledgeCitations(QStringLiteral("[F > d] p. 2"), 8).front();
        auto b = a;
        b.page.reset();
        QVERIFY(a != b);
        QCOMPARE((QSet<KnowledgeCitation>{a, b, a}).size(), 2);
    }

    void slugs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("expected");
        QTest::newRow("accents and dash") << QStringLiteral("\u00C9t\u00E9 2024 \u2014 Notes") << 60 << "ete_2024_notes";
        QTest::newRow("ligature") << QStringLiteral("O\uFB03ce  Files") << 60 << "office_files";
        QTest::newRow("underscore runs") << "__Alpha___Beta__" << 60 << "alpha_beta";
        QTest::newRow("hyphen kept") << " Q3-Report " << 60 << "q3-report";
        QTest::newRow("80 letters cut") << QString(80, QLatin1Char('A')) << 60 << QString(60, QLatin1Char('a'));
        QTest::newRow("cut may end in underscore") << "abcd efgh" << 5 << "abcd_";
        QTest::newRow("empty") << "" << 60 << "corpus_e3b0c442";
        QTest::newRow("blank hashes the trimmed name") << "   " << 60 << "corpus_e3b0c442";
        QTest::newRow("non-Latin") << QStringLiteral("\u6771\u4EAC") << 60 << "corpus_130016b2";
        QTest::newRow("Cyrillic") << QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442") << 60 << "corpus_dd679c0b";
    }

    void slugs()
    {
        QFETCH(QString, name);
        QFETCH(int, maxLength);
        QFETCH(QString, expected);
        QCOMPARE(normalizedCorpusSlug(name, maxLength), expected);
    }

    void sha256Digits()
    {
        const QStringList digits =
            sha256HexDigits(QCryptographicHash::hash(QByteArray("abc"), QCryptographicHash::Sha256));
        QCOMPARE(digits.size(), 32);
        QCOMPARE(digits.first(), QStringLiteral("ba"));
        QCOMPARE(digits.join(QString()),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QCOMPARE(sha256HexDigits(QByteArray("\x0f", 1)), QStringList{"0f"});
    }

    void corpusLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("folder");
        QTest::newRow("with page") << QStringLiteral("Research \u203A paper.pdf \u00B7 p. 12") << "Research";
        QTest::newRow("no separator") << "  Research  " << "Research";
        QTest::newRow("folder holding the separator") << QStringLiteral("A \u203A B \u203A doc") << "A";
    }

    void corpusLabel()
    {
        QFETCH(QString, label);
        QFETCH(QString, folder);
        QCOMPARE(citationCorpusLabel(label), folder);
    }

    void slugMatchingLabel_data()
    {
        QTest::addColumn<std::optional<QString>>("label");
        QTest::addColumn<std::optional<QString>>("slug");
        QTest::newRow("padded lower case") << std::optional<QString>("  research ") << std::optional<QString>("research");
        QTest::newRow("accent differs") << std::optional<QString>(QStringLiteral("Caf\u00E9")) << std::optional<QString>();
        QTest::newRow("blank") << std::optional<QString>("  ") << std::optional<QString>();
        QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
    }

    void slugMatchingLabel()
    {
        QFETCH(std::optional<QString>, label);
        QFETCH(std::optional<QString>, slug);
        const QList<QPair<QString, QString>> pairs{{"research", " Research "}, {"cafe", "Cafe"}, {"second", "research"}};
        QCOMPARE(corpusSlugMatchingLabel(label, pairs), slug);
    }
};

KAVO_TEST(TestKnowledgeCitations)
#include "TestKnowledgeCitations.moc"
