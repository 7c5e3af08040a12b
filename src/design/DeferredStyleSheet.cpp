#include "design/DeferredStyleSheet.h"

void DeferredStyleSheet::set(QWidget* part, const QString& sheet)
{
    m_part = part;
    m_sheet = sheet;
    if (m_due && m_part && m_part->styleSheet() != m_sheet)
        m_part->setStyleSheet(m_sheet);
}

void DeferredStyleSheet::apply() const
{
    // Called from size hints too: once due, the sheet follows `set` alone.
    if (m_due)
        return;
    m_due = true;
    if (m_part)
        m_part->setStyleSheet(m_sheet);
}
