#include "platform/AccessibleComboBox.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// The text of a label beside `combo` whose buddy it is, as Qt finds buddies (among its siblings).
QString buddyLabelText(const QComboBox* combo)
{
    const QWidget* parent = combo->parentWidget();
    if (!parent)
        return {};
    for (const QLabel* label : parent->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->buddy() == combo)
            return QString(label->text()).remove(QLatin1Char('&')).trimmed();
    return {};
}

class LabelledComboBoxAccessible : public QAccessibleWidget
{
public:
    explicit LabelledComboBoxAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return shownText();
        if (kind != QAccessible::Name)
            return QAccessibleWidget::text(kind);
        if (const QString own = comboBox()->accessibleName(); !own.isEmpty())
            return own;
        if (const QString label = buddyLabelText(comboBox()); !label.isEmpty())
            return label;
        return shownText();
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = comboBox()->view() && comboBox()->view()->isVisible();
        state.editable = comboBox()->isEditable();
        return state;
    }

    // The list it drops down, then the field of an editable one, as Qt's own element has them.
    int childCount() const override { return comboBox()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override
    {
        if (index == 0 && comboBox()->view())
            return QAccessible::queryAccessibleInterface(comboBox()->view());
        if (index == 1 && comboBox()->isEditable())
            return QAccessible::queryAccessibleInterface(comboBox()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (comboBox()->view() && child->object() == comboBox()->view())
            return 0;
        if (comboBox()->isEditable() && child->object() == comboBox()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (comboBox()->isEditable() && comboBox()->lineEdit()->rect().contains(comboBox()->lineEdit()->mapFromGlobal(QPoint(x, y))))
            return child(1);
        return nullptr;
    }
    // The field of an editable combo box has the keys, though the box holds the focus.
    QAccessibleInterface* focusChild() const override { return comboBox()->isEditable() ? child(1) : nullptr; }

    QStringList actionNames() const override { return {showMenuAction(), pressAction(), setFocusAction()}; }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction()) {
            if (comboBox()->view() && comboBox()->view()->isVisible())
                comboBox()->hidePopup();
            else
                comboBox()->showPopup();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    QComboBox* comboBox() const { return static_cast<QComboBox*>(widget()); }
    QString shownText() const
    {
        return comboBox()->isEditable() && comboBox()->lineEdit() ? comboBox()->lineEdit()->text() : comboBox()->currentText();
    }
};

QAccessibleInterface* labelledComboFactory(const QString&, QObject* object)
{
    auto* combo = qobject_cast<QComboBox*>(object);
    return combo ? new LabelledComboBoxAccessible(combo) : nullptr;
}

} // namespace

namespace AccessibleComboBox {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(labelledComboFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace AccessibleComboBox
