#include "chat/bubbles/MessageBubbleResultsChip.h"

#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/engine/MessagePayload.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {


// The desktop's link colour for the theme's appearance.
QColor linkColorFor(const KavoTheme& theme)
{
    const bool dark = theme.surface.canvas.isValid() && theme.surface.canvas.lightness() < 128;
    return dark ? QColor(65, 156, 255) : QColor(9, 105, 218);
}

} // namespace

bool MessageBubbleResultsChip::canOpen(const ResultsCommitToolSummary& summary, bool hasHandler)
{
    return summary.projectID && isUUIDString(*summary.projectID) && hasHandler;
}

ResultsCompactAccessibilityModifier MessageBubbleResultsChip::accessibility(const ResultsCommitToolSummary& summary,
                                                                            bool canOpen)
{
    return ResultsCompactAccessibilityModifier{!canOpen, tr("Results updated: ") + summary.title};
}

MessageBubbleResultsChip::MessageBubbleResultsChip(const ResultsCommitToolSummary& summary, const QString& messageText,
                                                   const QColor& textColor, const MarkdownTypeScale& typeScale,
                                                   std::function<void(const QString&)> onOpenResultsProject,
                                                   QWidget* parent)
    : QWidget(parent)
{
    const bool openable = canOpen(summary, bool(onOpenResultsProject));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setAccessibleName(QString());
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(m_icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_heading = new QLabel(tr("Results updated"), this);
    m_heading->setTextFormat(Qt::PlainText);
    QFont headingFont = m_heading->font();
    headingFont.setPixelSize(KavoFonts::kCaptionPixelSize);
    headingFont.setWeight(QFont::DemiBold);
    m_heading->setFont(headingFont);
    texts->addWidget(m_heading);
    m_body = new MarkdownMessageText(this);
    MarkdownMessageText::Content content;
    content.markdown = resultsChipBodyText(summary, messageText);
    content.textColor = textColor;
    content.isStreaming = false;
    content.linkColor = linkColorFor(ThemeLookup::currentTheme());
    content.typeScale = typeScale;
    m_body->setContent(content);
    m_body->onHoverChange = [this](bool hovered) {
        if (onMarkdownHoverChange)
            onMarkdownHoverChange(hovered);
    };
    texts->addWidget(m_body);
    top->addLayout(texts, 1);
    column->addLayout(top);

    if (openable) {
        m_open = new QPushButton(tr("Open in Results"), this);
        m_open->setFlat(true);
        m_open->setCursor(Qt::PointingHandCursor);
        QFont linkFont = m_open->font();
        linkFont.setPixelSize(KavoFonts::kCaption2PixelSize);
        m_open->setFont(linkFont);
        m_open->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        const QString projectID = *summary.projectID;
        connect(m_open, &QPushButton::clicked, this,
                [onOpenResultsProject, projectID] { onOpenResultsProject(projectID); });
        column->addWidget(m_open, 0, Qt::AlignLeft);
    }

    accessibility(summary, openable).apply(this);

    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { applyTheme(theme); });
}

void MessageBubbleResultsChip::applyTheme(const KavoTheme& theme)
{
    m_icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("doc.text.fill"), theme.ink.secondary, KavoFonts::kBodyPixelSize + 2,
                                         devicePixelRatioF()));
    QPalette headingPalette = m_heading->palette();
    headingPalette.setColor(QPalette::WindowText, theme.ink.secondary);
    m_heading->setPalette(headingPalette);
    if (m_open) {
        QPalette linkPalette = m_open->palette();
        linkPalette.setColor(QPalette::ButtonText, linkColorFor(theme));
        m_open->setPalette(linkPalette);
    }
    MarkdownMessageText::Content content = m_body->content();
    if (content.linkColor != linkColorFor(theme)) {
        content.linkColor = linkColorFor(theme);
        m_body->setContent(content);
    }
}
