#include "design/WrappedTextLabel.h"
#include "support/TestRegistry.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

// A wrapped label held to a number of lines: what it leaves out ends its last line with "…".
class TestWrappedTextLabel : public QObject
{
    Q_OBJECT
private slots:
    // A text cut at its line limit tells the whole of it when the pointer rests on it.
    void aCutTextIsItsTooltip_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("ownTooltip");
        QTest::addColumn<QString>("shownTooltip");
        const QString text = QStringLiteral("Summarise the quarterly numbers for the board and send them to everyone on the list");
        QTest::newRow("cut") << 120 << QString() << text;
        QTest::newRow("whole") << 2000 << QString() << QString();
        QTest::newRow("cut, with a tooltip of its own") << 120 << QStringLiteral("Task") << QStringLiteral("Task");
    }
    void aCutTextIsItsTooltip()
    {
        QFETCH(int, width);
        QFETCH(QString, ownTooltip);
        QFETCH(QString, shownTooltip);
        QToolTip::hideText();
        WrappedTextLabel label;
        label.setLineLimit(2);
        label.setWholeText(QStringLiteral("Summarise the quarterly numbers for the board and send them to everyone on the list"));
        label.setToolTip(ownTooltip);
        label.setFixedWidth(width);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QCOMPARE(label.isCut(), width < 1000);
        // A screen reader reads the whole text too.
        QCOMPARE(label.text(), label.wholeText());

        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(&label, &hover);
        QTRY_COMPARE(QToolTip::text(), shownTooltip);
        QToolTip::hideText();
    }

    void limitedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("shownLines");
        QTest::addColumn<bool>("cut");
        const QString tenLines = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten");
        QTest::newRow("ten lines held to six") << tenLines << 6 << 6 << true;
        QTest::newRow("ten lines held to two") << tenLines << 2 << 2 << true;
        QTest::newRow("blank lines count") << QStringLiteral("a\n\n\nbeetroot\ncarrots\ndill") << 3 << 3 << true;
        QTest::newRow("an empty last line") << QStringLiteral("a\n\n\nb") << 3 << 3 << true;
        QTest::newRow("as many lines as allowed") << QStringLiteral("one\ntwo") << 2 << 2 << false;
        QTest::newRow("a single blank") << QStringLiteral(" ") << 6 << 1 << false;
        QTest::newRow("wrapped words held to two")
            << QStringLiteral("Write the weekly report for the whole team and send it out") << 2 << 2 << true;
        QTest::newRow("a word wider than the label") << QStringLiteral("Supercalifragilistic") << 2 << 2 << false;
    }
    void limitedText()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(int, shownLines);
        QFETCH(bool, cut);
        const QFont font;
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(QStringLiteral("Supercalif"));
        const QString shown = WrappedTextLabel::limitedText(text, font, width, lines);
        const QStringList shownAsLines = shown.split(QLatin1Char('\n'));
        QCOMPARE(shownAsLines.size(), shownLines);
        QCOMPARE(shown.endsWith(QChar(0x2026)), cut);
        for (const QString& line : shownAsLines)
            QVERIFY2(metrics.horizontalAdvance(line.trimmed()) <= width, qPrintable(line));
        if (!cut) {
            // Nothing left out: the text as given, broken only where it wraps.
            QString joined = shown;
            QCOMPARE(joined.remove(QLatin1Char('\n')).remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')));
        }
    }

    // Laid out, a held label is as high as the lines it shows and no higher, selectable or not.
    void heightFollowsTheLinesShown_data()
    {
        QTest::addColumn<bool>("selectable");
        QTest::newRow("plain") << false;
        QTest::newRow("selectable") << true;
    }
    void heightFollowsTheLinesShown()
    {
        QFETCH(bool, selectable);
        WrappedTextLabel label;
        if (selectable)
            label.setTextInteractionFlags(Qt::TextSelectableByMouse);
        label.setLineLimit(3);
        label.setWholeText(QStringLiteral("one\ntwo\nthree\nfour\nfive"));
        QLabel three(QStringLiteral("one\ntwo\nthree"));
        three.setTextFormat(Qt::PlainText);
        three.setWordWrap(true);
        three.setTextInteractionFlags(label.textInteractionFlags());
        label.resize(300, label.heightForWidth(300));
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QCOMPARE(label.height(), three.heightForWidth(300));
        QCOMPARE(label.shownText(), QStringLiteral("one\ntwo\nthree\u2026"));
        QCOMPARE(label.wholeText(), QStringLiteral("one\ntwo\nthree\nfour\nfive"));
        // A selectable label selects from what it shows.
        QCOMPARE(label.text(), selectable ? label.shownText() : label.wholeText());
    }
};

KAVO_TEST(TestWrappedTextLabel)
#include "TestWrappedTextLabel.moc"
