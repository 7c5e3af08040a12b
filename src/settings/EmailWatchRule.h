#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One rule of the mail watch ("_config_email_watch" "rules"); rules are made in chat and only
// shown by the access pane.
struct EmailWatchRule
{
    QString id;
    QString senderContains;
    QString subjectContains;
    QString label;

    bool operator==(const EmailWatchRule&) const = default;

    // Nothing when "id" is missing, not text or empty; other members read as "" unless text.
    static std::optional<EmailWatchRule> fromJson(const QJsonObject& object);
    // The label, else "from “…”" and "subject “…”" joined by " · ".
    QString summary() const;
};

struct EmailWatchConfig
{
    bool enabled = false;
    qint64 maxPerCycle = 5;
    QList<EmailWatchRule> rules;
};

// Reads the section (an empty object when absent); unusable values fall back to the defaults.
EmailWatchConfig decodeEmailWatchConfig(const QJsonObject& section);
