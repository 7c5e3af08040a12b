#include "window/MainColumnKeys.h"

#include "platform/AccessibleCover.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {

// Where the user writes: a text area first (a note's body, a message), then a one-line field.
int mainColumnKeysWritingRank(const QWidget* widget)
{
    if (const auto* area = qobject_cast<const QTextEdit*>(widget))
        return area->isReadOnly() ? 0 : 2;
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return plain->isReadOnly() ? 0 : 2;
    if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        return field->isReadOnly() ? 0 : 1;
    return 0;
}

} // namespace

MainColumnKeys::MainColumnKeys(QWidget* mainColumn)
    : QObject(mainColumn)
    , m_mainColumn(mainColumn)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && m_mainColumn && m_mainColumn->isAncestorOf(now))
            m_lastHolder = now;
    });
}

bool MainColumnKeys::takes(const QWidget* widget) const
{
    return widget && m_mainColumn && m_mainColumn->isAncestorOf(widget) && widget->isVisible() && widget->isEnabled()
           && (widget->focusPolicy() & Qt::TabFocus) && !AccessibleCover::isCovered(widget);
}

QWidget* MainColumnKeys::target() const
{
    if (!m_mainColumn)
        return nullptr;
    const bool holderTakes = takes(m_lastHolder);
    if (holderTakes && mainColumnKeysWritingRank(m_lastHolder) > 0)
        return m_lastHolder;
    QWidget* firstStop = nullptr;
    QWidget* best = nullptr;
    int bestRank = 0;
    // The column's controls in Tab order.
    for (QWidget* next = m_mainColumn->nextInFocusChain(); next && next != m_mainColumn.data(); next = next->nextInFocusChain()) {
        if (!takes(next))
            continue;
        if (!firstStop)
            firstStop = next;
        const int rank = mainColumnKeysWritingRank(next);
        if (rank > bestRank) {
            best = next;
            bestRank = rank;
        }
    }
    if (best)
        return best;
    return holderTakes ? m_lastHolder.data() : firstStop;
}

bool MainColumnKeys::takeBackFrom(const QWidget* pane)
{
    QWidget* holder = QApplication::focusWidget();
    if (!pane || !holder || !pane->isAncestorOf(holder))
        return false;
    QWidget* to = target();
    if (!to)
        return false;
    to->setFocus(Qt::OtherFocusReason);
    return true;
}
