#include "activity/InboxItemWording.h"

#include "text/VaultMarkdownPreviewText.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

QString wordingText(const char* text, const char* comment)
{
    return QCoreApplication::translate("ProactiveInboxItem", text, comment);
}

// Not cached: the views rebuild rarely and the values are short.
QString normalisedWording(const QString& value)
{
    return value.trimmed().toLower();
}

bool isPendingObservation(const ProactiveInboxItem& item)
{
    return item.kind == u"observation" && item.approvalStatus == u"pending";
}

struct ApprovalBadge
{
    const char* label;
    const char* comment;
    const char* symbol;
};

std::optional<ApprovalBadge> approvalBadge(const ProactiveInboxItem& item)
{
    if (!isPendingObservation(item))
        return std::nullopt;
    const QString action = normalisedWording(item.actionType);
    if (action == u"vault_save_deliverable")
        return ApprovalBadge{"Save to Vault", "Observation saves file to Vault", "folder"};
    if (action == u"knowledge_digest_deliverable")
        return ApprovalBadge{"Study in Library", "Observation studies file in Knowledge Library", "books.vertical"};
    if (action == u"captions_read_sidecar" || action == u"captions_extract_embedded")
        return ApprovalBadge{"Save captions", "Observation saves video captions", "captions.bubble"};
    if (action == u"x_publish")
        return ApprovalBadge{"Post to X", "Observation approval posts directly to X", "paperplane"};
    const QString tier = normalisedWording(item.suggestedTier);
    if (tier == u"kanban")
        return ApprovalBadge{"Board task", "Observation approval runs as a Kanban worker", "rectangle.3.group"};
    if (tier == u"in_thread")
        return ApprovalBadge{"Quick task", "Observation approval runs in the current chat thread", "bubble.left"};
    if (tier == u"direct_action")
        return ApprovalBadge{"One click", "Observation runs immediately without chat", "bolt"};
    return std::nullopt;
}

QString capitalisedWords(const QString& text)
{
    QString result = text;
    bool atWordStart = true;
    for (QChar& character : result) {
        if (character.isSpace()) {
            atWordStart = true;
            continue;
        }
        character = atWordStart ? character.toUpper() : character.toLower();
        atWordStart = false;
    }
    return result;
}

} // namespace

bool isDirectActionObservation(const ProactiveInboxItem& item)
{
    if (!isPendingObservation(item))
        return false;
    if (normalisedWording(item.suggestedTier) == u"direct_action")
        return true;
    // Embedded captions run directly only through their tier.
    const QString action = normalisedWording(item.actionType);
    return action == u"x_publish" || action == u"vault_save_deliverable"
        || action == u"knowledge_digest_deliverable" || action == u"captions_read_sidecar";
}

QString approveButtonLabel(const ProactiveInboxItem& item)
{
    if (!isDirectActionObservation(item))
        return wordingText("Approve", "Approve observation");
    const QString action = normalisedWording(item.actionType);
    if (action == u"vault_save_deliverable" || action == u"captions_read_sidecar")
        return wordingText("Save", "Save to Vault");
    if (action == u"knowledge_digest_deliverable")
        return wordingText("Study", "Study in Library");
    if (action == u"x_publish")
        return wordingText("Post", "Approve X post draft");
    return wordingText("Approve", "Approve direct action");
}

bool canDiscussInChat(const ProactiveInboxItem& item)
{
    return !isDirectActionObservation(item) || normalisedWording(item.actionType) == u"x_publish";
}

QString discussButtonLabel(const ProactiveInboxItem& item)
{
    if (isDirectActionObservation(item) && normalisedWording(item.actionType) == u"x_publish")
        return wordingText("Edit", "Edit X post draft in chat");
    return wordingText("Discuss", "Discuss observation in chat");
}

std::optional<QString> approvalTierLabel(const ProactiveInboxItem& item)
{
    const std::optional<ApprovalBadge> badge = approvalBadge(item);
    if (!badge)
        return std::nullopt;
    return wordingText(badge->label, badge->comment);
}

std::optional<QString> approvalTierSymbol(const ProactiveInboxItem& item)
{
    const std::optional<ApprovalBadge> badge = approvalBadge(item);
    if (!badge)
        return std::nullopt;
    return QString::fromLatin1(badge->symbol);
}

std::optional<QString> deliverableExplanation(const ProactiveInboxItem& item)
{
    if (!isDirectActionObservation(item))
        return std::nullopt;
    const QString action = normalisedWording(item.actionType);
    if (action == u"vault_save_deliverable")
        return wordingText("Adds a note with the file attached to your Vault.", "Vault deliverable helper");
    if (action == u"knowledge_digest_deliverable")
        return wordingText("Starts studying this file in your Library.", "Knowledge deliverable helper");
    if (action == u"captions_read_sidecar")
        return wordingText("Saves captions to your Vault (video attached when it fits).", "Captions deliverable helper");
    if (action == u"x_publish")
        return wordingText("This will be posted publicly to your connected X account.", "X direct action warning");
    return std::nullopt;
}

std::optional<QString> directActionSuccessMessage(const ProactiveInboxItem& item)
{
    if (!isDirectActionObservation(item))
        return std::nullopt;
    const QString action = normalisedWording(item.actionType);
    if (action == u"vault_save_deliverable" || action == u"captions_read_sidecar")
        return wordingText("Saved to Vault.", "Deliverable direct action succeeded");
    if (action == u"knowledge_digest_deliverable")
        return wordingText("Studying in your Library.", "Knowledge deliverable direct action succeeded");
    if (action == u"x_publish")
        return wordingText("Posted to X.", "X direct action succeeded");
    return wordingText("Done.", "Generic direct action succeeded");
}

bool isNotifyObservation(const ProactiveInboxItem& item)
{
    return isPendingObservation(item) && normalisedWording(item.approvalMode) == u"notify";
}

std::optional<QString> autoStartNote(const ProactiveInboxItem& item)
{
    if (!item.grantAuto)
        return std::nullopt;
    if (!item.grantAbilityID.isEmpty())
        return wordingText("Started automatically by a standing permission", "Kanban work started by a standing permission");
    return wordingText("Started automatically", "Kanban work started by a standing permission");
}

QString kindLabel(const ProactiveInboxItem& item)
{
    if (item.itemType == u"capture")
        return QStringLiteral("Note");
    if (item.itemType == u"action_card")
        return QStringLiteral("Action");
    if (item.kind == u"observation")
        return QStringLiteral("Offer");
    if (item.kind == u"drive_finding")
        return QStringLiteral("Discovery");
    if (item.kind == u"stale_decision")
        return QStringLiteral("Reminder");
    if (item.kind == u"open_loop")
        return QStringLiteral("Thought");
    if (item.kind == u"notification")
        return QStringLiteral("Update");
    QString words = item.kind;
    return capitalisedWords(words.replace(u'_', u' '));
}

std::optional<QString> sourceLabel(const ProactiveInboxItem& item)
{
    if (item.itemType != u"proactive")
        return std::nullopt;
    const QString source = item.source.toLower();
    if (source == u"collector")
        return QStringLiteral("Page watch");
    if (source == u"feeds")
        return QStringLiteral("Feed");
    if (source == u"daily_digest")
        return QStringLiteral("Daily recap");
    if (source == u"deliverable_pipeline")
        return QStringLiteral("After download");
    return std::nullopt;
}

QString pastedFilesTitle(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    // Compared without case rather than through a lower-case copy: every title passes here.
    if (!trimmed.contains(u"kavo_quick_paste_", Qt::CaseInsensitive)
        && !trimmed.contains(u"kavo_paste_", Qt::CaseInsensitive))
        return trimmed;
    const QString lower = trimmed.toLower();
    if (lower.startsWith(u"pasted files")) {
        // Built only here: most titles never reach this branch.
        static const QRegularExpression countedFiles(QStringLiteral("^pasted files\\s*\\(\\d+\\)"),
                                                     QRegularExpression::CaseInsensitiveOption);
        if (countedFiles.isValid()) {
            const QRegularExpressionMatch match = countedFiles.match(trimmed);
            if (match.hasMatch())
                return match.captured(0);
        }
        return QStringLiteral("Pasted files");
    }
    if (lower.contains(u"pasted image"))
        return QStringLiteral("Pasted image");
    return trimmed;
}

QString displayTitle(const ProactiveInboxItem& item)
{
    const QString title = item.content.trimmed();
    if (title.isEmpty())
        return QStringLiteral("Untitled");
    return pastedFilesTitle(title);
}

QString effectiveTimestamp(const ProactiveInboxItem& item)
{
    const QString updated = item.updatedTs.trimmed();
    return updated.isEmpty() ? item.ts : updated;
}

std::optional<QString> bodyDerivedTitle(const ProactiveInboxItem& item)
{
    const QString title = pastedFilesTitle(vaultMarkdownPreviewText(item.body.trimmed()));
    if (title.isEmpty() || title == pastedFilesTitle(item.content))
        return std::nullopt;
    return title;
}

bool bodyDiffersFromContent(const ProactiveInboxItem& item)
{
    const QString content = item.content.trimmed();
    const QString body = item.body.trimmed();
    return pastedFilesTitle(content) != content || pastedFilesTitle(body) != body;
}
