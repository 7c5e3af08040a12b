#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// What a screen reader finds under a window: its elements walked through the accessibility
// interfaces, as the desktop's accessibility bridge walks them.
namespace AccessibleControls {

// The roles a person acts on: pressed, typed into, checked, chosen or moved, or a list chosen from.
inline bool isActionableRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
        return true;
    default:
        return false;
    }
}

// The roles of elements that only hold others (a screen reader says "filler" or "panel").
inline bool isContainerRole(QAccessible::Role role)
{
    return role == QAccessible::Client || role == QAccessible::Grouping || role == QAccessible::Pane
        || role == QAccessible::NoRole;
}

// "role 'name' (Class 'object name', description)" of an element, for failure messages.
inline QString describe(QAccessibleInterface* element)
{
    const char* role = QMetaEnum::fromType<QAccessible::Role>().valueToKey(element->role());
    QString what = QStringLiteral("%1 '%2'").arg(QString::fromLatin1(role ? role : "?"), element->text(QAccessible::Name));
    if (QObject* object = element->object())
        what += QStringLiteral(" (%1 '%2', %3)")
                    .arg(QString::fromLatin1(object->metaObject()->className()), object->objectName(),
                         element->text(QAccessible::Description));
    return what;
}

// Calls `visit` for each element under `root` a person can reach now (shown ones, with those
// scrolled out of sight), depth first.
inline void forEachShown(QWidget* root, const std::function<void(QAccessibleInterface*)>& visit)
{
    const std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* element, int depth) {
        if (!element || !element->isValid() || element->state().invisible || depth > 64)
            return;
        visit(element);
        for (int i = 0; i < element->childCount(); ++i)
            walk(element->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(root), 0);
}

// The actionable elements under `root` that have no name, described.
inline QStringList unnamedActionable(QWidget* root)
{
    QStringList unnamed;
    forEachShown(root, [&](QAccessibleInterface* element) {
        if (isActionableRole(element->role()) && element->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << describe(element);
    });
    return unnamed;
}

// The elements under `root` that take the keyboard focus though they only hold others.
inline QStringList focusableContainers(QWidget* root)
{
    QStringList containers;
    forEachShown(root, [&](QAccessibleInterface* element) {
        if (isContainerRole(element->role()) && element->state().focusable
            && element->text(QAccessible::Name).trimmed().isEmpty())
            containers << describe(element);
    });
    return containers;
}

// The elements under `root` whose role is not what they look like to a sighted user: a window
// heard as a filler, a container that takes the focus (a card drawn as a choice), one of a row
// of single choices heard as a check box, a link heard as plain text.
inline QStringList wrongRoles(QWidget* root)
{
    QStringList wrong;
    forEachShown(root, [&](QAccessibleInterface* element) {
        QObject* object = element->object();
        const QAccessible::Role role = element->role();
        if (object == root && root->isWindow() && role != QAccessible::Window && role != QAccessible::Dialog)
            wrong << QStringLiteral("window heard as ") + describe(element);
        else if ((isContainerRole(role) || role == QAccessible::Border) && element->state().focusable)
            wrong << QStringLiteral("focusable container ") + describe(element);
        auto* button = qobject_cast<QAbstractButton*>(object);
        const bool singleChoice = button && button->isCheckable()
            && ((button->group() && button->group()->exclusive()) || button->autoExclusive());
        // A picker that switches the page below it is a row of page tabs.
        if (singleChoice && role != QAccessible::RadioButton && role != QAccessible::PageTab)
            wrong << QStringLiteral("single choice heard as ") + describe(element);
        auto* label = qobject_cast<QLabel*>(object);
        if (label && label->text().contains(QLatin1String("<a "), Qt::CaseInsensitive) && role != QAccessible::Link)
            wrong << QStringLiteral("link heard as ") + describe(element);
    });
    return wrong;
}

// The elements under `root` named otherwise than by the label drawn beside them (a label whose
// buddy they are): a combo box named by the item it shows, a field by its placeholder.
inline QStringList namedBesideTheirLabel(QWidget* root)
{
    QStringList wrong;
    forEachShown(root, [&](QAccessibleInterface* element) {
        if (!isActionableRole(element->role()))
            return;
        const QString name = element->text(QAccessible::Name);
        for (const auto& [label, relation] : element->relations(QAccessible::Label)) {
            auto* drawn = label ? qobject_cast<QLabel*>(label->object()) : nullptr;
            if (!drawn || !drawn->isVisible())
                continue;
            const QString text = label->text(QAccessible::Name).remove(QLatin1Char('&')).trimmed();
            if (!text.isEmpty() && name != text)
                wrong << QStringLiteral("named '%1' beside its label '%2': ").arg(name, text) + describe(element);
        }
    });
    return wrong;
}

// The fields and combo boxes under `root` named by what they hold rather than what they are: a
// field by its placeholder (an example or a hint, not there once it is typed over), a combo box
// by the item it shows. A field given that name on purpose (a search field) is left alone.
inline QStringList namedByPlaceholderOrValue(QWidget* root)
{
    QStringList wrong;
    forEachShown(root, [&](QAccessibleInterface* element) {
        const QString name = element->text(QAccessible::Name).trimmed();
        if (name.isEmpty())
            return;
        if (auto* field = qobject_cast<QLineEdit*>(element->object());
            field && field->accessibleName().isEmpty() && name == field->placeholderText().trimmed())
            wrong << QStringLiteral("named by its placeholder: ") + describe(element);
        if (auto* combo = qobject_cast<QComboBox*>(element->object());
            combo && !combo->isEditable() && name == combo->currentText().trimmed())
            wrong << QStringLiteral("named by its value: ") + describe(element);
    });
    return wrong;
}

// The elements under `root` described by their own name, which a screen reader then says twice.
inline QStringList describedByTheirName(QWidget* root)
{
    QStringList twice;
    forEachShown(root, [&](QAccessibleInterface* element) {
        const QString name = element->text(QAccessible::Name).trimmed();
        if (!name.isEmpty() && element->text(QAccessible::Description).trimmed() == name)
            twice << QStringLiteral("described by its name: ") + describe(element);
    });
    return twice;
}

// The words of the code a screen reader might be given for a name under `root` (its widgets'
// object names), less the texts a sighted user reads there too (a label's or a button's own
// text, which may be a profile's raw name).
struct DevelopersWords
{
    explicit DevelopersWords(QWidget* root)
    {
        for (const QWidget* widget : root->findChildren<QWidget*>()) {
            if (!widget->objectName().isEmpty())
                objectNames.insert(widget->objectName());
            if (!widget->isVisible())
                continue;
            if (auto* label = qobject_cast<const QLabel*>(widget))
                shownTexts.insert(label->text().trimmed());
            if (auto* button = qobject_cast<const QAbstractButton*>(widget))
                shownTexts.insert(QString(button->text()).remove(QLatin1Char('&')).trimmed());
        }
    }

    // An icon's file name ("bolt", "cloud.fill"), an object name, or an identifier ("pillSymbol",
    // "ops_cautious"), that no one reads on the screen.
    bool contains(const QString& name) const
    {
        if (shownTexts.contains(name))
            return false;
        if (QFile::exists(QStringLiteral(":/icons/") + name + QStringLiteral(".svg")))
            return true;
        static const QRegularExpression identifier(QStringLiteral("^[a-z][a-z0-9]*(?:[A-Z_.][A-Za-z0-9]*)+$"));
        return identifier.match(name).hasMatch() || (!name.contains(QLatin1Char(' ')) && objectNames.contains(name));
    }

    QSet<QString> objectNames;
    QSet<QString> shownTexts;
};

// The elements under `root` heard by a word of the code that no sighted user reads there: an
// icon's file name, an object name or an identifier.
inline QStringList namedByDevelopersWords(QWidget* root)
{
    const DevelopersWords words(root);
    QStringList wrong;
    forEachShown(root, [&](QAccessibleInterface* element) {
        for (const QAccessible::Text text : {QAccessible::Name, QAccessible::Description}) {
            const QString heard = element->text(text).trimmed();
            if (!heard.isEmpty() && words.contains(heard))
                wrong << QStringLiteral("heard by a word of the code '%1': ").arg(heard) + describe(element);
        }
    });
    return wrong;
}

// The controls under `root` that share a role and a name, so that a screen reader cannot tell
// which is which ("Save" twice); radio buttons are told apart by their groups' names.
inline QStringList sameNames(QWidget* root)
{
    QStringList seen;
    QStringList twice;
    forEachShown(root, [&](QAccessibleInterface* element) {
        const QAccessible::Role role = element->role();
        if (!isActionableRole(role) || role == QAccessible::RadioButton || role == QAccessible::List
            || role == QAccessible::Tree || role == QAccessible::Table)
            return;
        const QString key = QString::number(role) + QLatin1Char('/') + element->text(QAccessible::Name).trimmed();
        if (element->text(QAccessible::Name).trimmed().isEmpty())
            return;
        if (seen.contains(key) && !twice.contains(key))
            twice << key;
        seen << key;
    });
    QStringList described;
    for (const QString& key : twice)
        described << QStringLiteral("named alike: ") + key.section(QLatin1Char('/'), 1);
    return described;
}

// The groups of radio buttons under `root` that say nothing of what is chosen: a group (the
// element holding the buttons) without a name, with the name of another group, or heard as a
// plain holder ("filler"), whose name a screen reader does not say on the way into it.
inline QStringList unnamedChoiceGroups(QWidget* root)
{
    QList<QAccessibleInterface*> groups;
    forEachShown(root, [&](QAccessibleInterface* element) {
        if (element->role() != QAccessible::RadioButton)
            return;
        QAccessibleInterface* group = element->parent();
        bool known = false;
        for (QAccessibleInterface* other : groups)
            known = known || (other->object() && other->object() == group->object());
        if (group && !known)
            groups << group;
    });
    QStringList names;
    QStringList wrong;
    for (QAccessibleInterface* group : groups) {
        const QString name = group->text(QAccessible::Name).trimmed();
        QAccessibleInterface* first = group->childCount() > 0 ? group->child(0) : nullptr;
        const QString which = first ? first->text(QAccessible::Name) : QString();
        if (name.isEmpty())
            wrong << QStringLiteral("choices without a group name, first '%1'").arg(which);
        else if (isContainerRole(group->role()) && group->role() != QAccessible::Grouping)
            wrong << QStringLiteral("choices '%1' in a plain holder, not a group").arg(name);
        else if (names.contains(name))
            wrong << QStringLiteral("choices named like another group: '%1'").arg(name);
        names << name;
    }
    return wrong;
}

} // namespace AccessibleControls
