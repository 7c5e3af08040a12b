#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The analysis kinds of the insights panels; the raw value names the kind on the wire.
enum class VaultInsightsMode { gaps, topics, trends, concepts, topicMix };

namespace VaultInsightsModes {

QString rawValue(VaultInsightsMode mode);
// Exactly one of the five raw values; any other text gives no mode.
std::optional<VaultInsightsMode> fromRawValue(const QString& raw);
QList<VaultInsightsMode> allCases();
QString title(VaultInsightsMode mode);

} // namespace VaultInsightsModes

size_t qHash(VaultInsightsMode mode, size_t seed = 0) noexcept;

// Notes updated this week and the week before, and the change the backend reports.
struct VaultActivityTotals
{
    qint64 thisWeek = 0;
    qint64 lastWeek = 0;
    qint64 delta = 0;

    // One line whose wording follows the sign of delta alone.
    QString sentence() const;
    bool operator==(const VaultActivityTotals&) const = default;
};

// One note a panel lists; opening the row opens the note.
struct VaultAnalysisNoteRow
{
    QString id;
    QString title;
    QString detail;
    bool operator==(const VaultAnalysisNoteRow&) const = default;
};

// One theme of the themes panel with its notes in reply order.
struct VaultThemeRow
{
    QString id;
    QString label;
    QList<VaultAnalysisNoteRow> notes;
    bool operator==(const VaultThemeRow&) const = default;
};
