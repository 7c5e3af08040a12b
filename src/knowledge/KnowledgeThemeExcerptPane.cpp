#include "knowledge/KnowledgeThemeExcerptPane.h"
#include "knowledge/KnowledgeLibraryConnections.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeConnectionsRules.h"
#include "knowledge/KnowledgeExplorerRules.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeRelatedContentBlock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QLabel* excerptPaneLabel(const QFont& font, QWidget* parent, bool selectable = false)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// The text as rich text with every highlight term underlined.
QString excerptPaneUnderlinedHtml(const QString& text, const QStringList& terms)
{
    return highlightedExcerpt(text, terms).toHtml();
}
} // namespace

KnowledgeThemeExcerptPane::KnowledgeThemeExcerptPane(KnowledgeLibraryViewModel* viewModel,
                                                     OpenSource onDismissAndOpenSource, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_onDismissAndOpenSource(std::move(onDismissAndOpenSource))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    m_themeHeading = excerptPaneLabel(headline, this);
    layout->addWidget(m_themeHeading);

    m_loading = new QWidget(this);
    auto* loading = new QHBoxLayout(m_loading);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(8);
    m_spinner = new InlineSpinner(m_loading);
    loading->addWidget(m_spinner);
    loading->addWidget(new QLabel(tr("Loading document…"), m_loading), 1);
    layout->addWidget(m_loading);

    m_hint = excerptPaneLabel(font(), this);
    layout->addWidget(m_hint);

    m_detail = new QWidget(this);
    auto* detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(12);
    m_passageLine = new QWidget(m_detail);
    auto* passage = new QHBoxLayout(m_passageLine);
    passage->setContentsMargins(0, 0, 0, 0);
    passage->setSpacing(8);
    m_passageIcon = new QLabel(m_passageLine);
    m_passageIcon->setPixmap(SymbolIcon::icon(QStringLiteral("location")).pixmap(12, 12));
    m_passageLink = new QPushButton(m_passageLine);
    m_passageLink->setFlat(true);
    m_passageLink->setCursor(Qt::PointingHandCursor);
    m_passageLink->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 0; }"));
    connect(m_passageLink, &QPushButton::clicked, this, &KnowledgeThemeExcerptPane::openSelected);
    passage->addWidget(m_passageIcon);
    passage->addWidget(m_passageLink);
    passage->addStretch(1);
    detail->addWidget(m_passageLine);

    QFont title = KavoFonts::withPixelSize(font(), 17, true);
    m_title = excerptPaneLabel(title, m_detail);
    detail->addWidget(m_title);
    m_rationale = excerptPaneLabel(KavoFonts::callout(font()), m_detail);
    detail->addWidget(m_rationale);
    QFont subheadline = KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize + 1, true);
    m_excerptHeading = excerptPaneLabel(subheadline, m_detail);
    m_excerptHeading->setText(tr("Excerpt"));
    detail->addWidget(m_excerptHeading);
    m_excerpt = excerptPaneLabel(font(), m_detail, true);
    m_excerpt->setTextFormat(Qt::RichText);
    m_excerpt->setObjectName(QStringLiteral("connectionsExcerpt"));
    detail->addWidget(m_excerpt);

    m_summaryToggle = new QToolButton(m_detail);
    m_summaryToggle->setText(tr("Full summary"));
    m_summaryToggle->setFont(subheadline);
    m_summaryToggle->setCheckable(true);
    m_summaryToggle->setAutoRaise(true);
    m_summaryToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_summaryToggle, &QToolButton::toggled, this, [this](bool open) {
        if (m_viewModel)
            m_viewModel->connections()->setConnectionsSummaryExpanded(open);
    });
    detail->addWidget(m_summaryToggle, 0, Qt::AlignLeft);
    m_summary = excerptPaneLabel(font(), m_detail, true);
    m_summary->setTextFormat(Qt::RichText);
    detail->addWidget(m_summary);
    m_emptyNote = excerptPaneLabel(font(), m_detail);
    m_emptyNote->setText(tr("No summary available for this document."));
    detail->addWidget(m_emptyNote);
    m_openInReader = new QPushButton(tr("Open in reader"), m_detail);
    connect(m_openInReader, &QPushButton::clicked, this, &KnowledgeThemeExcerptPane::openSelected);
    detail->addWidget(m_openInReader, 0, Qt::AlignLeft);
    layout->addWidget(m_detail);

    m_related = new KnowledgeRelatedContentBlock(viewModel, this);
    layout->addWidget(m_related);
    layout->addStretch(1);

    connect(viewModel, &KnowledgeLibraryViewModel::connectionsChanged, this, &KnowledgeThemeExcerptPane::refresh);
    refresh();
}

std::optional<KnowledgeConnectionSource> KnowledgeThemeExcerptPane::selectedDocument() const
{
    if (!m_viewModel || !m_viewModel->connections()->connectionsSelectedSourceKey())
        return std::nullopt;
    for (const KnowledgeConnectionSource& source :
         KnowledgeExplorerRules::themeDocuments(m_viewModel->connections()->connectionsThemeDetail())) {
        if (source.id() == *m_viewModel->connections()->connectionsSelectedSourceKey())
            return source;
    }
    return std::nullopt;
}

void KnowledgeThemeExcerptPane::openSelected()
{
    const std::optional<KnowledgeConnectionSource> source = selectedDocument();
    if (source && m_onDismissAndOpenSource)
        m_onDismissAndOpenSource(*source);
}

void KnowledgeThemeExcerptPane::refresh()
{
    if (!m_viewModel)
        return;
    using namespace KnowledgeExplorerRules;
    const KnowledgeLibraryViewModel& model = *m_viewModel;
    const bool themeActive = model.connections()->connectionsActiveTheme().has_value();
    m_themeHeading->setVisible(themeActive);
    m_themeHeading->setText(themeTitle(model.connections()->connectionsThemeDetail(), model.connections()->connectionsActiveTheme()));
    m_related->setVisible(themeActive);

    const bool loading = model.connections()->isLoadingConnectionsSource();
    const bool hasKey = model.connections()->connectionsSelectedSourceKey().has_value();
    m_loading->setVisible(loading);
    m_detail->setVisible(!loading && hasKey);
    m_hint->setVisible(!loading && !hasKey);
    m_hint->setText(themeActive ? tr("Select a document to see where this theme appears.")
                                : tr("Select a theme, then a document."));
    if (loading || !hasKey)
        return;

    const std::optional<KnowledgeConnectionSource> source = selectedDocument();
    std::optional<PassageLink> link;
    if (source)
        link = passageLinkTitle(model.connections()->connectionsSourcePassageLocator(), *source);
    m_passageLine->setVisible(source.has_value());
    m_passageLink->setVisible(link.has_value());
    if (link) {
        m_passageLink->setText(link->title);
        m_passageLink->setFont(KavoFonts::callout(font(), link->semibold));
    }

    const QString& title = model.connections()->connectionsSourceDetailTitle();
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    const QString& rationale = model.connections()->connectionsSourceConnectionRationale();
    m_rationale->setText(rationale);
    m_rationale->setVisible(!rationale.isEmpty());
    const QString& excerpt = model.connections()->connectionsSourceConnectionExcerpt();
    const QStringList& terms = model.connections()->connectionsSourceHighlightTerms();
    m_excerptHeading->setVisible(!excerpt.isEmpty());
    m_excerpt->setVisible(!excerpt.isEmpty());
    if (!excerpt.isEmpty())
        m_excerpt->setText(excerptPaneUnderlinedHtml(excerpt, terms));
    const QString& summary = model.connections()->connectionsSourceDetailText();
    const bool showSummary = !summary.isEmpty() && !summaryRepeatsExcerpt(excerpt, summary);
    m_summaryToggle->setVisible(showSummary);
    {
        const QSignalBlocker blocker(m_summaryToggle);
        m_summaryToggle->setChecked(model.connections()->connectionsSummaryExpanded());
    }
    m_summaryToggle->setArrowType(model.connections()->connectionsSummaryExpanded() ? Qt::DownArrow : Qt::RightArrow);
    m_summary->setVisible(showSummary && model.connections()->connectionsSummaryExpanded());
    if (showSummary)
        m_summary->setText(excerptPaneUnderlinedHtml(summary, terms));
    m_emptyNote->setVisible(summary.isEmpty() && excerpt.isEmpty());
    m_openInReader->setVisible(source && !source->corpusSlug.value_or(QString()).isEmpty()
                               && !source->slug.value_or(QString()).isEmpty());
}

void KnowledgeThemeExcerptPane::setTheme(const KavoTheme& theme)
{
    m_theme = theme;
    m_related->setTheme(theme);
    const QColor secondary = withScaledAlpha(palette().color(QPalette::WindowText), 0.62);
    for (QLabel* label : {m_hint, m_rationale, m_emptyNote})
        setTextColor(label, secondary);
    m_spinner->setColor(secondary);
    setTextColor(m_passageLink, theme.accent.base);
    m_passageIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("location"), secondary, 12));
    const QColor fill = withAlpha(theme.accent.base, 0.08);
    const QColor ink = palette().color(QPalette::WindowText);
    m_excerpt->setStyleSheet(QStringLiteral("QLabel#connectionsExcerpt { background: rgba(%1,%2,%3,%4); color: %5; "
                                            "border-radius: 8px; padding: 10px; }")
                                 .arg(fill.red())
                                 .arg(fill.green())
                                 .arg(fill.blue())
                                 .arg(fill.alpha())
                                 .arg(ink.name()));
}
