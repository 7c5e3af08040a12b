#include "platform/AccessibleRole.h"

#include "platform/AccessibleElementRemake.h"
#include "platform/AccessibleHint.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QHash>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QWidget>

namespace {

const char* const kCheckedProperty = "kavoAccessibleChecked";
const char* const kTellsSelectedProperty = "kavoAccessibleTellsSelected";
const char* const kOneTabStopProperty = "kavoLinkLabelOneTabStop";

struct ShownRole
{
    QAccessible::Role role = QAccessible::NoRole;
    std::function<QString()> value;
    std::function<void()> press;
    bool choice = false;
    bool combined = false; // one element: its parts are not walked
    std::function<bool()> expanded; // a disclosure's part shown
    std::function<bool()> selected; // a row of a list that marks the one chosen
    std::function<void()> openMenu; // a button with a menu of its own
    QPointer<QAbstractButton> standsFor; // the busy button whose place it keeps
    std::function<bool()> standing; // while it keeps that place
};

// The target of the one link a label shows.
QString labelLink(const QWidget* widget)
{
    auto* label = qobject_cast<const QLabel*>(widget);
    if (!label)
        return {};
    static const QRegularExpression href(QStringLiteral("<a\\s[^>]*href\\s*=\\s*\"([^\"]*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    return href.match(label->text()).captured(1);
}

// A label heard as a link is one Tab stop on its link: Qt's label takes the focus first with no link
// chosen (a stop a screen reader hears nothing new at), then Tab moves to the link inside it. Taking
// the focus by the keys chooses its link at once, so Return opens it and the next Tab leaves.
class LinkLabelOneTabStop : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* label = qobject_cast<QLabel*>(watched);
        if (label && event->type() == QEvent::KeyPress && isBacktab(static_cast<QKeyEvent*>(event))) {
            // Qt's label finds its chosen link again going back, and keeps the focus: its parent
            // moves it on, as the label does once it has no link left to go to.
            if (QWidget* parent = label->parentWidget(); parent && label->hasFocus()) {
                QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
                QCoreApplication::sendEvent(parent, &back);
                return true;
            }
            return false;
        }
        if (event->type() != QEvent::FocusIn)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (!label || (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) || labelLink(label).isEmpty())
            return false;
        static_cast<QObject*>(label)->event(event); // the label's own focus first
        // Its one link is the first from the start, whichever way the keys came.
        QKeyEvent toLink(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(label, &toLink);
        return true;
    }

private:
    static bool isBacktab(const QKeyEvent* key)
    {
        return key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && key->modifiers() & Qt::ShiftModifier);
    }
};

void keepLinkLabelOneTabStop(QWidget* widget)
{
    auto* label = qobject_cast<QLabel*>(widget);
    if (!label || label->property(kOneTabStopProperty).toBool())
        return;
    label->setProperty(kOneTabStopProperty, true);
    label->installEventFilter(new LinkLabelOneTabStop(label));
}

QHash<const QObject*, ShownRole>& shownRoles()
{
    static QHash<const QObject*, ShownRole> roles;
    return roles;
}

class ShownRoleAccessible : public QAccessibleWidget
{
public:
    ShownRoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // The role as it is shown now: a widget shown again with another keeps its element.
    QAccessible::Role role() const override
    {
        const auto found = shownRoles().constFind(widget());
        if (found != shownRoles().constEnd() && standsIn(*found))
            return found->standsFor->isCheckable() ? QAccessible::CheckBox : QAccessible::PushButton;
        return found == shownRoles().constEnd() ? QAccessibleWidget::role() : found->role;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const ShownRole shown = shownRoles().value(widget());
        if (standsIn(shown)) {
            // Heard as the button it keeps the place of, at work and not to be pressed.
            state.busy = true;
            state.disabled = true;
            state.focusable = false;
            if (shown.standsFor->isCheckable()) {
                state.checkable = true;
                state.checked = shown.standsFor->isChecked();
            }
            return state;
        }
        if (shown.selected) {
            state.selectable = true;
            state.selected = shown.selected();
        }
        if (shown.openMenu)
            state.hasPopup = true;
        if (shown.expanded) {
            // A checkable button that shows a part is heard expanded, not checked.
            state.expandable = true;
            state.expanded = shown.expanded();
            state.collapsed = !state.expanded;
        } else if (isChoice()) {
            // A checkable button holds its state itself, and tells each change of it.
            state.checkable = true;
            state.checked = checkableButton() ? checkableButton()->isChecked() : AccessibleRole::isChecked(widget());
        } else if (auto* button = checkableButton(); button && role() == QAccessible::PageTab) {
            // A tab is selected, not checked.
            state.selectable = true;
            state.selected = button->isChecked();
        } else if (button) {
            state.checkable = true;
            state.checked = button->isChecked();
        }
        return state;
    }
    QString text(QAccessible::Text kind) const override
    {
        const ShownRole shown = shownRoles().value(widget());
        if (kind == QAccessible::Value && shown.value)
            return shown.value();
        if (kind == QAccessible::Name && standsIn(shown))
            return QString(shown.standsFor->text()).remove(QLatin1Char('&')).trimmed();
        if (kind == QAccessible::Description)
            return AccessibleHint::beyondName(widget()->accessibleDescription(), this->text(QAccessible::Name),
                                              {widget()->toolTip()});
        const QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            if (auto* button = qobject_cast<QAbstractButton*>(widget()))
                return QString(button->text()).remove(QLatin1Char('&'));
        if (kind == QAccessible::Name && text.isEmpty())
            if (auto* label = qobject_cast<QLabel*>(widget()))
                return QTextDocumentFragment::fromHtml(label->text()).toPlainText().trimmed();
        return text;
    }
    int childCount() const override { return isCombined() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override { return isCombined() ? nullptr : QAccessibleWidget::child(index); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return isCombined() ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override { return isCombined() ? nullptr : QAccessibleWidget::childAt(x, y); }

    QStringList actionNames() const override
    {
        if (role() == QAccessible::Link && !labelLink(widget()).isEmpty())
            return {pressAction(), setFocusAction()};
        if (shownRoles().value(widget()).openMenu)
            return {pressAction(), showMenuAction(), setFocusAction()};
        if (checkableButton())
            return {pressAction(), setFocusAction()};
        if (!shownRoles().value(widget()).press)
            return QAccessibleWidget::actionNames();
        return {role() == QAccessible::CheckBox ? toggleAction() : pressAction(), setFocusAction()};
    }
    void doAction(const QString& action) override
    {
        const ShownRole shown = shownRoles().value(widget());
        if (shown.openMenu && action == showMenuAction())
            shown.openMenu();
        else if (shown.press && (action == pressAction() || action == toggleAction()))
            shown.press();
        else if (checkableButton() && action == pressAction())
            checkableButton()->click();
        else if (role() == QAccessible::Link && action == pressAction() && !labelLink(widget()).isEmpty())
            QMetaObject::invokeMethod(widget(), "linkActivated", Q_ARG(QString, labelLink(widget())));
        else
            QAccessibleWidget::doAction(action);
    }

private:
    static bool standsIn(const ShownRole& shown) { return shown.standsFor && shown.standing && shown.standing(); }
    bool isChoice() const { return shownRoles().value(widget()).choice; }
    bool isCombined() const { return shownRoles().value(widget()).combined; }
    QAbstractButton* checkableButton() const
    {
        auto* button = qobject_cast<QAbstractButton*>(widget());
        return button && button->isCheckable() ? button : nullptr;
    }
};

QAccessibleInterface* shownRoleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    const auto found = widget ? shownRoles().constFind(widget) : shownRoles().constEnd();
    if (found == shownRoles().constEnd())
        return nullptr;
    return new ShownRoleAccessible(widget, found->role);
}

// A checkable button heard as a page tab is selected while checked, but Qt tells only a change
// of its checked state, which a tab does not have: a reader that keeps the states it was told
// would hear the tab it left selected still. The selected state's change is told as well.
void tellSelectedWithChecked(QWidget* widget)
{
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button || button->property(kTellsSelectedProperty).toBool())
        return;
    button->setProperty(kTellsSelectedProperty, true);
    QObject::connect(button, &QAbstractButton::toggled, button, [button] { AccessibleRole::tellSelectedChanged(button); });
}

void remember(QWidget* widget, ShownRole shown)
{
    static const bool installed = [] {
        QAccessible::installFactory(shownRoleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    if (!widget)
        return;
    if (!shownRoles().contains(widget))
        QObject::connect(widget, &QObject::destroyed, [widget] { shownRoles().remove(widget); });
    shownRoles().insert(widget, std::move(shown));
    remakeAccessibleElementUnless<ShownRoleAccessible>(widget);
}

} // namespace

namespace AccessibleRole {

void showAs(QWidget* widget, QAccessible::Role role, std::function<QString()> value, std::function<void()> press)
{
    if (role == QAccessible::PageTab)
        tellSelectedWithChecked(widget);
    if (role == QAccessible::Link)
        keepLinkLabelOneTabStop(widget);
    remember(widget, {role, std::move(value), std::move(press), false, false});
}

void showAsChoice(QWidget* widget, QAccessible::Role role, std::function<void()> press)
{
    remember(widget, {role, {}, std::move(press), true, true});
}

void showAsButton(QWidget* widget, std::function<void()> press)
{
    remember(widget, {QAccessible::PushButton, {}, std::move(press), false, true});
}

void showAsSelectable(QWidget* widget, QAccessible::Role role, std::function<bool()> selected, std::function<void()> press)
{
    ShownRole shown{role, {}, std::move(press), false, false};
    shown.selected = std::move(selected);
    remember(widget, std::move(shown));
}

void showAsDisclosure(QWidget* widget, std::function<bool()> expanded)
{
    ShownRole shown{QAccessible::PushButton, {}, {}, false, false};
    shown.expanded = std::move(expanded);
    remember(widget, std::move(shown));
}

void showAsMenuButton(QWidget* widget, std::function<bool()> menuShown, std::function<void()> press,
                      std::function<void()> openMenu)
{
    ShownRole shown{QAccessible::ButtonMenu, {}, std::move(press), false, false};
    shown.expanded = std::move(menuShown);
    shown.openMenu = std::move(openMenu);
    remember(widget, std::move(shown));
}

void showAsBusyStandIn(QWidget* widget, QAbstractButton* button, std::function<bool()> standing)
{
    if (!widget)
        return;
    // Otherwise it is heard as it was.
    const auto known = shownRoles().constFind(widget);
    QAccessibleInterface* before = QAccessible::queryAccessibleInterface(widget);
    ShownRole shown = known != shownRoles().constEnd() ? *known : ShownRole{before ? before->role() : QAccessible::Client};
    shown.standsFor = button;
    shown.standing = std::move(standing);
    remember(widget, std::move(shown));
}

void tellSelectedChanged(QWidget* widget)
{
    if (!widget)
        return;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
    // The desktop's bridge passes a change of the selected state on only for this event.
    QAccessibleEvent chosen(widget, QAccessible::Selection);
    QAccessible::updateAccessibility(&chosen);
}

void tellExpandedChanged(QWidget* widget)
{
    if (!widget)
        return;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void setChecked(QWidget* widget, bool checked)
{
    if (!widget || isChecked(widget) == checked)
        return;
    widget->setProperty(kCheckedProperty, checked);
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

bool isChecked(const QWidget* widget)
{
    return widget && widget->property(kCheckedProperty).toBool();
}

} // namespace AccessibleRole
