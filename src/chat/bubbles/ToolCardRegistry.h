#pragma once

#include <QString>

#include <functional>
#include <optional>

struct ToolOutputPreview;
class QWidget;

// One in-chat card a tool's output may show in its preview.
struct ToolCardProvider
{
    // Whether this output shows the card.
    std::function<bool(const ToolOutputPreview& inputs)> shows;
    // The card for such an output, or null when it cannot be made now.
    std::function<QWidget*(const ToolOutputPreview& inputs, QWidget* parent)> make;

    explicit operator bool() const { return shows && make; }
};

// The cards of tool outputs by the name the tool catalogue gives them (ToolCardName). The chat's
// own offer cards are there from the start (ToolOutputCards); a higher area registers its card at
// the application's start. An output shows the first card of its tool's catalogue entry that is
// registered and says it shows; a card not registered is skipped and the chat carries on.
class ToolCardRegistry
{
public:
    // Replaces the card of that name; an empty provider removes it.
    static void add(const QString& card, ToolCardProvider provider);
    // Null while the card is not registered.
    static const ToolCardProvider* find(const QString& card);

    // The name of the card this output shows, if any.
    static std::optional<QString> cardFor(const ToolOutputPreview& inputs);
    // Whether this output shows that card (false while it is not registered).
    static bool shows(const QString& card, const ToolOutputPreview& inputs);
    // That card for this output; null while it is not registered or cannot be made.
    static QWidget* make(const QString& card, const ToolOutputPreview& inputs, QWidget* parent);
};
