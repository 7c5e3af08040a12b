#include "design/ReturnPressesFocusedButton.h"
#include "support/TestRegistry.h"

#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// A button that answers Return itself, as some of the app's own controls do.
class ReturnOwningButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    int returns = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return) {
            ++returns;
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

} // namespace

// Return and Enter press the focused button in any window, and nothing else changes hands.
class TestReturnPressesFocusedButton : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ReturnPressesFocusedButton::install(); }

    void focusedButtonIsPressed_data()
    {
        QTest::addColumn<bool>("inDialog");
        QTest::addColumn<bool>("toolButton");
        QTest::addColumn<int>("key");
        QTest::newRow("push button in a window, Return") << false << false << int(Qt::Key_Return);
        QTest::newRow("push button in a window, Enter") << false << false << int(Qt::Key_Enter);
        QTest::newRow("tool button in a window") << false << true << int(Qt::Key_Return);
        QTest::newRow("tool button in a dialog") << true << true << int(Qt::Key_Return);
        QTest::newRow("plain button in a dialog") << true << false << int(Qt::Key_Enter);
    }
    void focusedButtonIsPressed()
    {
        QFETCH(bool, inDialog);
        QFETCH(bool, toolButton);
        QFETCH(int, key);
        std::unique_ptr<QWidget> window(inDialog ? new QDialog : new QWidget);
        auto* layout = new QVBoxLayout(window.get());
        auto* fallback = new QPushButton(QStringLiteral("Cancel"), window.get());
        fallback->setDefault(true);
        layout->addWidget(fallback);
        QAbstractButton* button = nullptr;
        if (toolButton) {
            auto* tool = new QToolButton(window.get());
            tool->setFocusPolicy(Qt::StrongFocus);
            button = tool;
        } else {
            auto* push = new QPushButton(window.get());
            push->setAutoDefault(false);
            button = push;
        }
        button->setText(QStringLiteral("Allow Once"));
        layout->addWidget(button);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QSignalSpy pressed(button, &QAbstractButton::clicked);
        QSignalSpy refused(fallback, &QAbstractButton::clicked);
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key(key));
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(refused.count(), 0);
        // With a modifier the key is not a press.
        QTest::keyClick(button, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(pressed.count(), 1);
    }

    // Widgets that use Return themselves keep it: a line edit, a dialog's default button, a
    // check box, a button with its own handling.
    void otherOwnersKeepTheKey()
    {
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* field = new QLineEdit(&dialog);
        auto* box = new QCheckBox(QStringLiteral("Remember"), &dialog);
        auto* owning = new ReturnOwningButton(QStringLiteral("Own"), &dialog);
        owning->setAutoDefault(false);
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setDefault(true);
        for (QWidget* widget : std::initializer_list<QWidget*>{field, box, owning, ok})
            layout->addWidget(widget);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QSignalSpy accepted(ok, &QAbstractButton::clicked);
        QSignalSpy returned(field, &QLineEdit::returnPressed);
        QSignalSpy ownClicks(owning, &QAbstractButton::clicked);

        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(returned.count(), 1);
        QCOMPARE(accepted.count(), 1);

        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(!box->isChecked());
        QCOMPARE(accepted.count(), 2);

        owning->setFocus();
        QTRY_VERIFY(owning->hasFocus());
        QTest::keyClick(owning, Qt::Key_Return);
        QCOMPARE(owning->returns, 1);
        QCOMPARE(ownClicks.count(), 0);
        QCOMPARE(accepted.count(), 2);
    }
};

KAVO_TEST(TestReturnPressesFocusedButton)
#include "TestReturnPressesFocusedButton.moc"
