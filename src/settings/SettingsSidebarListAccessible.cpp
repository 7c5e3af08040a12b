#include "settings/SettingsSidebarListAccessible.h"

#include "platform/AccessibleLeafElement.h"
#include "settings/SettingsSidebarList.h"

#include <QAccessibleActionInterface>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>

namespace {

// One line of the sidebar, by its place in the list's model.
class SettingsSidebarLineAccessible : public AccessibleLeafElement, public QAccessibleActionInterface
{
public:
    SettingsSidebarLineAccessible(SettingsSidebarList* list, const QModelIndex& index) : m_list(list), m_index(index) {}

    const QPersistentModelIndex& index() const { return m_index; }

    bool isValid() const override { return m_list && m_index.isValid(); }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
    }

    QString text(QAccessible::Text type) const override
    {
        if (!isValid())
            return {};
        switch (type) {
        case QAccessible::Name: {
            const QString name = m_index.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect shown = m_list->visualRect(m_index);
        return QRect(m_list->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }

    QAccessible::Role role() const override
    {
        if (isValid() && m_list->isChoosableRow(m_index.row()))
            return QAccessible::ListItem;
        return isValid() && m_index.data(SettingsSidebarList::headingRole).toBool() ? QAccessible::Heading
                                                                                    : QAccessible::StaticText;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid() || m_list->isRowHidden(m_index.row())) {
            state.invisible = true;
            return state;
        }
        if (!m_list->isVisible() || !m_list->viewport()->rect().intersects(m_list->visualRect(m_index)))
            state.offscreen = true;
        if (!m_list->isChoosableRow(m_index.row()))
            return state;
        state.selectable = true;
        state.focusable = true;
        state.selected = m_list->selectionModel()->isSelected(m_index);
        state.focused = m_list->hasFocus() && m_list->currentIndex() == m_index;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        return isValid() && m_list->isChoosableRow(m_index.row()) ? QStringList{pressAction()} : QStringList{};
    }
    // A press chooses the pane, as a click on its row does.
    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction() && isValid() && m_list->isChoosableRow(m_index.row()))
            m_list->selectionModel()->select(m_index, QItemSelectionModel::ClearAndSelect);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<SettingsSidebarList> m_list;
    QPersistentModelIndex m_index;
};

QAccessibleInterface* settingsSidebarListFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("SettingsSidebarList"))
        return nullptr;
    auto* list = qobject_cast<SettingsSidebarList*>(object);
    return list ? new SettingsSidebarListAccessible(list) : nullptr;
}

} // namespace

void installSettingsSidebarListAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(settingsSidebarListFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

SettingsSidebarListAccessible::SettingsSidebarListAccessible(SettingsSidebarList* list)
    : QAccessibleWidget(list, QAccessible::List)
{
}

SettingsSidebarListAccessible::~SettingsSidebarListAccessible()
{
    for (const QAccessible::Id id : std::as_const(m_lines))
        QAccessible::deleteAccessibleInterface(id);
}

SettingsSidebarList* SettingsSidebarListAccessible::list() const
{
    return static_cast<SettingsSidebarList*>(widget());
}

int SettingsSidebarListAccessible::childCount() const
{
    return list()->count();
}

QAccessibleInterface* SettingsSidebarListAccessible::child(int index) const
{
    const QModelIndex at = list()->model()->index(index, 0);
    if (!at.isValid())
        return nullptr;
    QList<QAccessible::Id> gone;
    QAccessibleInterface* found = nullptr;
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        auto* line = static_cast<SettingsSidebarLineAccessible*>(QAccessible::accessibleInterface(*it));
        if (!line->index().isValid()) {
            gone.append(*it);
            it = m_lines.erase(it);
            continue;
        }
        if (line->index() == at)
            found = line;
        ++it;
    }
    // The lines of an earlier sidebar go once this turn is over: a reader may be asking inside one.
    if (!gone.isEmpty())
        QMetaObject::invokeMethod(
            list(), [gone] {
                for (const QAccessible::Id id : gone)
                    QAccessible::deleteAccessibleInterface(id);
            },
            Qt::QueuedConnection);
    if (found)
        return found;
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(new SettingsSidebarLineAccessible(list(), at));
    m_lines.append(id);
    return QAccessible::accessibleInterface(id);
}

int SettingsSidebarListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || !m_lines.contains(QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child))))
        return -1;
    const auto* line = static_cast<const SettingsSidebarLineAccessible*>(child);
    return line->index().isValid() ? line->index().row() : -1;
}

QAccessibleInterface* SettingsSidebarListAccessible::childAt(int x, int y) const
{
    const QPoint at = list()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = list()->viewport()->rect().contains(at) ? list()->indexAt(at) : QModelIndex();
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* SettingsSidebarListAccessible::focusChild() const
{
    const QModelIndex current = list()->currentIndex();
    return list()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}
