#include "platform/AccessibleButton.h"

#include "platform/AccessibleHint.h"

#include <QAccessibleWidget>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

// A button's text as read: its mnemonic marks gone, a doubled one kept as the character.
QString withoutMnemonic(const QString& text)
{
    QString read;
    read.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 >= text.size())
                break;
            ++i;
        }
        read += text.at(i);
    }
    return read;
}

class ButtonAccessible : public QAccessibleWidget
{
public:
    explicit ButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button)
    {
        addControllingSignal(button->isCheckable() ? QStringLiteral("toggled(bool)") : QStringLiteral("clicked()"));
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            if (const QString own = widget()->accessibleName(); !own.isEmpty())
                return own;
            if (const QString shown = withoutMnemonic(button()->text()); !shown.isEmpty())
                return shown;
            break;
        case QAccessible::Description:
            return AccessibleHint::beyondName(widget()->accessibleDescription(), text(QAccessible::Name),
                                              {widget()->toolTip()});
        case QAccessible::Accelerator:
            if (pushButton() && pushButton()->isDefault())
                return QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
            if (const QKeySequence mnemonic = QKeySequence::mnemonic(button()->text()); !mnemonic.isEmpty())
                return mnemonic.toString(QKeySequence::NativeText);
            break;
        default:
            break;
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::Role role() const override
    {
        if (QToolButton* tool = toolButton()) {
            if (!tool->menu())
                return tool->isCheckable() ? QAccessible::CheckBox : QAccessible::PushButton;
            return tool->popupMode() == QToolButton::DelayedPopup ? QAccessible::ButtonDropDown : QAccessible::ButtonMenu;
        }
        if (pushButton() && pushButton()->menu())
            return QAccessible::ButtonMenu;
        if (button()->isCheckable())
            return button()->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
        return QAccessible::PushButton;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.pressed = button()->isDown();
        if (QPushButton* push = pushButton()) {
            state.defaultButton = push->isDefault();
            state.hasPopup = push->menu() != nullptr;
        }
        if (QToolButton* tool = toolButton()) {
            state.hotTracked = tool->autoRaise();
            state.hasPopup = tool->menu() != nullptr;
        }
        return state;
    }

    // A split tool button holds its menu.
    int childCount() const override { return isSplitButton() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && isSplitButton() ? QAccessible::queryAccessibleInterface(toolButton()->menu()) : nullptr;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (!widget()->isEnabled())
            return names;
        if (QToolButton* tool = toolButton()) {
            if (tool->menu())
                names << showMenuAction();
            // One that drops its menu at once does nothing else.
            if (tool->popupMode() != QToolButton::InstantPopup || !tool->menu())
                names << ownActionName() << QAccessibleWidget::actionNames();
            return names;
        }
        return names << ownActionName() << QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (!widget()->isEnabled())
            return;
        QToolButton* tool = toolButton();
        if (action == showMenuAction() && tool && tool->menu()) {
            tool->setDown(true);
            tool->showMenu();
        } else if ((action == pressAction() || action == showMenuAction()) && pushButton() && pushButton()->menu()) {
            pushButton()->showMenu();
        } else if (action == pressAction()) {
            tool ? button()->click() : button()->animateClick();
        } else if (action == toggleAction()) {
            button()->toggle();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction())
            return {button()->shortcut().toString(QKeySequence::NativeText)};
        return {};
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    QPushButton* pushButton() const { return qobject_cast<QPushButton*>(widget()); }
    QToolButton* toolButton() const { return qobject_cast<QToolButton*>(widget()); }
    bool isSplitButton() const
    {
        return toolButton() && toolButton()->menu() && toolButton()->popupMode() == QToolButton::MenuButtonPopup;
    }
    // Its one action besides a menu: a menu button's is to show it, a switch's to toggle.
    QString ownActionName() const
    {
        if (pushButton() && pushButton()->menu())
            return showMenuAction();
        return button()->isCheckable() ? toggleAction() : pressAction();
    }
};

// Push and tool buttons and buttons painted of their own, with the classes of the application's
// own that have no element of their own (Qt asks the factories by each class name, the widget's
// own first, so Qt's check boxes and radio buttons keep theirs).
QAccessibleInterface* buttonFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QPushButton") && className != QLatin1String("QToolButton")
        && className != QLatin1String("QAbstractButton"))
        return nullptr;
    auto* button = qobject_cast<QAbstractButton*>(object);
    return button ? new ButtonAccessible(button) : nullptr;
}

} // namespace

namespace AccessibleButton {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(buttonFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace AccessibleButton
