#include "app/PreferencesPane.h"
#include "app/PreferencesViewModel.h"
#include "settings/PreferencesView.h"
#include "support/AccessibilityEar.h"
#include "support/TestRegistry.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QTest>

namespace {

bool isHeardAsRadio(QAbstractButton* button)
{
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
    return element && element->role() == QAccessible::RadioButton;
}

// The shown, enabled single choices of a pane beside their chosen neighbour: pairs of the chosen one
// and the one an arrow key moves to (Right, or Left at the row's end).
struct ArrowStep
{
    QAbstractButton* from = nullptr;
    QAbstractButton* to = nullptr;
    Qt::Key key = Qt::Key_Right;
};

QList<ArrowStep> arrowSteps(QWidget* pane)
{
    QList<ArrowStep> steps;
    QList<QWidget*> rows;
    for (QAbstractButton* button : pane->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(pane) && button->isEnabled() && button->isChecked() && isHeardAsRadio(button)
            && !rows.contains(button->parentWidget()))
            rows << button->parentWidget();
    }
    for (QWidget* row : std::as_const(rows)) {
        QList<QAbstractButton*> choices;
        for (QAbstractButton* button : row->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (button->isVisibleTo(pane) && button->isEnabled() && isHeardAsRadio(button))
                choices << button;
        std::sort(choices.begin(), choices.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x() || (a->x() == b->x() && a->y() < b->y()); });
        for (qsizetype i = 0; i < choices.size(); ++i) {
            if (!choices[i]->isChecked() || choices.size() < 2)
                continue;
            if (i + 1 < choices.size())
                steps.append({choices[i], choices[i + 1], Qt::Key_Right});
            else
                steps.append({choices[i], choices[i - 1], Qt::Key_Left});
        }
    }
    return steps;
}

} // namespace

// A single choice of the settings moved to by an arrow key is chosen as the keys reach it: a screen
// reader, told of the focus, hears the choice it lands on as chosen, not as one it still has to pick.
class TestSettingsChoicesHeard : public QObject
{
    Q_OBJECT
private slots:
    void anArrowHeardOnAChoiceTellsItChosenFirst_data()
    {
        QTest::addColumn<int>("pane");
        for (PreferencesPane::Case pane : {PreferencesPane::General, PreferencesPane::Motion, PreferencesPane::Mesh,
                                           PreferencesPane::LLMs, PreferencesPane::Advanced})
            QTest::newRow(qPrintable(PreferencesPane(pane).rawValue())) << int(pane);
    }
    void anArrowHeardOnAChoiceTellsItChosenFirst()
    {
        QFETCH(int, pane);
        PreferencesViewModel store;
        PreferencesView view(nullptr, nullptr, nullptr, PreferencesEnvironment{}, &store);
        view.resize(920, 720);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setSelectedPane(PreferencesPane(PreferencesPane::Case(pane)));
        QCoreApplication::processEvents();
        QWidget* content = view.currentPaneView();
        QVERIFY(content);
        const QList<ArrowStep> steps = arrowSteps(content);
        QVERIFY2(!steps.isEmpty(), "the pane shows a row of single choices");
        for (const ArrowStep& step : steps) {
            // There and back: the second move leaves from a choice the arrow itself chose.
            for (const ArrowStep& move : {step, ArrowStep{step.to, step.from, step.key == Qt::Key_Right ? Qt::Key_Left : Qt::Key_Right}}) {
                QTRY_VERIFY2(!move.to->visibleRegion().isEmpty(), qPrintable(move.to->text() + QStringLiteral(": the choice shows")));
                move.from->setFocus(Qt::TabFocusReason);
                QTRY_COMPARE(QApplication::focusWidget(), move.from);
                AccessibilityEar ear;
                QTest::keyClick(move.from, move.key);
                QTRY_COMPARE(QApplication::focusWidget(), move.to);
                QVERIFY(move.to->isChecked());
                qsizetype chosenAt = -1;
                qsizetype focusAt = -1;
                const auto listen = [&] {
                    chosenAt = focusAt = -1;
                    for (qsizetype i = 0; i < ear.heard().size(); ++i) {
                        const AccessibilityEar::Heard& heard = ear.heard().at(i);
                        if (heard.object != move.to)
                            continue;
                        if (heard.type == QAccessible::StateChanged && heard.changed.checked && chosenAt < 0)
                            chosenAt = i;
                        if (heard.type == QAccessible::Focus && focusAt < 0)
                            focusAt = i;
                    }
                    return focusAt >= 0;
                };
                const QString what = move.to->text();
                // A choice scrolled into view as it takes the keys is heard once it is in place.
                QTRY_VERIFY2(listen(), qPrintable(what + QStringLiteral(": the focus is heard")));
                QVERIFY2(chosenAt >= 0 && chosenAt < focusAt,
                         qPrintable(what + QStringLiteral(": its checked state is told before its focus")));
            }
        }
    }
};

KAVO_TEST(TestSettingsChoicesHeard)
#include "TestSettingsChoicesHeard.moc"
