#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The autonomy posture of a doctor report.
struct AutonomyPosture
{
    QString level;
    QStringList notes;
    bool operator==(const AutonomyPosture&) const = default;
};

// One explanation of a skip-reason code.
struct SkipReasonHint
{
    QString title;
    QString hint;
    bool operator==(const SkipReasonHint&) const = default;
};

// A 200 reply of "diagnostics/doctor" as the Diagnostics pane shows it. Members of the wrong
// type read as their defaults.
struct DoctorReport
{
    bool overallOk = false;
    qint64 elapsedMs = 0;
    QList<QJsonObject> checks;
    QStringList warnings;
    std::optional<AutonomyPosture> autonomy;
    QString knowledgeSurfaceSummary;
    QString downloadsSurfaceSummary;
    std::optional<bool> downloadsSurfaceReady;
    QString groundingSummary;
    // Only when the reply carries at least one usable entry.
    std::optional<QMap<QString, SkipReasonHint>> skipReasonCatalog;

    static DoctorReport fromJson(const QJsonObject& reply, const QString& homePath);

    static QString knowledgeSummary(const QJsonValue& surface);
    // The summary and the readiness (nothing when the surface is absent).
    static QPair<QString, std::optional<bool>> downloadsSummary(const QJsonValue& surface, const QString& homePath);
    static QString groundingSummaryText(const QJsonValue& surface);
    static std::optional<QMap<QString, SkipReasonHint>> skipReasonCatalogFrom(const QJsonValue& catalog);
};

// One check row of the report: "name" (else "unknown"), "ok" (else false) and its detail text.
struct DiagnosticCheck
{
    QString name;
    bool passed = false;
    QString detailText;

    static DiagnosticCheck fromJson(const QJsonObject& check);
    // Each whitespace-separated word with its first letter upper case and the rest lower case.
    static QString capitalizedWords(const QString& text);
};

// The text of a 200 "memory/layout" reply.
QString memoryLayoutSummary(const QJsonObject& layout);

// What the doctor request's outcome shows when it is not a report: the error banner's text.
// Nothing for a 200 reply with a JSON object body (a report).
std::optional<QString> doctorFailureText(std::optional<int> status, const std::optional<QByteArray>& body,
                                         const std::optional<QString>& transportError, bool cancelled);
