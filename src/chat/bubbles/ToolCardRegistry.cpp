#include "chat/bubbles/ToolCardRegistry.h"

#include "chat/bubbles/ToolOutputCards.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/engine/ToolCatalogue.h"

#include <QHash>

#include <utility>

namespace {

struct RegisteredToolCard
{
    QString name;
    ToolCardProvider provider;
};

QList<RegisteredToolCard> makeRegisteredToolCards()
{
    const QHash<QString, ToolCardProvider> providers = ToolOutputCards::providers();
    QList<RegisteredToolCard> cards;
    for (const QString& name : ToolOutputCards::names())
        cards.append(RegisteredToolCard{name, providers.value(name)});
    return cards;
}

QList<RegisteredToolCard>& registeredToolCards()
{
    static QList<RegisteredToolCard> cards = makeRegisteredToolCards();
    return cards;
}

bool servesTool(const ToolCardProvider& provider, const ToolCatalogueEntry& tool)
{
    for (const ToolGroup group : provider.tools) {
        if (tool.isIn(group))
            return true;
    }
    return false;
}

} // namespace

void ToolCardRegistry::add(const QString& card, ToolCardProvider provider)
{
    QList<RegisteredToolCard>& cards = registeredToolCards();
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (cards.at(i).name != card)
            continue;
        if (provider)
            cards[i].provider = std::move(provider);
        else
            cards.removeAt(i);
        return;
    }
    if (provider)
        cards.append(RegisteredToolCard{card, std::move(provider)});
}

const ToolCardProvider* ToolCardRegistry::find(const QString& card)
{
    for (const RegisteredToolCard& registered : registeredToolCards()) {
        if (registered.name == card)
            return &registered.provider;
    }
    return nullptr;
}

std::optional<QString> ToolCardRegistry::cardFor(const ToolOutputPreview& inputs, std::optional<ToolCardRole> role)
{
    if (!inputs.toolName)
        return std::nullopt;
    const ToolCatalogueEntry tool = ToolCatalogue::entry(*inputs.toolName);
    for (const RegisteredToolCard& card : registeredToolCards()) {
        if ((!role || card.provider.role == *role) && servesTool(card.provider, tool) && card.provider.shows(inputs))
            return card.name;
    }
    return std::nullopt;
}

bool ToolCardRegistry::carriesOffer(const ToolOutputPreview& inputs)
{
    if (!inputs.toolName)
        return false;
    const ToolCatalogueEntry tool = ToolCatalogue::entry(*inputs.toolName);
    for (const RegisteredToolCard& card : registeredToolCards()) {
        const ToolCardProvider& provider = card.provider;
        if (provider.role != ToolCardRole::offer || !servesTool(provider, tool))
            continue;
        if (provider.carries ? provider.carries(inputs) : provider.shows(inputs))
            return true;
    }
    return false;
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
