#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct MLXLocalModel
{
    QString path;
    QString display;
    bool operator==(const MLXLocalModel&) const = default;
};

struct MLXRecommendedModel
{
    QString repo;
    QString display;
    QString size;
    QString ram;
    QStringList caps;
    bool operator==(const MLXRecommendedModel&) const = default;
};

// The local models: the installed list and the selected one, the recommendations, the download
// under way and the hub model's compatibility check.
struct LLMsModelsState
{
    static QList<MLXLocalModel> parseMLXModelList(const std::optional<QJsonObject>& reply, bool* failed);
    static std::optional<MLXRecommendedModel> parseMLXRecommendedModel(const QJsonObject& entry);
    static bool preflightPasses(const QJsonObject& result);
    static bool preflightHasWarnings(const QJsonObject& result);

    QList<MLXLocalModel> mlxModels;
    bool mlxModelsLoadFailed = false;
    QString mlxSelectedModel;
    bool mlxModelSwitchInProgress = false;
    QList<MLXRecommendedModel> mlxRecommended;
    int mlxSelectedRecommendedIndex = -1;
    bool mlxIsDownloading = false;
    QString mlxDownloadJobId;
    QString mlxDownloadProgress;
    double mlxDownloadBarFraction = 0;
    QString mlxDownloadBytesLabel;
    QString customHfInput;
    QString customHfPreflightCheckedInput;
    std::optional<QJsonObject> customHfPreflight;
    bool customHfPreflightBusy = false;
};
