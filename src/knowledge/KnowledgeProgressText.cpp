#include "knowledge/KnowledgeProgressText.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

QString progressTr(const char* text, const char* comment)
{
    return QCoreApplication::translate("KnowledgeProgressText", text, comment);
}

// Spaces and tabs only: the backend's line breaks stay part of the text.
QString trimmedOfSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// A whole decimal integer (sign allowed), nothing else.
std::optional<qint64> progressDecimalInteger(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// A whole decimal floating-point number without surrounding spaces.
std::optional<double> progressDecimalNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

const QString kProgressDash = QStringLiteral(" — ");

} // namespace

QString knowledgeDigestPhaseLabel(const QString& phase)
{
    const QString word = phase.toLower();
    if (word == u"planning")
        return QStringLiteral("Planning…");
    if (word == u"synthesizing")
        return QStringLiteral("Synthesizing…");
    if (word == u"indexing")
        return QStringLiteral("Indexing…");
    if (word == u"finalizing")
        return QStringLiteral("Finalizing…");
    if (word.isEmpty())
        return QStringLiteral("Adding…");
    return phase;
}

std::optional<QString> summaryUpgradeCountsSuffix(const QString& jobKind, std::optional<qint64> upgraded,
                                                  std::optional<qint64> skipped)
{
    if (jobKind != u"summary_upgrade")
        return std::nullopt;
    const qint64 saved = upgraded.value_or(0);
    const qint64 passed = skipped.value_or(0);
    if (saved <= 0 && passed <= 0)
        return std::nullopt;
    if (passed < 1)
        return progressTr(" · %1 saved", "Knowledge summary upgrade saved count").arg(saved);
    return progressTr(" · %1 saved · %2 skipped", "Knowledge summary upgrade saved/skipped counts")
        .arg(saved)
        .arg(passed);
}

QString knowledgeDigestProgressText(const QString& phase, const QString& currentFile,
                                    const std::optional<QString>& jobKind, std::optional<qint64> upgraded,
                                    std::optional<qint64> skipped)
{
    const QString p = trimmedOfSpacesAndTabs(phase);
    const QString f = trimmedOfSpacesAndTabs(currentFile);
    const QString kind = jobKind.value_or(QString());
    if (kind == u"summary_upgrade") {
        if (p.contains(QLatin1Char('/'))) {
            const QStringList parts = p.split(kProgressDash, Qt::SkipEmptyParts);
            const QString first = parts.isEmpty() ? p : parts.first();
            const QString suffix = summaryUpgradeCountsSuffix(kind, upgraded, skipped).value_or(QString());
            return progressTr("Regenerating summaries — %1", "Knowledge summary upgrade N/M").arg(first) + suffix;
        }
        if (f.isEmpty())
            return progressTr("Regenerating summaries…", "Knowledge summary upgrade");
        return progressTr("Regenerating summaries — %1", "Knowledge summary upgrade current source").arg(f);
    }
    if (f.isEmpty())
        return knowledgeDigestPhaseLabel(p);
    if (p.contains(QLatin1Char('/'))) {
        const QStringList parts = p.split(QLatin1Char('/'));
        if (parts.size() == 2) {
            const std::optional<qint64> n = progressDecimalInteger(trimmedOfSpacesAndTabs(parts.at(0)));
            const std::optional<qint64> m = progressDecimalInteger(trimmedOfSpacesAndTabs(parts.at(1)));
            if (n && m && *m > 0)
                return progressTr("Reading %1… (%2 of %3)", "Knowledge digest per-file progress").arg(f).arg(*n).arg(*m);
        }
    }
    const QString lower = p.toLower();
    if (lower.startsWith(u"planning:"))
        return f;
    if (lower == u"planning")
        return f.toLower().startsWith(u"planning:") ? f : QStringLiteral("Planning: ") + f;
    if (lower == u"synthesizing" || lower == u"indexing" || lower == u"finalizing")
        return lower.left(1).toUpper() + lower.mid(1) + kProgressDash + f;
    return p.isEmpty() ? f : p + kProgressDash + f;
}

std::optional<double> knowledgeProgressFraction(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<double> done = progressDecimalNumber(parts.at(0));
    const std::optional<double> total = progressDecimalNumber(parts.at(1));
    if (!done || !total || *total <= 0)
        return std::nullopt;
    return std::clamp(*done / *total, 0.0, 1.0);
}

std::optional<double> knowledgeDigestProgressFraction(const QString& phase)
{
    const qsizetype dash = phase.indexOf(kProgressDash);
    const QString head = dash < 0 ? phase : phase.left(dash);
    const QString lower = head.toLower();
    if (lower.startsWith(u"planning:")) {
        const std::optional<double> f = knowledgeProgressFraction(head.mid(9));
        if (!f)
            return 0.01;
        return std::min(*f * 0.12, 0.12);
    }
    if (lower == u"planning" || lower.startsWith(u"planning "))
        return 0.01;
    if (const std::optional<double> f = knowledgeProgressFraction(head))
        return std::clamp(*f * 0.78 + 0.12, 0.12, 0.90);
    if (lower.startsWith(u"synthesizing"))
        return 0.92;
    if (lower.startsWith(u"indexing"))
        return 0.96;
    if (lower.startsWith(u"finalizing"))
        return 0.99;
    return std::nullopt;
}

QString knowledgeRelativeTimeLabel(const QString& timestamp, const QDateTime& now)
{
    const QString text = timestamp.trimmed();
    if (text.isEmpty())
        return text;
    // Internet date-times only (RFC 3339), with or without fractional seconds.
    static const QRegularExpression internetDateTime(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"),
        QRegularExpression::CaseInsensitiveOption);
    if (!internetDateTime.match(text).hasMatch())
        return text;
    const QDateTime instant = QDateTime::fromString(text.toUpper(), Qt::ISODateWithMs);
    if (!instant.isValid())
        return text;
    const qint64 seconds = instant.msecsTo(now) / 1000;
    if (seconds <= 59)
        return QStringLiteral("just now");
    if (seconds <= 3599)
        return QStringLiteral("%1m ago").arg(seconds / 60);
    if (seconds <= 86399)
        return QStringLiteral("%1h ago").arg(seconds / 3600);
    return QStringLiteral("%1d ago").arg(seconds / 86400);
}

std::optional<QString> knowledgeOriginalSkipMessage(const std::optional<QString>& code)
{
    const QString trimmed = code.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed == u"too_large")
        return progressTr("This file was too large to keep a copy of the original.", "Knowledge original skip too large");
    if (trimmed == u"disabled")
        return progressTr("Copies of original files are turned off.", "Knowledge original skip disabled");
    return progressTr("Couldn't keep a copy of the original.", "Knowledge original skip generic");
}

QString knowledgeAskLibrariesPrompt(const QString& query)
{
    return QStringLiteral("Search my knowledge libraries for “") + query.trimmed()
        + QStringLiteral("” and answer using only cited documents from my library.");
}

QString knowledgeStrengthenTopicPrompt(const QString& topic)
{
    return QStringLiteral("I'd like to strengthen what you know about \"") + topic.trimmed()
        + QStringLiteral("\" from my knowledge libraries. What can you find, and what still seems thin?");
}
