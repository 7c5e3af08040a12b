#include "chat/transcript/AgentActivityRow.h"

#include "chat/bubbles/ToolViewStyle.h"
#include "chat/bubbles/VerbSheenText.h"
#include "chat/transcript/AgentActivitySheenText.h"
#include "platform/AccessibleGroup.h"

#include <QHBoxLayout>

std::optional<StatusVerbDetail> verbDetailParts(const QString& status)
{
    const std::optional<StatusVerbDetail> parts = statusVerbAndDetail(status);
    if (!parts || parts->second.isEmpty())
        return std::nullopt;
    return parts;
}

AgentActivityRow::AgentActivityRow(const QString& text, bool isActive, QWidget* indicator, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_active(isActive)
{
    AccessibleGroup::combineChildren(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 6, 12, 6);
    m_row->setSpacing(8);
    if (indicator) {
        indicator->setParent(this);
        m_row->addWidget(indicator, 0, Qt::AlignTop);
    }
    m_row->addStretch(1);
    setAccessibleDescription(tr("Agent is working"));
    rebuild();
}

void AgentActivityRow::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    rebuild();
}

void AgentActivityRow::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (m_sheen)
        m_sheen->setActive(active);
}

void AgentActivityRow::rebuild()
{
    setAccessibleName(researchModeStatusText(m_text));
    const std::optional<StatusVerbDetail> parts = verbDetailParts(m_text);
    if (parts) {
        delete m_sheen.data();
        if (!m_verb) {
            const int stretchIndex = m_row->count() - 1;
            m_verb = new VerbSheenText(this);
            m_verb->setTextFont(ToolViewStyle::subheadline());
            m_verb->setTruncation(VerbSheenText::Truncation::Tail);
            m_detail = new VerbSheenText(this);
            m_detail->setTextFont(ToolViewStyle::monospaced(10));
            m_detail->setTruncation(VerbSheenText::Truncation::Middle);
            m_detail->setMaximumWidth(kDetailMaxWidth);
            m_row->insertWidget(stretchIndex, m_verb, 0, Qt::AlignTop);
            m_row->insertWidget(stretchIndex + 1, m_detail, 1, Qt::AlignTop | Qt::AlignLeft);
        }
        // The quiet form: both texts in the activity text colour, never shimmering.
        m_verb->setText(parts->first);
        m_detail->setText(parts->second);
        return;
    }
    delete m_verb.data();
    delete m_detail.data();
    const QString line = researchModeStatusText(m_text);
    if (!m_sheen) {
        m_sheen = new AgentActivitySheenText(line, m_active, this);
        m_row->insertWidget(m_row->count() - 1, m_sheen, 1);
    } else {
        m_sheen->setText(line);
    }
}
