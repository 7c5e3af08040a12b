#pragma once

#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The one redaction of activity text: the feed, its copies, the export and the digest all use it.
// (Commands shown for approval have their own list, secretRedactionRules in text/.)

struct ActivityRedactionRule
{
    QRegularExpression pattern;
    QString replacement;
};

// The sensitive words, in the order their rules apply.
const QStringList& activityRedactionWords();

// One rule per word, built once: the word (also inside quotes, as a JSON key), ":" or "=", and
// the value; an auth scheme before the value ("Bearer abc") is taken with it, so nothing of the
// credential stays. Each match becomes "<word>: [redacted]".
const QList<ActivityRedactionRule>& activityRedactionRules();

QString redactActivityText(const QString& text);

// Values of keys that name a sensitive word become "[redacted]"; the others are redacted as text.
QMap<QString, QString> redactActivityMeta(const QMap<QString, QString>& meta);
