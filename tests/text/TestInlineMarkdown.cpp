#include "text/InlineMarkdown.h"
#include "support/ChatFixtures.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QTest>

namespace {

MarkdownStyledText style(const QString& source, const QFont& font = MarkdownFonts::system(14))
{
    const MarkdownColors& colors = kTestMarkdownColors;
    return renderInlineMarkdown(source, font, colors.text, colors.link, colors.codeBackground);
}

// Each range of text that has the format property `test`, as "text" ranges.
template<typename Test>
QStringList rangesWhere(const MarkdownStyledText& styled, Test test)
{
    QStringList ranges;
    QString current;
    for (const auto& run : styled.runs()) {
        if (test(run.format)) {
            current += styled.text().mid(run.start, run.length);
        } else if (!current.isEmpty()) {
            ranges.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        ranges.append(current);
    return ranges;
}

bool isCode(const QTextCharFormat& format)
{
    return format.fontFixedPitch() && format.background().color() == kTestMarkdownColors.codeBackground;
}

bool isLink(const QTextCharFormat& format)
{
    return format.isAnchor() && format.foreground().color() == kTestMarkdownColors.link && format.fontUnderline();
}

QString hrefOf(const MarkdownStyledText& styled, const QString& text)
{
    const int at = int(styled.text().indexOf(text));
    for (const auto& run : styled.runs()) {
        if (run.start <= at && at < run.start + run.length)
            return run.format.anchorHref();
    }
    return {};
}

} // namespace

class TestInlineMarkdown : public QObject
{
    Q_OBJECT
private slots:
    void codeSpansAtTheParsersPositions_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("code");
        QTest::newRow("same word twice") << "Run `make` then `make`" << "Run make then make" << QStringList{"make", "make"};
        QTest::newRow("word earlier in plain text") << "make it with `make`" << "make it with make" << QStringList{"make"};
        QTest::newRow("no code") << "plain `` text" << "plain `` text" << QStringList{};
        QTest::newRow("code with stars") << "a `*b*` c" << "a *b* c" << QStringList{"*b*"};
    }

    void codeSpansAtTheParsersPositions()
    {
        QFETCH(QString, source);
        QFETCH(QString, text);
        QFETCH(QStringList, code);
        const MarkdownStyledText styled = style(source);
        QCOMPARE(styled.text(), text);
        QCOMPARE(rangesWhere(styled, isCode), code);
        // The code that was written as code is the one styled: the last occurrence here.
        if (!code.isEmpty()) {
            const int lastCodeStart = int(text.lastIndexOf(code.last()));
            const auto& runs = styled.runs();
            const auto it = std::find_if(runs.begin(), runs.end(), [&](const auto& run) { return run.start == lastCodeStart; });
            QVERIFY(it != runs.end() && isCode(it->format));
        }
    }

    void codeFontIsMonospaced13()
    {
        const MarkdownStyledText styled = style(QStringLiteral("`x`"), MarkdownFonts::system(22, QFont::Bold));
        const QFont font = styled.runs().at(0).format.font();
        QCOMPARE(MarkdownFonts::points(font), 13.0);
        QVERIFY(styled.runs().at(0).format.fontFixedPitch());
    }

    void blockFontAndColourEverywhere()
    {
        const MarkdownStyledText styled = style(QStringLiteral("Heading *with* text"), MarkdownFonts::system(18, QFont::Bold));
        for (const auto& run : styled.runs()) {
            QCOMPARE(run.format.fontWeight(), int(QFont::Bold));
            QCOMPARE(MarkdownFonts::points(run.format.font()), 18.0);
            QCOMPARE(run.format.foreground().color(), kTestMarkdownColors.text);
        }
    }

    void emphasisKeepsTheParsersMarks_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("marked");
        QTest::newRow("strong") << "a **b** c" << int(MarkdownStyledText::Strong) << "b";
        QTest::newRow("emphasis") << "a _b c_" << int(MarkdownStyledText::Emphasis) << "b c";
        QTest::newRow("strikethrough") << "~~old~~ new" << int(MarkdownStyledText::Strikethrough) << "old";
    }

    void emphasisKeepsTheParsersMarks()
    {
        QFETCH(QString, source);
        QFETCH(int, mark);
        QFETCH(QString, marked);
        const MarkdownStyledText styled = style(source);
        QCOMPARE(rangesWhere(styled, [mark](const QTextCharFormat& f) {
                     return (f.intProperty(MarkdownStyledText::InlineMarks) & mark) != 0;
                 }),
                 QStringList{marked});
        const auto drawn = rangesWhere(styled, [](const QTextCharFormat& f) {
            return f.fontWeight() == QFont::Bold || f.fontItalic() || f.fontStrikeOut();
        });
        QCOMPARE(drawn, QStringList{marked});
    }

    void linksAreDecorated()
    {
        const MarkdownStyledText styled = style(QStringLiteral("see [report](https://example.com/r?a=1) now"));
        QCOMPARE(styled.text(), QStringLiteral("see report now"));
        QCOMPARE(rangesWhere(styled, isLink), QStringList{QStringLiteral("report")});
        QCOMPARE(hrefOf(styled, QStringLiteral("report")), QStringLiteral("https://example.com/r?a=1"));
    }

    void localPaths_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("linked");
        QTest::newRow("home path before full stop") << "**Note:** see ~/Documents/plan.md." << QStringList{"~/Documents/plan.md"};
        QTest::newRow("in parentheses") << "(/Users/me/a.txt)" << QStringList{"/Users/me/a.txt"};
        QTest::newRow("root alone") << "/Users and /tmp" << QStringList{};
        QTest::newRow("linux home") << "at /home/me/a, ok" << QStringList{"/home/me/a"};
        QTest::newRow("linux mounts") << "/mnt/data/x /media/usb/y /srv/www/z" << QStringList{"/mnt/data/x", "/media/usb/y", "/srv/www/z"};
        QTest::newRow("unknown root") << "/proc/self/environ" << QStringList{};
        QTest::newRow("tilde alone") << "~/." << QStringList{};
        QTest::newRow("inside code span") << "`/tmp/a/b`" << QStringList{};
        QTest::newRow("inside a web link") << "[/tmp/a/b](https://x.y)" << QStringList{};
        QTest::newRow("web address path") << "https://example.com/var/log/x" << QStringList{};
        QTest::newRow("quotes stripped") << "\"/tmp/a/b\"" << QStringList{"/tmp/a/b"};
        QTest::newRow("trailing punctuation") << "open /var/log/syslog?!" << QStringList{"/var/log/syslog"};
    }

    void localPaths()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, linked);
        const MarkdownStyledText styled = style(source);
        const QStringList fileLinks = rangesWhere(styled, [](const QTextCharFormat& f) {
            return isLink(f) && f.anchorHref().startsWith(QLatin1String("file:"));
        });
        QCOMPARE(fileLinks, linked);
    }

    void localPathTargetExpandsHome()
    {
        const MarkdownStyledText styled = style(QStringLiteral("see ~/Documents/plan b.md"));
        QCOMPARE(hrefOf(styled, QStringLiteral("~/Documents/plan")),
                 QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Documents/plan")).toString(QUrl::FullyEncoded));
    }

    void localPathCandidates_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("valid");
        QTest::newRow("tmp file") << "/tmp/a" << true;
        QTest::newRow("home file") << "~/a" << true;
        QTest::newRow("home alone") << "~/" << false;
        QTest::newRow("root only") << "/tmp" << false;
        QTest::newRow("space") << "/tmp/a b" << false;
        QTest::newRow("line feed") << "/tmp/a\nb" << false;
        QTest::newRow("relative") << "tmp/a" << false;
        QTest::newRow("empty") << "" << false;
    }

    void localPathCandidates()
    {
        QFETCH(QString, candidate);
        QFETCH(bool, valid);
        QCOMPARE(isLocalPathCandidate(candidate), valid);
    }
};

KAVO_TEST(TestInlineMarkdown)
#include "TestInlineMarkdown.moc"
