#pragma once

#include "app/DisplayWindowItem.h"
#include "app/ResultsDeliverableContext.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>

// The item a "display_window" event asks to show, with whether the user asked for it; nothing
// for an event that cannot be shown. Pages and files must come from the backend on loopback;
// embeds must be https and never carry the token.
std::optional<std::pair<DisplayWindowItem, ResultsDeliverableContext>>
displayWindowItemFromEvent(const QJsonObject& event, const QString& authToken);
