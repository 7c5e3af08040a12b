#include "chat/approvals/SeverityRow.h"

#include "chat/transcript/StatusStripFrame.h"
#include "design/ThemeLookup.h"

#include <QHBoxLayout>
#include <QLabel>

SeverityRow::SeverityRow(TrustSeverity severity, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_severity(severity)
    , m_theme(ThemeLookup::currentTheme())
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_symbol = new QLabel(this);
    m_text = new QLabel(text, this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(StatusStripFrame::captionFont(font()));
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    row->addStretch(0);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { setTheme(theme); });
}

void SeverityRow::setContent(TrustSeverity severity, const QString& text)
{
    m_text->setText(text);
    if (severity != m_severity) {
        m_severity = severity;
        restyle();
    }
}

QString SeverityRow::text() const
{
    return m_text->text();
}

void SeverityRow::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    restyle();
}

void SeverityRow::restyle()
{
    StatusStripFrame::setSymbol(m_symbol, StatusStripFrame::symbolName(m_severity), StatusStripFrame::tone(m_theme, m_severity),
                                StatusStripFrame::captionFont(font(), true));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, m_theme.ink.primary);
    m_text->setPalette(palette);
}
