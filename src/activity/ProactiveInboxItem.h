#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// One row of any of the backend's four inbox collections (proactive entries, captures, action
// cards, connections) as one card. `itemType` names the collection, `kind` the category inside
// it. Strings are never optional: absent is empty. Timestamps stay as the backend sent them.
// Built by the parsers of InboxRowParsers.h; identity is `id`; equality compares every field.
struct ProactiveInboxItem
{
    QString id;
    QString content;            // the title line
    QString kind;
    QString source;
    QString ts;                 // creation time as sent
    QString updatedTs;          // captures only
    QString itemType;           // "proactive", "capture", "action_card" or "connection"
    QString detail;             // secondary line
    QString status;
    QString projectID;
    QString projectName;
    QStringList tags;
    QString section;
    QString body;
    QString processingState;
    QStringList sourceIDs;
    QString proposedWork;
    QString suggestedTier;
    QString approvalStatus;
    QString actionType;
    QString approvalErrorSummary;
    QString deletedAt;
    QString approvalMode;
    bool grantAuto = false;
    QString grantAbilityID;
    QString kanbanTaskID;

    bool operator==(const ProactiveInboxItem&) const = default;

    // A copy still approvable ("pending") that carries the reason of a failed attempt.
    ProactiveInboxItem withApprovalError(const QString& text) const;
};

Q_DECLARE_METATYPE(ProactiveInboxItem)
