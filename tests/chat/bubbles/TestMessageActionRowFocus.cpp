#include "chat/bubbles/MessageActionRow.h"
#include "support/AccessibilityEar.h"
#include "support/TabWalkHost.h"
#include "support/TestFixtures.h"
#include "support/TestRegistry.h"
#include "support/ThemedRender.h"

#include <QLabel>
#include <QToolButton>

// The message actions as a keyboard user meets them: each button a stop, ringed while focused.
class TestMessageActionRowFocus : public QObject
{
    Q_OBJECT
private slots:
    void everyActionIsAMarkedStop_data() { addAppearanceAndLayoutRows(); }
    void everyActionIsAMarkedStop()
    {
        QFETCH(int, layout);
        const RowAppearance appearance;
        TabWalkHost host{KavoLayout(layout)};
        auto* row = new MessageActionRow(true, false, &host);
        host.addPart(row);
        QVERIFY(host.showActive());
        const QList<TabStop> stops = host.stopsInside();
        QList<QWidget*> reached;
        for (const TabStop& stop : stops)
            reached << stop.widget.data();
        const QList<QWidget*> actions{row->thumbsUpButton(), row->thumbsDownButton(), row->branchButton(),
                                      row->regenerateButton()};
        QCOMPARE(reached, actions);
        QCOMPARE(unmarkedTabStops(stops), QStringList{});
        row->regenerateButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(host.grab().save(shotPath(QStringLiteral("message-actions-focus-%1-%2")
                                     .arg(appearance.suffix(), layout == int(KavoLayout::Modern) ? "modern" : "classic"))));
    }

    void returnAndSpacePressAnAction_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
        QTest::newRow("space") << int(Qt::Key_Space);
    }
    void returnAndSpacePressAnAction()
    {
        QFETCH(int, key);
        TabWalkHost host{KavoLayout::Modern};
        auto* row = new MessageActionRow(true, false, &host);
        int branches = 0;
        row->onBranch = [&branches] { ++branches; };
        host.addPart(row);
        QVERIFY(host.showActive());
        row->branchButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row->branchButton(), Qt::Key(key));
        QTRY_COMPARE(branches, 1);
    }

    // Feedback given by keys: the thumbs go, the keys move once, to the next action, and the
    // answer that replaces them is told.
    void feedbackByKeysMovesTheKeysOnceAndIsTold_data()
    {
        QTest::addColumn<bool>("good");
        QTest::addColumn<QString>("answer");
        QTest::newRow("good response") << true << QStringLiteral("Liked");
        QTest::newRow("bad response") << false << QStringLiteral("Disliked");
    }
    void feedbackByKeysMovesTheKeysOnceAndIsTold()
    {
        QFETCH(bool, good);
        QFETCH(QString, answer);
        QList<QWidget*> keysWent; // outlives the host, whose end moves the keys too
        TabWalkHost host{KavoLayout::Modern};
        auto* row = new MessageActionRow(true, false, &host);
        host.addPart(row);
        QVERIFY(host.showActive());
        QToolButton* thumb = good ? row->thumbsUpButton() : row->thumbsDownButton();
        thumb->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(thumb->hasFocus());
        connect(qApp, &QApplication::focusChanged, row, [&keysWent](QWidget*, QWidget* now) { keysWent << now; });
        AccessibilityEar ear;
        QTest::keyClick(thumb, Qt::Key_Space);
        QTRY_VERIFY(row->feedbackLabel()->isVisible());
        QCOMPARE(keysWent, QList<QWidget*>{row->branchButton()});
        QStringList told;
        for (const AccessibilityEar::Heard& heard : ear.announcements())
            told << heard.name;
        QCOMPARE(told, QStringList{answer});
        QCOMPARE(row->feedbackLabel()->text(), answer);
    }

    void aStreamingRowIsNoStop()
    {
        TabWalkHost host{KavoLayout::Classic};
        host.addPart(new MessageActionRow(true, true, &host));
        QVERIFY(host.showActive());
        host.before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(host.before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), host.after);
    }
};

KAVO_TEST(TestMessageActionRowFocus)
#include "TestMessageActionRowFocus.moc"
