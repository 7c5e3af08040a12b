#pragma once

#include "chat/approvals/ConfirmChangeRow.h"
#include "chat/approvals/DocumentChangeRow.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The bounded, cleaned details of a pending shell request: what it would act on and change.
// Every text in it is cleaned, capped and has secrets redacted.
struct ConfirmDetailsModel
{
    static constexpr qsizetype kSummaryLimit = 240;
    static constexpr qsizetype kMaxChanges = 12;
    static constexpr qsizetype kLabelLimit = 80;
    static constexpr qsizetype kValueLimit = 200;
    static constexpr qsizetype kMaxFiles = 20;
    static constexpr qsizetype kPathLimit = 220;
    static constexpr qsizetype kMaxDocuments = 20;

    QString summary;
    QList<ConfirmChangeRow> changes;
    int changesElided = 0;
    QStringList files;
    int filesElided = 0;
    QString preview;
    bool reversible = false;
    QString reversibleNote;
    QList<DocumentChangeRow> documents;

    bool operator==(const ConfirmDetailsModel&) const = default;

    bool isEmpty() const;

    // The model of a reply's "details" value (Undefined when absent); nothing for anything
    // that is not an object or holds nothing worth showing.
    static std::optional<ConfirmDetailsModel> parse(const QJsonValue& details);
};
