#pragma once

#include "quickpanel/QuickPanelMessage.h"

#include <QJsonObject>

#include <optional>

// One stored row of the quick thread's history as a transcript entry, or nothing for rows the
// compact panel does not show (idle bookkeeping, council records, hidden successful tools).
std::optional<QuickPanelMessage> quickMessageFromHistoryRow(const QJsonObject& row, bool showToolBubblesInChat);
