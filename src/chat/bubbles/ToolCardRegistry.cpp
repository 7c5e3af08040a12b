#include "chat/bubbles/ToolCardRegistry.h"

#include "chat/bubbles/ToolOutputCards.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/engine/ToolCatalogue.h"

#include <QHash>

#include <utility>

namespace {

QHash<QString, ToolCardProvider>& registeredToolCards()
{
    static QHash<QString, ToolCardProvider> cards = ToolOutputCards::providers();
    return cards;
}

} // namespace

void ToolCardRegistry::add(const QString& card, ToolCardProvider provider)
{
    if (provider)
        registeredToolCards().insert(card, std::move(provider));
    else
        registeredToolCards().remove(card);
}

const ToolCardProvider* ToolCardRegistry::find(const QString& card)
{
    const QHash<QString, ToolCardProvider>& cards = registeredToolCards();
    const auto found = cards.constFind(card);
    return found != cards.constEnd() ? &found.value() : nullptr;
}

std::optional<QString> ToolCardRegistry::cardFor(const ToolOutputPreview& inputs)
{
    if (!inputs.toolName)
        return std::nullopt;
    for (const QString& card : ToolCatalogue::entry(*inputs.toolName).cards) {
        if (shows(card, inputs))
            return card;
    }
    return std::nullopt;
}

bool ToolCardRegistry::shows(const QString& card, const ToolOutputPreview& inputs)
{
    const ToolCardProvider* provider = find(card);
    return provider && provider->shows(inputs);
}

QWidget* ToolCardRegistry::make(const QString& card, const ToolOutputPreview& inputs, QWidget* parent)
{
    const ToolCardProvider* provider = find(card);
    return provider ? provider->make(inputs, parent) : nullptr;
}
