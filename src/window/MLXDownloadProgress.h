#pragma once

#include <QJsonObject>

#include <optional>

// The download fraction of a model-server status payload, clamped to 0...1 (not-a-number is 0):
// "download_progress" when it is a number, else "download"."progress" when that key exists
// (nothing when it is not a number), else nothing.
std::optional<double> mlxDownloadProgress(const QJsonObject& payload);
