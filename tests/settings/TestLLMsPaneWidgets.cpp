#include "chat/bubbles/InlineSpinner.h"
#include "design/EffectiveAppearance.h"
#include "design/KavoTheme.h"
#include "design/ThemeController.h"
#include "design/ThemePackLoader.h"
#include "settings/LLMsPaneWidgets.h"
#include "support/TestRegistry.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

// The Models pane's shared building blocks: texts in a fixed ink follow the theme by themselves,
// and checks and texts are shown without counting as the user's edits.
class TestLLMsPaneWidgets : public QObject
{
    Q_OBJECT
private slots:
    void inkFollowsTheTheme_data()
    {
        QTest::addColumn<int>("ink");
        QTest::newRow("primary") << int(LLMsInk::primary);
        QTest::newRow("secondary") << int(LLMsInk::secondary);
        QTest::newRow("warning") << int(LLMsInk::warning);
        QTest::newRow("ok") << int(LLMsInk::ok);
    }
    void inkFollowsTheTheme()
    {
        QFETCH(int, ink);
        const std::function<QColor(const KavoTheme&)> colourOf = [ink](const KavoTheme& theme) {
            switch (LLMsInk(ink)) {
            case LLMsInk::byCaller: break;
            case LLMsInk::primary: return theme.ink.primary;
            case LLMsInk::secondary: return theme.ink.secondary;
            case LLMsInk::warning: return theme.status.warn;
            case LLMsInk::ok: return theme.status.ok;
            }
            return QColor();
        };
        ThemePackLoader loader;
        EffectiveAppearance appearance(false);
        appearance.setSystemAppearance(KavoAppearance::Light);
        ThemeController controller(loader, nullptr, &appearance);
        QCOMPARE(ThemeController::current(), &controller);
        QWidget parent;
        QLabel* caption = llmsPaneCaption(QStringLiteral("Caption"), &parent, LLMsInk(ink));
        const QColor light = colourOf(controller.theme());
        QCOMPARE(caption->palette().color(QPalette::WindowText), light);
        appearance.setSystemAppearance(KavoAppearance::Dark);
        QTRY_VERIFY(colourOf(controller.theme()) != light);
        QCOMPARE(caption->palette().color(QPalette::WindowText), colourOf(controller.theme()));
        // A label made elsewhere keeps its ink the same way.
        QLabel* label = llmsInked(new QLabel(&parent), LLMsInk(ink));
        QCOMPARE(label->palette().color(QPalette::WindowText), colourOf(controller.theme()));
    }

    void callerInkIsLeftAlone()
    {
        QWidget parent;
        QLabel* caption = llmsPaneCaption(QStringLiteral("Caption"), &parent);
        QVERIFY(!caption->testAttribute(Qt::WA_SetPalette));
    }

    void shownChecksAndTextsAreNoEdits()
    {
        QWidget parent;
        auto* box = new QCheckBox(QStringLiteral("Switch"), &parent);
        QSignalSpy toggled(box, &QCheckBox::toggled);
        llmsShowChecked(box, true);
        QVERIFY(box->isChecked());
        QCOMPARE(toggled.count(), 0);
        auto* label = new QLabel(&parent);
        parent.show();
        llmsShowText(label, QStringLiteral("Connected."));
        QCOMPARE(label->text(), QStringLiteral("Connected."));
        QVERIFY(label->isVisible());
        llmsShowText(label, QString());
        QVERIFY(label->isHidden());
    }

    // The focus stays with the check: it waits beside the disabled button while the check runs
    // (never in the search field, the window's next stop), and is the button's again after.
    void checkRowKeepsTheFocus()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* search = new QLineEdit(&window);
        layout->addWidget(search);
        // A section box hands a focus of its own to its first control.
        auto* section = new QGroupBox(&window);
        auto* first = new QCheckBox(QStringLiteral("First"), section);
        auto* rows = new QVBoxLayout(section);
        rows->addWidget(first);
        layout->addWidget(section);
        const LLMsCheckRow check = llmsAddCheckRow(rows, section, QStringLiteral("Check connection"), QStringLiteral("Checking…"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        check.button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(check.button->hasFocus());
        llmsShowCheck(check, true, QString());
        QVERIFY(!search->hasFocus());
        QVERIFY(!first->hasFocus());
        QVERIFY(check.spinner->hasFocus());
        llmsShowCheck(check, true, QString());
        llmsShowCheck(check, false, QStringLiteral("Connected"));
        QVERIFY(check.button->hasFocus());
    }

    void checkRowShowsItsRun()
    {
        QWidget parent;
        auto* rows = new QVBoxLayout(&parent);
        const LLMsCheckRow check = llmsAddCheckRow(rows, &parent, QStringLiteral("Check"), QStringLiteral("Checking…"));
        parent.show();
        llmsShowCheck(check, true, QString());
        QCOMPARE(check.button->text(), QStringLiteral("Checking…"));
        QVERIFY(!check.button->isEnabled());
        QVERIFY(check.spinner->isVisible());
        QVERIFY(check.result->isHidden());
        llmsShowCheck(check, false, QStringLiteral("OK"));
        QCOMPARE(check.button->text(), QStringLiteral("Check"));
        QVERIFY(check.button->isEnabled());
        QVERIFY(check.spinner->isHidden());
        QCOMPARE(check.result->text(), QStringLiteral("OK"));
        QVERIFY(check.result->isVisible());
    }
};

KAVO_TEST(TestLLMsPaneWidgets)
#include "TestLLMsPaneWidgets.moc"
