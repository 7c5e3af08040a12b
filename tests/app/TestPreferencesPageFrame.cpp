#include "app/PreferencesPageFrame.h"
#include "app/PrefsPaneHeader.h"
#include "support/TestRegistry.h"

#include <QLabel>
#include <QMargins>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

// A pane's page: its title over a frameless scroll area holding the column the pane fills, with
// the spacing, margins and names the pane gives.
class TestPreferencesPageFrame : public QObject
{
    Q_OBJECT
private slots:
    // A page without its title line (it heads its column itself), in margins of its own.
    void untitledPageInItsOwnMargins()
    {
        QWidget pane;
        const PreferencesPageFrame frame =
            makePreferencesPageFrame(&pane, PreferencesPane::Diagnostics, {.pageMargins = QMargins(), .showsTitle = false});
        auto* outer = qobject_cast<QVBoxLayout*>(pane.layout());
        QVERIFY(outer);
        QCOMPARE(outer->count(), 1);
        QCOMPARE(outer->itemAt(0)->widget(), frame.scroll);
        QCOMPARE(outer->contentsMargins(), QMargins());
        QVERIFY(!pane.findChild<PrefsPaneHeader*>());
        QCOMPARE(frame.scroll->widget(), frame.content);
    }

    void framesThePane_data()
    {
        QTest::addColumn<int>("spacing");
        QTest::addColumn<bool>("zeroMargins");
        QTest::addColumn<QString>("scrollName");
        QTest::newRow("defaults") << 14 << false << "";
        QTest::newRow("style spacing, no margins, named") << -1 << true << "PaneScroll";
    }

    void framesThePane()
    {
        QFETCH(int, spacing);
        QFETCH(bool, zeroMargins);
        QFETCH(QString, scrollName);
        QWidget pane;
        PreferencesPageOptions options;
        if (spacing != 14)
            options.spacing = spacing;
        if (zeroMargins)
            options.margins = QMargins();
        options.scrollObjectName = scrollName;
        const PreferencesPageFrame frame = makePreferencesPageFrame(&pane, PreferencesPane::Audio, options);

        auto* outer = qobject_cast<QVBoxLayout*>(pane.layout());
        QVERIFY(outer);
        QCOMPARE(outer->count(), 2);
        auto* header = qobject_cast<PrefsPaneHeader*>(outer->itemAt(0)->widget());
        QVERIFY(header);
        QCOMPARE(header->objectName(), QStringLiteral("prefsPaneTitle"));
        QCOMPARE(header->text(), PreferencesPane(PreferencesPane::Audio).title());
        QCOMPARE(outer->itemAt(1)->widget(), frame.scroll);
        QCOMPARE(outer->stretch(1), 1);
        QCOMPARE(frame.scroll->objectName(), scrollName);
        QCOMPARE(frame.scroll->frameShape(), QFrame::NoFrame);
        QVERIFY(frame.scroll->widgetResizable());
        QCOMPARE(frame.scroll->widget(), frame.content);
        QCOMPARE(frame.content->layout(), frame.column);

        // The style's values for a column inside a window.
        QWidget styleWindow;
        auto* styleColumn = new QVBoxLayout(new QWidget(&styleWindow));
        QCOMPARE(frame.column->spacing(), spacing < 0 ? styleColumn->spacing() : spacing);
        QCOMPARE(frame.column->contentsMargins(), zeroMargins ? QMargins() : styleColumn->contentsMargins());

        // Rows the pane adds afterwards show with it.
        auto* row = new QLabel(QStringLiteral("Row"), frame.content);
        frame.column->addWidget(row);
        pane.resize(400, 300);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(row->isVisible());
        QTRY_VERIFY(row->height() > 0);
    }
};

KAVO_TEST(TestPreferencesPageFrame)
#include "TestPreferencesPageFrame.moc"
