#include "chat/bubbles/ToolOutputPreviewView.h"

#include "chat/bubbles/ArgsDisclosure.h"
#include "chat/bubbles/FoldingOutputText.h"
#include "chat/bubbles/KnowledgeCitation.h"
#include "chat/bubbles/KnowledgeCitationChipsView.h"
#include "chat/bubbles/MarkdownMessageText.h"
#include "chat/bubbles/SymbolPulseView.h"
#include "chat/bubbles/ToolCardRegistry.h"
#include "chat/bubbles/ToolPlainButton.h"
#include "chat/bubbles/ToolViewStyle.h"
#include "chat/bubbles/VerbSheenText.h"
#include "chat/bubbles/WorkPanelMotion.h"
#include "chat/engine/ToolStatusText.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/FileReveal.h"
#include "text/MessageLinkOpener.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* plainButton(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* button = new ToolPlainButton(parent);
    button->setText(text);
    button->setFont(font);
    setTextColor(button, color);
    return button;
}

QLabel* previewSymbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcon::pixmap(symbol, color, size, parent->devicePixelRatioF()));
    return label;
}

QString expandedHomePath(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

ToolOutputPreviewView::ToolOutputPreviewView(const ToolOutputPreview& inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(6);
    // One line, cut at its end, so a long verb never widens the transcript.
    m_title = new VerbSheenText(header);
    m_title->setTextFont(ToolViewStyle::caption(true));
    m_icon = new SymbolPulseView(QFontMetrics(m_title->textFont()).height(), header);
    headerRow->addWidget(m_icon);
    headerRow->addWidget(m_title, 1);
    m_column->addWidget(header);

    // With its disclosure mark, so the closed arguments never read as the output's heading.
    m_args = new ArgsDisclosure(this);
    m_column->addWidget(m_args);

    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        restyleHeader();
        rebuildContent();
    });
}

bool ToolOutputPreviewView::sameInputs(const ToolOutputPreview& other) const
{
    return m_inputs.toolName == other.toolName && m_inputs.displayVerb == other.displayVerb
           && m_inputs.isInProgress == other.isInProgress && m_inputs.isFailure == other.isFailure
           && m_inputs.isDeclined == other.isDeclined
           && m_inputs.rawText == other.rawText && m_inputs.argsSummary == other.argsSummary
           && m_inputs.threadID == other.threadID && m_inputs.showsRawOutput == other.showsRawOutput
           && m_inputs.services == other.services;
}

void ToolOutputPreviewView::setInputs(const ToolOutputPreview& inputs)
{
    if (sameInputs(inputs))
        return;
    m_inputs = inputs;
    restyleHeader();
    rebuildContent();
}

QString ToolOutputPreviewView::headerSymbol() const
{
    if (m_inputs.isFailure)
        return QStringLiteral("xmark.octagon.fill");
    if (m_inputs.isDeclined)
        return declinedToolSymbol();
    if (m_inputs.savedNothingNew())
        return QStringLiteral("info.circle");
    return m_inputs.isInProgress ? QStringLiteral("ellipsis.circle") : QStringLiteral("checkmark.circle");
}

QColor ToolOutputPreviewView::headerSymbolColor() const
{
    const ToolViewStyle::Colors colors = ToolViewStyle::colors();
    if (m_inputs.isFailure)
        return colors.red;
    return m_inputs.isInProgress ? colors.accent : colors.secondary;
}

QString ToolOutputPreviewView::accessibilityHint() const
{
    if (m_inputs.isDeclined)
        return tr("Tool call %1").arg(declinedToolStateText().toLower());
    return m_inputs.isFailure ? tr("Tool call failed") : tr("Tool output");
}

void ToolOutputPreviewView::restyleHeader()
{
    const ToolViewStyle::Colors colors = ToolViewStyle::colors();
    m_icon->setSymbol(headerSymbol(), headerSymbolColor());
    m_icon->setPulsing(m_inputs.isInProgress);
    m_title->setText(m_inputs.headerTitle());
    m_title->setBaseColor(m_inputs.isInProgress ? colors.primary : colors.secondary);

    const QString args = m_inputs.argsSummary.value_or(QString());
    m_args->setArgs(args, isShellCommandTool(m_inputs.toolName) ? ArgsDisclosure::Shows::command
                                                                : ArgsDisclosure::Shows::arguments);
    m_args->setVisible(!args.isEmpty());
}

void ToolOutputPreviewView::rebuildContent()
{
    if (m_content)
        delete m_content.data();
    if (m_citationChips)
        delete m_citationChips.data();
    // Knowledge tools name their sources; with no state hub here a tap posts the open request.
    if (const std::optional<QString> cited = m_inputs.knowledgeCitationText(); cited && !cited->isEmpty()) {
        const QList<KnowledgeCitation> citations = parseKnowledgeCitations(*cited, ToolOutputPreview::kCitationLimit);
        if (!citations.isEmpty()) {
            m_citationChips = new KnowledgeCitationChipsView(citations, KnowledgeCitationChipsView::Style::compact,
                                                             nullptr, this);
            m_column->addWidget(m_citationChips);
        }
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_column->addWidget(m_content);

    const ToolOutputPreview::Content content = m_inputs.content();
    const ToolViewStyle::Colors colors = ToolViewStyle::colors();
    if (content.isCard()) {
        m_card = ToolCardRegistry::make(content.card, m_inputs, m_content);
        if (m_card)
            column->addWidget(m_card);
        addOutputBlock(column, m_inputs.displayText());
    } else if (content.kind == ToolOutputPreview::Content::Kind::resultsFailure) {
        auto* failure = new QLabel(content.text, m_content);
        failure->setTextFormat(Qt::PlainText);
        failure->setWordWrap(true);
        failure->setFont(ToolViewStyle::callout());
        setTextColor(failure, colors.primary);
        column->addWidget(failure);
        addFoldingText(column, m_inputs.displayText());
    } else if (content.kind == ToolOutputPreview::Content::Kind::resultsSummary) {
        auto* summary = new MarkdownMessageText(m_content);
        MarkdownMessageText::Content text;
        text.markdown = content.text;
        text.textColor = colors.primary;
        text.linkColor = colors.link;
        summary->setContent(text);
        column->addWidget(summary);
    } else {
        addPreview(column);
    }

    const bool showsCard = content.isCard();
    setAccessibleName(showsCard ? QString() : m_inputs.accessibilityLabelText());
    setAccessibleDescription(accessibilityHint());
}

void ToolOutputPreviewView::addFoldingText(QVBoxLayout* column, const QString& text)
{
    auto* folding = new FoldingOutputText(m_content);
    folding->setText(text);
    folding->setExpanded(m_expanded);
    connect(folding, &FoldingOutputText::toggleRequested, this, [this] {
        m_expanded = !m_expanded;
        if (m_folding)
            m_folding->setExpanded(m_expanded);
    });
    m_folding = folding;
    column->addWidget(folding);
}

void ToolOutputPreviewView::addOutputBlock(QVBoxLayout* column, const QString& displayText)
{
    const QString text = displayText.trimmed();
    if (text.isEmpty())
        return;
    if (m_inputs.showsRawOutput) {
        addFoldingText(column, text);
        return;
    }
    const ToolViewStyle::Colors colors = ToolViewStyle::colors();
    auto* toggle = plainButton(m_cardRawExpanded ? tr("Hide output") : tr("Show output"), ToolViewStyle::caption2(true),
                               colors.secondary, m_content);
    column->addWidget(toggle, 0, Qt::AlignLeft);
    m_outputToggle = toggle;
    if (m_cardRawExpanded)
        addFoldingText(column, text);
    // The output comes and goes under the button, which stays, so a keyboard user keeps the focus.
    connect(toggle, &QToolButton::clicked, this, [this, toggle, column, text] {
        m_cardRawExpanded = !m_cardRawExpanded;
        toggle->setText(m_cardRawExpanded ? tr("Hide output") : tr("Show output"));
        if (!m_cardRawExpanded) {
            delete m_folding.data();
            return;
        }
        addFoldingText(column, text);
        WorkPanelMotion::fadeIn(m_folding, WorkPanelMotion::disclosure(WorkPanelMotion::currentContext()));
    });
}

void ToolOutputPreviewView::addPreview(QVBoxLayout* column)
{
    const ToolOutputPreview::Preview preview = m_inputs.preview();
    const ToolViewStyle::Colors colors = ToolViewStyle::colors();
    const QString displayText = m_inputs.displayText();
    using Kind = ToolOutputPreview::Preview::Kind;
    switch (preview.kind) {
    case Kind::prettyJSON:
        addFoldingText(column, preview.text);
        return;
    case Kind::filePath: {
        auto* block = new QWidget(m_content);
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        blockColumn->setSpacing(4);
        auto* pathRow = new QHBoxLayout;
        pathRow->setSpacing(6);
        auto* path = new VerbSheenText(block);
        path->setTextFont(ToolViewStyle::monospaced(12));
        path->setTruncation(VerbSheenText::Truncation::Middle);
        path->setBaseColor(colors.primary);
        path->setText(preview.text);
        pathRow->addWidget(previewSymbolLabel(QStringLiteral("folder"), colors.secondary, QFontMetrics(path->textFont()).height(), block));
        pathRow->addWidget(path, 1);
        blockColumn->addLayout(pathRow);
        auto* reveal = plainButton(tr("Show in File Manager"), ToolViewStyle::caption2(false), colors.link, block);
        const QString target = expandedHomePath(preview.text);
        connect(reveal, &QToolButton::clicked, this, [target] { FileReveal::reveal(target); });
        blockColumn->addWidget(reveal, 0, Qt::AlignLeft);
        column->addWidget(block);
        addFoldingText(column, displayText);
        return;
    }
    case Kind::url: {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* link = plainButton(QString(), ToolViewStyle::caption(false), colors.link, m_content);
        const QString absolute = preview.url.toString(QUrl::FullyEncoded);
        link->setText(QFontMetrics(link->font()).elidedText(absolute, Qt::ElideMiddle, 420));
        link->setToolTip(absolute);
        const QUrl target = preview.url;
        // Outside links open through the one opener that refuses what could run or is ours.
        connect(link, &QToolButton::clicked, this, [target] { MessageLinkOpener::open(target); });
        row->addWidget(previewSymbolLabel(QStringLiteral("link"), colors.secondary, QFontMetrics(link->font()).height(), m_content));
        row->addWidget(link);
        row->addStretch(1);
        column->addLayout(row);
        addFoldingText(column, displayText);
        return;
    }
    case Kind::longText:
        addFoldingText(column, displayText);
        return;
    case Kind::plain: {
        // Output opened on purpose shows whole, its lines kept.
        if (m_inputs.showsRawOutput) {
            if (!displayText.trimmed().isEmpty())
                addFoldingText(column, displayText);
            return;
        }
        auto* line = new VerbSheenText(m_content);
        line->setTextFont(ToolViewStyle::monospaced(13));
        line->setTruncation(VerbSheenText::Truncation::Middle);
        line->setBaseColor(colors.primary);
        line->setText(displayText);
        line->setVisible(!displayText.isEmpty());
        column->addWidget(line);
        return;
    }
    }
}
