#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

// One rule that hides a secret in a command text: a pattern, its options and a replacement
// ("\\1", "\\2" name capture groups).
struct SecretRedactionRule
{
    QString pattern;
    QRegularExpression::PatternOptions options;
    QString replacement;
};

// The ten rules, in the order they are applied. Every place that shows or records a command
// (or any other text the agent hands to an approval prompt) runs them. A mask covers only the
// secret's own characters: a value ends at the first character that could start another word,
// command, quote or expansion, so whatever follows a secret stays in view.
const QList<SecretRedactionRule>& secretRedactionRules();

// `text` with every rule applied in order, each to the whole result of the previous one; a
// rule whose pattern does not compile is skipped.
QString redactedSecrets(const QString& text);
