#include "chat/transcript/ConnectionStripRow.h"

#include "chat/approvals/OfferCardFrame.h"
#include "chat/approvals/SeverityRow.h"
#include "chat/bubbles/InlineSpinner.h"
#include "design/AccessibleNameFallback.h"
#include "design/ThemeLookup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {
// The small spinner scaled to 0.65 about its centre.
constexpr int kSpinnerSide = 10;
} // namespace

ConnectionStripRow::ConnectionStripRow(QWidget* parent) : StatusStripFrame(12, 4, 6, parent)
{
    setObjectName(QStringLiteral("ConnectionStripRow"));
    m_spinner = new InlineSpinner(this);
    m_spinner->setFixedSize(kSpinnerSide, kSpinnerSide);
    m_progressText = new QLabel(this);
    m_progressText->setTextFormat(Qt::PlainText);
    m_progressText->setFont(captionFont(font()));
    m_banner = new SeverityRow(TrustSeverity::info, QString(), this);
    m_reconnect = OfferCardFrame::smallButton(QStringLiteral("Reconnect"), false, this);
    m_dismiss = OfferCardFrame::smallButton(QStringLiteral("Dismiss"), false, this);
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss voice notice"));
    m_dismiss->setFocusPolicy(Qt::TabFocus);
    row()->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row()->addWidget(m_progressText, 0, Qt::AlignVCenter);
    row()->addWidget(m_banner, 1, Qt::AlignVCenter);
    row()->addWidget(m_reconnect, 0, Qt::AlignVCenter);
    row()->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    row()->addStretch(1);
    connect(m_reconnect, &QPushButton::clicked, this, &ConnectionStripRow::reconnectRequested);
    connect(m_dismiss, &QPushButton::clicked, this, &ConnectionStripRow::dismissRequested);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        m_theme = theme;
        restyle();
    });
    setContent(std::nullopt);
}

void ConnectionStripRow::setContent(const std::optional<ConnectionStripContent>& content)
{
    const bool wasShown = m_content.has_value();
    m_content = content;
    if (content) {
        const bool progress = content->kind == ConnectionStripContent::Kind::progress;
        m_spinner->setVisible(progress);
        m_progressText->setVisible(progress);
        m_banner->setVisible(!progress);
        m_reconnect->setVisible(!progress && content->offersReconnect);
        m_dismiss->setVisible(!progress && content->offersDismiss);
        row()->setStretch(row()->count() - 1, progress ? 1 : 0);
        if (progress) {
            m_progressText->setText(content->text);
            setPadding(12, 4);
            setAccessibleNameOnChange(this, content->text);
        } else {
            m_banner->setContent(content->severity, content->text);
            setPadding(12, 6);
            setAccessibleNameOnChange(this, QString());
        }
    }
    restyle();
    if (wasShown != content.has_value())
        present(content.has_value());
}

void ConnectionStripRow::restyle()
{
    QPalette palette = m_progressText->palette();
    palette.setColor(QPalette::WindowText, m_theme.ink.secondary);
    m_progressText->setPalette(palette);
    m_spinner->setColor(m_theme.ink.secondary);
    if (m_content && m_content->kind == ConnectionStripContent::Kind::banner)
        setFill(tone(m_theme, m_content->severity), 0.18);
    else
        setFill(QColor(), 0);
}
