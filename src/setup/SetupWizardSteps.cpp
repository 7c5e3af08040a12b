#include "setup/SetupWizardSteps.h"

#include "setup/SetupNeededCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

QString setupPathName(SetupPath path)
{
    return path == SetupPath::advanced ? QStringLiteral("advanced") : QStringLiteral("recommended");
}

std::pair<int, int> stepIndicatorPosition(bool isRecommended, int step)
{
    if (isRecommended) {
        switch (step) {
        case SetupStep::welcome: return {1, 4};
        case SetupStep::backendStart: return {2, 4};
        case SetupStep::done: return {4, 4};
        case SetupStep::recommendedSetup: return {3, 4};
        default: break;
        }
    }
    const int total = isRecommended ? 4 : 6;
    return {qBound(1, step + 1, total), total};
}

QString stepAnnouncementName(int step)
{
    switch (step) {
    case SetupStep::welcome: return QStringLiteral("Welcome");
    case SetupStep::backendStart: return QStringLiteral("Installing");
    case SetupStep::optionalTools: return QStringLiteral("Optional tools");
    case SetupStep::importAgent: return QStringLiteral("Import agent");
    case SetupStep::engineChoice: return QStringLiteral("LLM choice");
    case SetupStep::done: return QStringLiteral("All set");
    case SetupStep::recommendedSetup: return QStringLiteral("Recommended setup");
    default: return QStringLiteral("Step %1").arg(step);
    }
}

QString stepAnnouncement(bool isRecommended, int step)
{
    const auto [ordinal, total] = stepIndicatorPosition(isRecommended, step);
    return QStringLiteral("Step %1 of %2: %3").arg(ordinal).arg(total).arg(stepAnnouncementName(step));
}

namespace SetupProgressFile {

std::optional<Saved> load(const std::optional<QString>& folder)
{
    QFile file(SetupNeededCheck::progressFileURL(folder));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue step = object.value(QStringLiteral("step"));
    if (!step.isDouble())
        return std::nullopt;
    const double number = step.toDouble();
    if (std::floor(number) != number || std::abs(number) > 1e9)
        return std::nullopt;
    const QJsonValue path = object.value(QStringLiteral("path"));
    return Saved{int(number), path.isString() ? path.toString() : QStringLiteral("recommended")};
}

void save(int step, SetupPath path, const std::optional<QString>& folder)
{
    const QString location = SetupNeededCheck::progressFileURL(folder);
    // The wizard never creates ~/.kavo itself.
    if (!QFileInfo(location).dir().exists())
        return;
    QSaveFile file(location);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QJsonObject object{{QStringLiteral("step"), step}, {QStringLiteral("path"), setupPathName(path)}};
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    file.commit();
}

void clear(const std::optional<QString>& folder)
{
    QFile::remove(SetupNeededCheck::progressFileURL(folder));
}

} // namespace SetupProgressFile
