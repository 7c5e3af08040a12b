#include "window/sidebar/SidebarColumnView.h"

#include <QStackedLayout>

SidebarColumnView::SidebarColumnView(QWidget* parent) : QWidget(parent)
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_empty = new QWidget(this);
    m_stack->addWidget(m_empty);
}

void SidebarColumnView::setColumn(Column which, QWidget* column)
{
    QPointer<QWidget>& slot = m_columns.at(size_t(which));
    if (slot == column)
        return;
    if (slot) {
        m_stack->removeWidget(slot);
        slot->deleteLater();
    }
    slot = column;
    if (column)
        m_stack->addWidget(column);
    showCurrent();
}

QWidget* SidebarColumnView::column(Column which) const
{
    return m_columns.at(size_t(which));
}

void SidebarColumnView::setWorkspaceMode(MainWorkspaceMode mode)
{
    m_mode = mode;
    showCurrent();
}

void SidebarColumnView::setVoiceConversationModeAvailable(bool available)
{
    m_voiceAvailable = available;
    showCurrent();
}

SidebarColumnView::Column SidebarColumnView::columnFor(MainWorkspaceMode mode, bool voiceConversationModeAvailable)
{
    switch (mode) {
    case MainWorkspaceMode::Chat: return Column::chat;
    case MainWorkspaceMode::Vault: return Column::vault;
    case MainWorkspaceMode::Voice: return voiceConversationModeAvailable ? Column::voice : Column::chat;
    case MainWorkspaceMode::Results: return Column::results;
    case MainWorkspaceMode::Knowledge: return Column::knowledge;
    }
    return Column::chat;
}

QWidget* SidebarColumnView::shownWidget() const
{
    return m_stack->currentWidget() == m_empty ? nullptr : m_stack->currentWidget();
}

QSize SidebarColumnView::sizeHint() const
{
    const QWidget* shown = m_stack->currentWidget();
    return shown ? shown->sizeHint().expandedTo(shown->minimumSize()) : QSize();
}

QSize SidebarColumnView::minimumSizeHint() const
{
    const QWidget* shown = m_stack->currentWidget();
    return shown ? shown->minimumSizeHint().expandedTo(shown->minimumSize()) : QSize();
}

void SidebarColumnView::showCurrent()
{
    QWidget* column = m_columns.at(size_t(shownColumn()));
    m_stack->setCurrentWidget(column ? column : m_empty);
    fitShownColumn(column);
    updateGeometry();
}

void SidebarColumnView::fitShownColumn(QWidget* column)
{
    // A column that needs more than the fixed sidebar width (the vault navigator's 280) widens
    // the sidebar while it is shown; the others get the fixed width back.
    const int needed = column ? column->minimumWidth() : 0;
    const bool fixed = minimumWidth() == maximumWidth();
    if (fixed && needed > maximumWidth()) {
        if (m_narrowWidth == 0)
            m_narrowWidth = maximumWidth();
        setFixedWidth(needed);
    } else if (m_narrowWidth > 0 && needed <= m_narrowWidth) {
        setFixedWidth(m_narrowWidth);
        m_narrowWidth = 0;
    }
}
