#include "design/ElidedLabel.h"
#include "support/TestRegistry.h"

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

// A label cut for want of room tells its whole text when the pointer rests on it.
class TestElidedLabel : public QObject
{
    Q_OBJECT
private slots:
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
