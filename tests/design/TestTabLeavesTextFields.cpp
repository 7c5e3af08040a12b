#include "design/TabLeavesTextFields.h"

#include "support/TestRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

// Tab leaves the multi-line fields of dialogs and of windows that ask for it; a document editor
// elsewhere keeps Tab as a character.
class TestTabLeavesTextFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TabLeavesTextFields::install(); }

    void tabLeavesFormFields_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("rich");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("plain field in a dialog") << "dialog" << false << true;
        QTest::newRow("rich field in a dialog") << "dialog" << true << true;
        QTest::newRow("plain field in a window that asks") << "asking" << false << true;
        QTest::newRow("document editor in another window") << "plain" << false << false;
    }
    void tabLeavesFormFields()
    {
        QFETCH(QString, window);
        QFETCH(bool, rich);
        QFETCH(bool, leaves);
        std::unique_ptr<QWidget> shown(window == QLatin1String("dialog") ? new QDialog : new QWidget);
        if (window == QLatin1String("asking"))
            TabLeavesTextFields::applyWithin(shown.get());
        auto* column = new QVBoxLayout(shown.get());
        QWidget* field = rich ? static_cast<QWidget*>(new QTextEdit(shown.get())) : new QPlainTextEdit(shown.get());
        auto* save = new QPushButton(QStringLiteral("Save"), shown.get());
        column->addWidget(field);
        column->addWidget(save);
        shown->show();
        QVERIFY(QTest::qWaitForWindowActive(shown.get()));
        field->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Tab);
        const QString text = rich ? static_cast<QTextEdit*>(field)->toPlainText() : static_cast<QPlainTextEdit*>(field)->toPlainText();
        QCOMPARE(text, leaves ? QString() : QStringLiteral("\t"));
        QCOMPARE(save->hasFocus(), leaves);
        if (!leaves)
            return;
        QTest::keyClick(save, Qt::Key_Backtab);
        QTRY_VERIFY(field->hasFocus());
    }
};

KAVO_TEST(TestTabLeavesTextFields)
#include "TestTabLeavesTextFields.moc"
