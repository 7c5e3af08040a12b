#include "design/RowListTabStop.h"

#include "platform/AccessibleRole.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QWidget>

namespace {

// A row's focus policy before the list took its Tab stop away.
const char* const kRowOwnFocusPolicy = "kavoRowOwnFocusPolicy";

Qt::FocusPolicy rowOwnFocusPolicy(QWidget* row)
{
    const QVariant kept = row->property(kRowOwnFocusPolicy);
    if (kept.isValid())
        return Qt::FocusPolicy(kept.toInt());
    row->setProperty(kRowOwnFocusPolicy, int(row->focusPolicy()));
    return row->focusPolicy();
}

} // namespace

RowListTabStop* RowListTabStop::keep(QWidget* list, const QString& name, Rows rows, QAccessible::Role role)
{
    if (!list)
        return nullptr;
    if (RowListTabStop* kept = of(list))
        return kept;
    list->setAccessibleName(name);
    AccessibleRole::showAs(list, role);
    return new RowListTabStop(list, std::move(rows));
}

RowListTabStop* RowListTabStop::of(const QWidget* list)
{
    return list ? list->findChild<RowListTabStop*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

RowListTabStop::RowListTabStop(QWidget* list, Rows rows) : QObject(list), m_list(list), m_rows(std::move(rows))
{
    list->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !m_list->isAncestorOf(now))
            return;
        if (QWidget* row = rowHolding(now); row && row != m_current) {
            m_current = row;
            placeStop();
        }
    });
    placeStop();
}

QList<QWidget*> RowListTabStop::reachable() const
{
    QList<QWidget*> rows;
    for (QWidget* row : m_rows()) {
        if (row && !row->isHidden() && row->isEnabled())
            rows << row;
    }
    return rows;
}

QWidget* RowListTabStop::rowHolding(QWidget* widget) const
{
    const QList<QWidget*> rows = m_rows();
    for (QWidget* at = widget; at && at != m_list; at = at->parentWidget()) {
        if (rows.contains(at))
            return at;
    }
    return nullptr;
}

QWidget* RowListTabStop::stop() const
{
    const QList<QWidget*> rows = reachable();
    if (m_current && rows.contains(m_current.data()))
        return m_current.data();
    return rows.isEmpty() ? nullptr : rows.first();
}

void RowListTabStop::setCurrent(QWidget* row)
{
    m_current = row;
    placeStop();
}

void RowListTabStop::placeStop()
{
    QWidget* const tabStop = stop();
    // The others keep what else they took the focus by (a click); the arrows reach them still.
    // A row's own controls (a card's menu button) are Tab stops only while it is the list's.
    const auto place = [](QWidget* widget, bool reachedByTab) {
        const Qt::FocusPolicy own = rowOwnFocusPolicy(widget);
        if (!(own & Qt::TabFocus))
            return;
        const auto wanted = Qt::FocusPolicy(reachedByTab ? int(own) : (own & ~Qt::TabFocus));
        if (wanted != widget->focusPolicy())
            widget->setFocusPolicy(wanted);
    };
    for (QWidget* row : m_rows()) {
        if (!row)
            continue;
        place(row, row == tabStop);
        for (QWidget* control : row->findChildren<QWidget*>()) {
            if (control->focusPolicy() != Qt::NoFocus || control->property(kRowOwnFocusPolicy).isValid())
                place(control, row == tabStop);
        }
    }
}

bool RowListTabStop::move(const QKeyEvent& key)
{
    QWidget* focused = QApplication::focusWidget();
    QWidget* from = focused ? rowHolding(focused) : nullptr;
    const QList<QWidget*> rows = reachable();
    const qsizetype at = from ? rows.indexOf(from) : -1;
    if (at < 0)
        return false;
    qsizetype to = at;
    switch (key.key()) {
    case Qt::Key_Up: to = at - 1; break;
    case Qt::Key_Down: to = at + 1; break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = rows.size() - 1; break;
    default: return false;
    }
    // At either end the key is kept: the focus stays in the list, as a list view's does.
    if (to < 0 || to >= rows.size() || to == at)
        return true;
    QWidget* next = rows.at(to);
    next->setFocus(to < at ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

bool RowListTabStop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_list)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        // A row's keys it leaves unused come up to the list.
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier && move(*key)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::LayoutRequest:
        placeStop();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
