#include "app/PreferencesPane.h"
#include "settings/PreferencesView.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>

// A link in a settings pane by the keys: the Tab that reaches it is heard (as the link), the one
// after leaves it for the next control, heard too; Shift+Tab comes back to it the same way. The
// link is chosen as the label takes the focus, so Return opens it.
class TestLinkLabelTabHeard : public QObject
{
    Q_OBJECT
private:
    static QLabel* linkNamed(QWidget* root, const QString& text)
    {
        for (QLabel* label : root->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(text))
                return label;
        return nullptr;
    }

private slots:
    void everyTabStopAroundALinkIsHeard_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<QString>("link");
        QTest::newRow("tavily") << int(PreferencesPane::Network) << QStringLiteral("Get a Tavily key");
        QTest::newRow("brave") << int(PreferencesPane::Network) << QStringLiteral("Get a Brave Search key");
        QTest::newRow("exo") << int(PreferencesPane::LLMs) << QStringLiteral("Get Exo");
    }
    void everyTabStopAroundALinkIsHeard()
    {
        QFETCH(int, pane);
        QFETCH(QString, link);
        PreferencesView view(nullptr, nullptr, nullptr, PreferencesEnvironment{}, nullptr);
        view.resize(920, 720);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setSelectedPane(PreferencesPane(PreferencesPane::Case(pane)));
        QCoreApplication::processEvents();
        QLabel* label = linkNamed(&view, link);
        if (!label && pane == int(PreferencesPane::LLMs)) {
            // The Exo panel shows under its engine's tab.
            for (QAbstractButton* button : view.findChildren<QAbstractButton*>())
                if (button->isVisible() && button->text().contains(QLatin1String("Exo")) && button->isCheckable()) {
                    button->click();
                    break;
                }
            QCoreApplication::processEvents();
            label = linkNamed(&view, link);
        }
        QVERIFY2(label, qPrintable(link));
        AccessibilityEar ear;
        for (const bool backwards : {false, true}) {
            const Qt::Key key = backwards ? Qt::Key_Backtab : Qt::Key_Tab;
            const Qt::KeyboardModifiers modifiers = backwards ? Qt::ShiftModifier : Qt::NoModifier;
            QWidget* before = label->previousInFocusChain();
            while (before->focusPolicy() == Qt::NoFocus || !before->isVisible() || !before->isEnabled())
                before = before->previousInFocusChain();
            QWidget* start = backwards ? label->nextInFocusChain() : before;
            while (start->focusPolicy() == Qt::NoFocus || !start->isVisible() || !start->isEnabled())
                start = start->nextInFocusChain();
            start->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            // Onto the link, then on past it: each key is heard, and the second leaves the label.
            for (int step = 0; step < 2; ++step) {
                ear.clear();
                QWidget* from = QApplication::focusWidget();
                QTest::keyClick(from, key, modifiers);
                QTRY_VERIFY2(!ear.ofType(QAccessible::Focus).isEmpty(),
                             qPrintable(QStringLiteral("nothing heard at step %1 %2").arg(step).arg(backwards)));
                QVERIFY2(QApplication::focusWidget() != from, qPrintable(QStringLiteral("step %1 stayed").arg(step)));
                if (step == 0) {
                    QCOMPARE(QApplication::focusWidget(), label);
                    QCOMPARE(ear.ofType(QAccessible::Focus).last().role, QAccessible::Link);
                    QVERIFY2(label->hasSelectedText(), "the link is not chosen: Return would not open it");
                }
            }
        }
    }
};

KAVO_TEST(TestLinkLabelTabHeard)
#include "TestLinkLabelTabHeard.moc"
