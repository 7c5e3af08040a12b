#pragma once

#include "chat/engine/ToolCatalogue.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct ToolOutputPreview;
class QWidget;

// What a card does for its tool bubble.
enum class ToolCardRole {
    // Asks the user something (switch a capability on, grant a folder): its bubble stands alone
    // in the transcript and stays shown while tool bubbles are hidden.
    offer,
    // Shows what the tool made (a landed file): beside a work panel's finished featured tool too.
    outcome,
};

// One in-chat card a tool's output may show in its preview.
struct ToolCardProvider
{
    // The tools whose output may show it, by their catalogue groups.
    QList<ToolGroup> tools;
    ToolCardRole role = ToolCardRole::outcome;
    // Whether this output shows the card.
    std::function<bool(const ToolOutputPreview& inputs)> shows;
    // The card for such an output, or null when it cannot be made now.
    std::function<QWidget*(const ToolOutputPreview& inputs, QWidget* parent)> make;
    // For an offer: whether the output is the offer's bubble, also where it shows no card (a
    // notice that no switch can help stays a bubble of its own). None: where it shows the card.
    std::function<bool(const ToolOutputPreview& inputs)> carries;

    explicit operator bool() const { return shows && make; }
};

// The cards of tool outputs, each under the name its area gives it. The chat's own offer cards
// are there from the start (ToolOutputCards); a higher area registers its card at the
// application's start. An output shows the first registered card (in the order registered) that
// serves its tool's groups and says it shows; a card not registered is skipped and the chat
// carries on.
class ToolCardRegistry
{
public:
    // Replaces the card of that name in its place, or adds it last; an empty provider removes it.
    static void add(const QString& card, ToolCardProvider provider);
    // Null while the card is not registered.
    static const ToolCardProvider* find(const QString& card);

    // The name of the card this output shows, if any; of that role only, when one is given.
    static std::optional<QString> cardFor(const ToolOutputPreview& inputs,
                                          std::optional<ToolCardRole> role = std::nullopt);
    // Whether the output is an offer's bubble: it shows an offer card, or an offer carries it.
    static bool carriesOffer(const ToolOutputPreview& inputs);
    // Whether this output shows that card (false while it is not registered).
    static bool shows(const QString& card, const ToolOutputPreview& inputs);
    // That card for this output; null while it is not registered or cannot be made.
    static QWidget* make(const QString& card, const ToolOutputPreview& inputs, QWidget* parent);
};
