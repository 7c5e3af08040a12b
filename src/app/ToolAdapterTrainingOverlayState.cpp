#include "app/ToolAdapterTrainingOverlayState.h"

#include <QCoreApplication>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An integer, else a number truncated toward zero; out-of-range or non-finite numbers clamp.
std::optional<int> trainingIntMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    const double truncated = std::trunc(number);
    return static_cast<int>(std::clamp(truncated, double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

QString trainingText(const char* text)
{
    return QCoreApplication::translate("ToolAdapterTraining", text);
}

} // namespace

ToolAdapterTrainingOverlayState ToolAdapterTrainingOverlayState::fromStatus(const QJsonObject& status,
                                                                            const QString& shownAdapterName)
{
    ToolAdapterTrainingOverlayState state;
    const QJsonValue phase = status.value(QStringLiteral("phase"));
    state.phase = phase.isString() ? phase.toString() : QStringLiteral("training");
    state.iteration = trainingIntMember(status, QStringLiteral("iteration")).value_or(0);
    state.totalIters = trainingIntMember(status, QStringLiteral("total_iters")).value_or(0);
    const QJsonValue progress = status.value(QStringLiteral("progress"));
    const double fraction = progress.isDouble() && std::isfinite(progress.toDouble()) ? progress.toDouble() : 0.0;
    state.progress = std::clamp(fraction, 0.0, 1.0);
    const QJsonValue loss = status.value(QStringLiteral("loss"));
    if (loss.isDouble() && std::isfinite(loss.toDouble()))
        state.loss = loss.toDouble();
    state.etaSeconds = trainingIntMember(status, QStringLiteral("eta_seconds"));
    const QJsonValue name = status.value(QStringLiteral("adapter_name"));
    state.adapterName = name.isString() ? name.toString() : shownAdapterName;
    const QJsonValue message = status.value(QStringLiteral("message"));
    state.message = message.isString() ? message.toString() : QString();
    return state;
}

QString ToolAdapterTrainingOverlayState::title()
{
    return trainingText("Training tool-calling adapter");
}

QString ToolAdapterTrainingOverlayState::statusLine() const
{
    if (totalIters < 1)
        return phase == QLatin1String("preflight") ? title() + trainingText(" — Preparing…") : title() + QStringLiteral("…");
    return title() + QStringLiteral(" — ") + QString::number(iteration) + QStringLiteral(" / ")
        + QString::number(totalIters) + etaText().value_or(QString());
}

std::optional<QString> ToolAdapterTrainingOverlayState::etaText() const
{
    if (!etaSeconds || *etaSeconds < 1)
        return std::nullopt;
    if (*etaSeconds >= 60)
        return QStringLiteral(" · ~%1m %2s left").arg(*etaSeconds / 60).arg(*etaSeconds % 60);
    return QStringLiteral(" · ~%1s left").arg(*etaSeconds);
}

QString ToolAdapterTrainingOverlayState::accessibilityStatus() const
{
    if (totalIters < 1)
        return statusLine();
    QString text = trainingText("Training tool adapter, iteration %1 of %2").arg(iteration).arg(totalIters);
    if (etaSeconds && *etaSeconds >= 1)
        text += trainingText(", about %1 seconds remaining").arg(*etaSeconds);
    return text;
}

std::optional<double> ToolAdapterTrainingOverlayState::fractionComplete() const
{
    if (totalIters < 1)
        return std::nullopt;
    if (progress > 0)
        return std::min(progress, 1.0);
    return std::clamp(double(iteration) / double(totalIters), 0.0, 1.0);
}
