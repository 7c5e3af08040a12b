#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The short texts computed for running folder jobs, relative times and chat prompts.

// "Planning…", "Synthesizing…", "Indexing…", "Finalizing…", "Adding…" for none, else the phase.
QString knowledgeDigestPhaseLabel(const QString& phase);

// " · N saved" or " · N saved · M skipped" for a summary upgrade with counts; else nothing.
std::optional<QString> summaryUpgradeCountsSuffix(const QString& jobKind, std::optional<qint64> upgraded,
                                                  std::optional<qint64> skipped);

// The progress line of a running job from the backend's phase and current file.
QString knowledgeDigestProgressText(const QString& phase, const QString& currentFile,
                                    const std::optional<QString>& jobKind, std::optional<qint64> upgraded,
                                    std::optional<qint64> skipped);

// "n/m" as n ÷ m clamped to 0…1; nothing for any other text or m ≤ 0.
std::optional<double> knowledgeProgressFraction(const QString& text);

// Planning fills 1–12 %, reading files 12–90 %, the closing phases 92, 96 and 99 %.
std::optional<double> knowledgeDigestProgressFraction(const QString& phase);

// "just now", "5m ago", "3h ago", "2d ago" for an internet date-time; other text comes back trimmed.
QString knowledgeRelativeTimeLabel(const QString& timestamp, const QDateTime& now);

// Why a document has no copy of its original file; nothing without a code.
std::optional<QString> knowledgeOriginalSkipMessage(const std::optional<QString>& code);

QString knowledgeAskLibrariesPrompt(const QString& query);
QString knowledgeStrengthenTopicPrompt(const QString& topic);
