#include "design/DeferredStyleSheet.h"

void DeferredStyleSheet::set(QWidget* part, const QString& sheet)
{
    m_part = part;
    m_sheet = sheet;
    if (m_due)
        apply();
}

void DeferredStyleSheet::apply() const
{
    m_due = true;
    if (m_part && m_part->styleSheet() != m_sheet)
        m_part->setStyleSheet(m_sheet);
}
