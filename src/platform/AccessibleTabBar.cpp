#include "platform/AccessibleTabBar.h"
#include "platform/AccessibleLeafElement.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTabBar>

#include <utility>

namespace {

QString tabBarTabName(const QTabBar* bar, int index)
{
    const QString named = bar->accessibleTabName(index);
    return named.isEmpty() ? QString(bar->tabText(index)).remove(QLatin1Char('&')) : named;
}

// One tab of a tab bar: not a widget of its own, so an element kept by its bar.
class TabBarTabAccessible : public AccessibleLeafElement, public QAccessibleActionInterface
{
public:
    TabBarTabAccessible(QTabBar* bar, int index) : m_bar(bar), m_index(index) {}

    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar.data()); }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        if (kind == QAccessible::Name)
            return tabBarTabName(m_bar, m_index);
        if (kind == QAccessible::Description)
            return m_bar->tabToolTip(m_index);
        if (kind == QAccessible::Help)
            return m_bar->tabWhatsThis(m_index);
        return {};
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = m_bar->currentIndex() == m_index;
        state.focused = state.selected && m_bar->hasFocus();
        state.disabled = !m_bar->isTabEnabled(m_index);
        state.invisible = !m_bar->isVisible() || !m_bar->isTabVisible(m_index);
        state.offscreen = !m_bar->rect().intersects(m_bar->tabRect(m_index));
        return state;
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect tab = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(tab.topLeft()), tab.size());
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        // As a click on the tab does.
        if (action == pressAction() && isValid()) {
            m_bar->setCurrentIndex(m_index);
            emit m_bar->tabBarClicked(m_index);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

class NamedTabBarAccessible : public QAccessibleWidget
{
public:
    explicit NamedTabBarAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList)
    {
        // Qt tells only of the tab that becomes current, and a screen reader that keeps what it
        // heard then holds every tab it has seen chosen as selected: the one left is told too.
        QObject::connect(bar, &QTabBar::currentChanged, bar, [bar, previous = bar->currentIndex()](int index) mutable {
            const int left = std::exchange(previous, index);
            if (left < 0 || left == index || left >= bar->count() || !QAccessible::isActive())
                return;
            QAccessibleEvent unchosen(bar, QAccessible::Selection);
            unchosen.setChild(left);
            QAccessible::updateAccessibility(&unchosen);
        });
    }
    ~NamedTabBarAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name)
            return QAccessibleWidget::text(kind);
        if (const QString own = tabBar()->accessibleName(); !own.isEmpty())
            return own;
        return tabBar()->currentIndex() < 0 ? QString() : tabBarTabName(tabBar(), tabBar()->currentIndex());
    }

    int childCount() const override { return tabBar()->count(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= tabBar()->count())
            return nullptr;
        if (const auto known = m_tabs.constFind(index); known != m_tabs.constEnd())
            return QAccessible::accessibleInterface(*known);
        auto* tab = new TabBarTabAccessible(tabBar(), index);
        m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = m_tabs.constBegin(); it != m_tabs.constEnd(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < tabBar()->count() ? it.key() : -1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const int index = tabBar()->tabAt(tabBar()->mapFromGlobal(QPoint(x, y)));
        return index < 0 ? nullptr : child(index);
    }
    QAccessibleInterface* focusChild() const override
    {
        return tabBar()->hasFocus() ? child(tabBar()->currentIndex()) : nullptr;
    }

private:
    QTabBar* tabBar() const { return static_cast<QTabBar*>(widget()); }

    mutable QHash<int, QAccessible::Id> m_tabs;
};

QAccessibleInterface* namedTabBarFactory(const QString&, QObject* object)
{
    auto* bar = qobject_cast<QTabBar*>(object);
    return bar ? new NamedTabBarAccessible(bar) : nullptr;
}

} // namespace

namespace AccessibleTabBar {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(namedTabBarFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace AccessibleTabBar
