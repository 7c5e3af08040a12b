#include "chat/bubbles/ToolOutputPreview.h"

#include "chat/approvals/CapabilityEnableOffer.h"
#include "chat/engine/WebUnlockOffer.h"
#include "chat/bubbles/ResultsCommitToolSummary.h"
#include "chat/bubbles/ToolCardRegistry.h"
#include "chat/engine/ChatMessage.h"
#include "chat/engine/ToolCatalogue.h"
#include "chat/engine/ToolStatusText.h"
#include "platform/OptionalText.h"
#include "text/GraphemeText.h"
#include "text/LinkDetector.h"

#include <QJsonDocument>
#include <QStringList>

namespace {

constexpr qsizetype kSpokenPrefixLength = 200;
constexpr qsizetype kLongTextLineCount = 7;

QString withoutEllipses(QString text)
{
    return text.remove(u'\u2026');
}

bool inToolSet(const std::optional<QString>& toolName, const QSet<QString>& names)
{
    return toolName && names.contains(toolName->trimmed());
}

} // namespace

ToolOutputPreview ToolOutputPreview::ofToolBubble(const ChatMessage& message)
{
    ToolOutputPreview inputs;
    inputs.toolName = message.toolName;
    inputs.rawText = message.text;
    inputs.setOutcome(message.toolSuccess, message.toolDeclined);
    return inputs;
}

void ToolOutputPreview::setOutcome(std::optional<bool> success, bool declined)
{
    isDeclined = success == false && declined;
    isFailure = success == false && !declined;
}

const QSet<QString>& ToolOutputPreview::fileProducingTools()
{
    return ToolCatalogue::names(ToolGroup::fileProducing);
}

const QSet<QString>& ToolOutputPreview::knowledgeTools()
{
    return ToolCatalogue::names(ToolGroup::knowledge);
}

const QSet<QString>& ToolOutputPreview::resultsTools()
{
    return ToolCatalogue::names(ToolGroup::results);
}

const ToolOutputServices& ToolOutputPreview::hooks() const
{
    return services ? *services : ToolOutputServices::standard();
}

QString ToolOutputPreview::displayText() const
{
    QString text = CapabilityEnableOffer::stripMarker(rawText);
    text = WebUnlockOffer::stripMarker(text).trimmed();
    text = GrantFolderOffer::stripMarker(text);
    text = GrantOfferPayload::stripMarker(text);
    return humanizedToolError(dropRepeatedFirstLine(text, toolName));
}

ToolOutputPreview::Preview ToolOutputPreview::preview() const
{
    const QString text = displayText().trimmed();
    if (text.isEmpty())
        return Preview{};
    if (const auto document = prettyPrintedJSON(text))
        return Preview{Preview::Kind::prettyJSON, *document, {}};
    if (!isFileProducingTool()) {
        if (const auto path = filePathCandidate(text))
            return Preview{Preview::Kind::filePath, *path, {}};
    }
    if (const auto link = firstLink(text))
        return Preview{Preview::Kind::url, {}, *link};
    if (text.contains(u'\n')) {
        const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() > kLongTextLineCount)
            return Preview{Preview::Kind::longText, {}, {}};
    }
    return Preview{};
}

bool ToolOutputPreview::isFileProducingTool() const
{
    return toolName && fileProducingTools().contains(toolName->trimmed().toLower());
}

bool ToolOutputPreview::isKnowledgeTool() const
{
    return toolName && knowledgeTools().contains(toolName->toLower());
}

QString ToolOutputPreview::resultsToolName() const
{
    const QString name = toolName.value_or(QString());
    if (resultsTools().contains(name.toLower()))
        return name;
    if (hooks().inferResultsToolName) {
        if (const auto inferred = hooks().inferResultsToolName(QStringList{rawText}))
            return *inferred;
    }
    return name;
}

bool ToolOutputPreview::isResultsTool() const
{
    return resultsTools().contains(resultsToolName().toLower());
}

bool ToolOutputPreview::savedNothingNew() const
{
    if (isFailure || isInProgress || !hooks().resultsSavedNothing || !isResultsTool())
        return false;
    return hooks().resultsSavedNothing(rawText, resultsToolName());
}

std::optional<GrantFolderOffer> ToolOutputPreview::grantFolderOffer() const
{
    if (!inToolSet(toolName, GrantFolderOffer::toolNames()))
        return std::nullopt;
    return GrantFolderOffer::parse(rawText);
}

std::optional<GrantOfferPayload> ToolOutputPreview::grantOfferPayload() const
{
    if (!inToolSet(toolName, GrantOfferPayload::toolNames()))
        return std::nullopt;
    return GrantOfferPayload::parse(rawText);
}

QString ToolOutputPreview::resultsFailureText() const
{
    if (hooks().resultsFailureText) {
        if (const auto text = hooks().resultsFailureText(rawText))
            return *text;
    }
    return QStringLiteral("Results tool failed.");
}

std::optional<QString> ToolOutputPreview::resultsSummary() const
{
    if (!hooks().resultsSummaryText)
        return std::nullopt;
    return hooks().resultsSummaryText(rawText, resultsToolName());
}

ToolOutputPreview::Content ToolOutputPreview::content() const
{
    Content content;
    if (const std::optional<QString> card = ToolCardRegistry::cardFor(*this)) {
        content.kind = Content::Kind::card;
        content.card = *card;
        return content;
    }
    const bool resultsTool = isResultsTool();
    if (isFailure && resultsTool) {
        content.kind = Content::Kind::resultsFailure;
        content.text = resultsFailureText();
        return content;
    }
    if (!isFailure && resultsTool) {
        if (const auto summary = resultsSummary()) {
            content.kind = Content::Kind::resultsSummary;
            content.text = *summary;
            return content;
        }
    }
    content.preview = preview();
    return content;
}

bool ToolOutputPreview::showsCard() const
{
    return content().isCard();
}

std::optional<QString> ToolOutputPreview::knowledgeCitationText() const
{
    if (!isKnowledgeTool())
        return std::nullopt;
    return rawText.trimmed();
}

QString ToolOutputPreview::headerTitle() const
{
    // The running verb ("Saving to Results") would read as a save that happened.
    if (savedNothingNew())
        return ResultsCommitToolSummary::savedNothingTitle();
    if (nonEmpty(displayVerb).has_value())
        return *displayVerb;
    if (nonEmpty(toolName).has_value())
        return withoutEllipses(ToolCatalogue::entry(*toolName).verb());
    return QStringLiteral("Tool");
}

QString ToolOutputPreview::accessibilityTitle() const
{
    QString title;
    if (savedNothingNew())
        title = ResultsCommitToolSummary::savedNothingTitle();
    else if (nonEmpty(displayVerb).has_value())
        title = *displayVerb;
    else if (nonEmpty(toolName).has_value())
        title = ToolCatalogue::entry(*toolName).verb();
    else
        title = QStringLiteral("Tool");
    title = withoutEllipses(title).trimmed();
    if (title.isEmpty())
        return QStringLiteral("Tool");
    return title;
}

QString ToolOutputPreview::accessibilityLabelText() const
{
    const QString title = accessibilityTitle();
    const bool resultsTool = isResultsTool();
    if (isFailure && resultsTool) {
        const QString failure = resultsFailureText();
        if (!failure.isEmpty())
            return title + QStringLiteral(" failed: ") + GraphemeText::left(failure, kSpokenPrefixLength);
    }
    if (!isFailure && resultsTool) {
        const auto summary = resultsSummary();
        if (summary && !summary->isEmpty())
            return title + QStringLiteral(" result: ") + GraphemeText::left(*summary, kSpokenPrefixLength);
    }
    const QString kind = isFailure    ? QStringLiteral("failed")
                         : isDeclined ? declinedToolStateText().toLower()
                                      : QStringLiteral("result");
    const QString text = displayText().trimmed();
    if (text.isEmpty())
        return title + u' ' + kind;
    return title + u' ' + kind + QStringLiteral(": ") + GraphemeText::left(text, kSpokenPrefixLength);
}

std::optional<QString> prettyPrintedJSON(const QString& text)
{
    if (!text.startsWith(u'{') && !text.startsWith(u'['))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return std::nullopt;
    // Object keys come out sorted: QJsonObject keeps them in order.
    QByteArray pretty = document.toJson(QJsonDocument::Indented);
    while (pretty.endsWith('\n'))
        pretty.chop(1);
    return QString::fromUtf8(pretty);
}

std::optional<QString> filePathCandidate(const QString& text)
{
    if (text.contains(u'\n') || text.contains(u' '))
        return std::nullopt;
    if (!text.startsWith(u'/') && !text.startsWith(QLatin1String("~/")))
        return std::nullopt;
    if (text.split(u'/', Qt::SkipEmptyParts).size() < 2)
        return std::nullopt;
    return text;
}

std::optional<QUrl> firstLink(const QString& text)
{
    return firstDetectedLink(text);
}
