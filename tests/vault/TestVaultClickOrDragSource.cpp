#include "vault/VaultClickOrDragSource.h"
#include "support/TestRegistry.h"

#include <QDrag>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

namespace {

void sendDragSourceMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
                         Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, at, widget->mapTo(widget->window(), at), widget->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestVaultClickOrDragSource : public QObject
{
    Q_OBJECT
private slots:
    // A press, one move by (dx, dy), a release with modifiers.
    void clickOrDrag_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QPointF>("move");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("drags");
        QTest::addColumn<bool>("listFocused");
        QTest::newRow("still click") << "kavo-vault-note:n1" << QPointF(0, 0) << 0 << false << true;
        QTest::newRow("5 right 5 down is a click") << "kavo-vault-note:n1" << QPointF(5, 5) << 0 << false << true;
        QTest::newRow("just under 8") << "kavo-vault-note:n1" << QPointF(7.9, 0) << 0 << false << true;
        QTest::newRow("exactly 8 drags") << "kavo-vault-note:n1" << QPointF(0, 8) << 0 << true << false;
        QTest::newRow("6 and 6 drags") << "kavo-vault-note:n1" << QPointF(6, 6) << 0 << true << false;
        QTest::newRow("no payload only clicks") << "" << QPointF(40, 0) << 0 << false << true;
        QTest::newRow("shift click keeps focus") << "x" << QPointF(0, 0) << int(Qt::ShiftModifier) << false << false;
        QTest::newRow("ctrl click keeps focus") << "x" << QPointF(0, 0) << int(Qt::ControlModifier) << false << false;
    }
    void clickOrDrag()
    {
        QFETCH(QString, payload);
        QFETCH(QPointF, move);
        QFETCH(int, modifiers);
        QFETCH(bool, drags);
        QFETCH(bool, listFocused);

        QWidget window;
        auto* other = new QLineEdit(&window);
        auto* list = new QListWidget(&window);
        list->setGeometry(0, 40, 200, 120);
        list->addItem(QStringLiteral("row"));
        auto* source = new VaultClickOrDragSource(list->viewport());
        source->setGeometry(0, 0, 200, 24);
        if (!payload.isEmpty())
            source->setDragPayload(payload);
        QList<int> selections;
        source->setOnSelect([&selections](Qt::KeyboardModifiers m) { selections << int(m); });
        QStringList dragged;
        QStringList privateData;
        QList<Qt::DropActions> actions;
        source->setDragRunner([&](QDrag* drag, Qt::DropActions supported) {
            dragged << drag->mimeData()->text();
            privateData << QString::fromUtf8(drag->mimeData()->data(VaultDragMimeData::kPrivateType));
            QCOMPARE(vaultDragPayload(drag->mimeData()), std::optional<QString>(payload));
            actions << supported;
        });
        window.resize(240, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());

        const QPointF start(20, 10);
        sendDragSourceMouse(source, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        sendDragSourceMouse(source, QEvent::MouseMove, start + move, Qt::NoButton, Qt::LeftButton);
        // Further moves of the same press start nothing more.
        sendDragSourceMouse(source, QEvent::MouseMove, start + move * (drags ? 2 : 1), Qt::NoButton, Qt::LeftButton);
        sendDragSourceMouse(source, QEvent::MouseButtonRelease, start + move, Qt::LeftButton, Qt::NoButton,
                            Qt::KeyboardModifiers(modifiers));

        QCOMPARE(dragged.size(), drags ? 1 : 0);
        if (drags) {
            QCOMPARE(dragged.first(), payload);
            QVERIFY(privateData.first().contains(payload));
            QCOMPARE(actions.first(), Qt::DropActions(Qt::CopyAction));
            QVERIFY(selections.isEmpty());
        } else {
            QCOMPARE(selections, QList<int>{modifiers});
        }
        QCOMPARE(list->hasFocus(), listFocused);
        QVERIFY(!source->dragBegan());
    }

    void secondaryButtonDoesNothing()
    {
        VaultClickOrDragSource source;
        source.setDragPayload(QStringLiteral("x"));
        int selections = 0;
        int drags = 0;
        source.setOnSelect([&selections](Qt::KeyboardModifiers) { ++selections; });
        source.setDragRunner([&drags](QDrag*, Qt::DropActions) { ++drags; });
        source.resize(100, 20);
        sendDragSourceMouse(&source, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
        sendDragSourceMouse(&source, QEvent::MouseMove, {50, 5}, Qt::NoButton, Qt::RightButton);
        sendDragSourceMouse(&source, QEvent::MouseButtonRelease, {50, 5}, Qt::RightButton, Qt::NoButton);
        QCOMPARE(selections, 0);
        QCOMPARE(drags, 0);
        // Double click: two clicks.
        for (int i = 0; i < 2; ++i) {
            sendDragSourceMouse(&source, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
            sendDragSourceMouse(&source, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
        }
        QCOMPARE(selections, 2);
    }

    void foreignDataIsNotOurs()
    {
        QMimeData foreign;
        foreign.setText(QStringLiteral("kavo-vault-note:n1"));
        foreign.setData(VaultDragMimeData::kPrivateType, "{\"payload\":\"kavo-vault-note:n1\"}");
        QCOMPARE(vaultDragPayload(&foreign), std::nullopt);
        QCOMPARE(vaultDragPayload(nullptr), std::nullopt);
    }
};

KAVO_TEST(TestVaultClickOrDragSource)
#include "TestVaultClickOrDragSource.moc"
