#include "design/ElidedLabel.h"
#include "support/TestRegistry.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

// A label cut for want of room tells its whole text when the pointer rests on it; it asks for
// the room a plain label asks for, and lays its text out once for every size it is asked.
class TestElidedLabel : public QObject
{
    Q_OBJECT
private slots:
    void asksWhatAPlainLabelAsks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("margin");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("minimumWidth");
        QTest::newRow("figure") << QStringLiteral("100%") << 20 << true << 0 << QMargins() << int(Qt::AlignCenter) << 0;
        QTest::newRow("caption") << QStringLiteral("THROUGHPUT") << 10 << true << 0 << QMargins() << int(Qt::AlignLeading | Qt::AlignVCenter) << 0;
        QTest::newRow("rate, right") << QStringLiteral("888.8 MB/s") << 11 << false << 0 << QMargins() << int(Qt::AlignRight | Qt::AlignTop) << 0;
        QTest::newRow("margins") << QStringLiteral("63.50 GB available") << 12 << false << 3 << QMargins(4, 1, 2, 5) << int(Qt::AlignLeft | Qt::AlignVCenter) << 0;
        QTest::newRow("minimum width") << QStringLiteral("—") << 13 << false << 0 << QMargins() << int(Qt::AlignLeft) << 90;
        QTest::newRow("empty") << QString() << 12 << false << 0 << QMargins() << int(Qt::AlignLeft) << 0;
    }

    void asksWhatAPlainLabelAsks()
    {
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        QFETCH(int, margin);
        QFETCH(QMargins, margins);
        QFETCH(int, alignment);
        QFETCH(int, minimumWidth);
        QWidget host;
        auto* row = new QHBoxLayout(&host);
        ElidedLabel* elided = new ElidedLabel(text, &host);
        auto* plain = new QLabel(text, &host);
        plain->setTextFormat(Qt::PlainText);
        QFont font = host.font();
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        for (QLabel* label : {static_cast<QLabel*>(elided), plain}) {
            label->setFont(font);
            label->setMargin(margin);
            label->setContentsMargins(margins);
            label->setAlignment(Qt::Alignment(alignment));
            label->setMinimumWidth(minimumWidth);
            row->addWidget(label);
        }
        QCOMPARE(elided->sizeHint(), plain->sizeHint());
        QCOMPARE(elided->minimumSizeHint().height(), plain->minimumSizeHint().height());
        QVERIFY(elided->minimumSizeHint().width() <= plain->minimumSizeHint().width());
    }

    void measuresItsTextOncePerChange()
    {
        QWidget host;
        auto* row = new QHBoxLayout(&host);
        auto* label = new ElidedLabel(QStringLiteral("12.3 MB/s"), &host);
        row->addWidget(label);
        host.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QSize first = label->sizeHint();
        (void)label->minimumSizeHint();
        (void)host.sizeHint();
        QCOMPARE(label->sizeHint(), first);
        QCOMPARE(label->measureCount(), 1);

        label->setText(QStringLiteral("1023 kB/s"));
        (void)label->sizeHint();
        (void)label->minimumSizeHint();
        QCOMPARE(label->measureCount(), 2);
        QFont bigger = label->font();
        bigger.setPixelSize(30);
        label->setFont(bigger);
        QVERIFY(label->sizeHint().height() > first.height());
        QCOMPARE(label->measureCount(), 3);
    }

    void tooltipTellsTheCutText_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("ownTooltip");
        QTest::addColumn<QString>("shownTooltip");
        const QString text = QStringLiteral("63.50 GB available of 1 TB");
        QTest::newRow("cut") << 60 << QString() << text;
        QTest::newRow("whole") << 600 << QString() << QString();
        QTest::newRow("cut, with a tooltip of its own") << 60 << QStringLiteral("Disk") << QStringLiteral("Disk");
    }

    void tooltipTellsTheCutText()
    {
        QFETCH(int, width);
        QFETCH(QString, ownTooltip);
        QFETCH(QString, shownTooltip);
        QToolTip::hideText();
        ElidedLabel label(QStringLiteral("63.50 GB available of 1 TB"));
        label.setToolTip(ownTooltip);
        label.setFixedWidth(width);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QCOMPARE(label.shownText() != label.text(), width < 100);

        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(&label, &hover);
        QTRY_COMPARE(QToolTip::text(), shownTooltip);
        QToolTip::hideText();
    }
};

KAVO_X11_TEST(TestElidedLabel)
#include "TestElidedLabel.moc"
