#include "design/ReadableIndicatorStyle.h"
#include "support/AccessibilityEar.h"
#include "support/AccessibleControls.h"
#include "support/TestRegistry.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// A question the application asks in a message box: each of its Tab stops is heard with a name.
class TestMessageBoxHeard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ReadableIndicatorStyle::install();
    }

    void everyTabStopIsNamed()
    {
        AccessibilityEar ear;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Move Conversation to Trash"),
                        QStringLiteral("Move this conversation to Trash? You can restore it or erase it permanently from there."),
                        QMessageBox::NoButton);
        box.setTextFormat(Qt::PlainText);
        box.addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole);
        QAbstractButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        box.setDefaultButton(qobject_cast<QPushButton*>(cancel));
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        QStringList stops;
        QStringList unnamed;
        for (int press = 0; press < 8; ++press) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(focused);
            const QString described = AccessibleControls::describe(element);
            if (stops.contains(described))
                break;
            stops << described;
            if (element->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << described;
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        QCOMPARE(stops.size(), 2);
        for (const AccessibilityEar::Heard& heard : ear.ofType(QAccessible::Focus))
            QVERIFY2(!heard.name.trimmed().isEmpty(), qPrintable(QString::number(heard.role)));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
        QVERIFY2(AccessibleControls::unnamedActionable(&box).isEmpty(),
                 qPrintable(AccessibleControls::unnamedActionable(&box).join(QStringLiteral(", "))));
    }
};

KAVO_TEST(TestMessageBoxHeard)
#include "TestMessageBoxHeard.moc"
