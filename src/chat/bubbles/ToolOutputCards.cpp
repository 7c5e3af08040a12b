#include "chat/bubbles/ToolOutputCards.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/DialogFolderGrantPrompter.h"
#include "chat/approvals/CapabilityEnableCard.h"
#include "chat/approvals/CapabilityEnableCardMode.h"
#include "chat/approvals/CapabilityEnableCardModel.h"
#include "chat/approvals/CapabilityEnableOffer.h"
#include "chat/approvals/GrantFolderCard.h"
#include "chat/approvals/GrantFolderCardModel.h"
#include "chat/approvals/GrantOfferCard.h"
#include "chat/approvals/GrantOfferCardModel.h"
#include "chat/approvals/WebUnlockCard.h"
#include "chat/approvals/WebUnlockCardModel.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/bubbles/ToolOutputPreviewView.h"
#include "chat/engine/ToolCatalogue.h"
#include "chat/engine/WebUnlockOffer.h"
#include "chat/engine/WebUnlockStateStore.h"

#include <QWidget>

#include <functional>

namespace {

std::function<BackendEndpoint*()>& installedCardBackend()
{
    static std::function<BackendEndpoint*()> backend;
    return backend;
}

QWidget* capabilityCard(BackendEndpoint* backend, const ToolOutputPreview& inputs, QWidget* parent)
{
    if (const auto offer = CapabilityEnableOffer::matchingOffer(inputs.toolName, inputs.rawText))
        return new CapabilityEnableCard(new CapabilityEnableCardModel(backend, CapabilityEnableCardMode::enable(*offer)),
                                        parent);
    if (CapabilityEnableOffer::needsFallbackCard(inputs.toolName, inputs.rawText))
        return new CapabilityEnableCard(new CapabilityEnableCardModel(backend, CapabilityEnableCardMode::openSettings()),
                                        parent);
    return nullptr;
}

QWidget* webUnlockCard(BackendEndpoint* backend, const ToolOutputPreview& inputs, QWidget* parent)
{
    const auto offer = WebUnlockOffer::parse(inputs.toolName, inputs.rawText);
    if (!offer)
        return nullptr;
    return new WebUnlockCard(new WebUnlockCardModel(backend, *offer, inputs.threadID, &WebUnlockStateStore::shared()),
                             parent);
}

QWidget* grantFolderCard(BackendEndpoint* backend, const ToolOutputPreview& inputs, QWidget* parent)
{
    const auto offer = inputs.grantFolderOffer();
    if (!offer)
        return nullptr;
    // The dialogs open over whatever window the card is in when the user taps.
    auto* prompter = new DialogFolderGrantPrompter(parent);
    auto* card = new GrantFolderCard(new GrantFolderCardModel(backend, prompter, *offer, inputs.threadID), parent);
    prompter->setParent(card);
    return card;
}

QWidget* grantOfferCard(BackendEndpoint* backend, const ToolOutputPreview& inputs, QWidget* parent)
{
    const auto payload = inputs.grantOfferPayload();
    if (!payload)
        return nullptr;
    return new GrantOfferCard(new GrantOfferCardModel(backend, *payload), parent);
}

bool showsCapabilityCard(const ToolOutputPreview& inputs)
{
    return CapabilityEnableOffer::matchingOffer(inputs.toolName, inputs.rawText).has_value()
           || CapabilityEnableOffer::needsFallbackCard(inputs.toolName, inputs.rawText);
}

bool showsWebUnlockCard(const ToolOutputPreview& inputs)
{
    return WebUnlockOffer::parse(inputs.toolName, inputs.rawText).has_value();
}

bool showsGrantFolderCard(const ToolOutputPreview& inputs)
{
    return inputs.grantFolderOffer().has_value();
}

bool showsGrantOfferCard(const ToolOutputPreview& inputs)
{
    return inputs.grantOfferPayload().has_value();
}

using OfferCardTest = bool (*)(const ToolOutputPreview& inputs);
using OfferCardMaker = QWidget* (*)(BackendEndpoint* backend, const ToolOutputPreview& inputs, QWidget* parent);

// Made over the installed backend; none before the application installs one.
ToolCardProvider offerCard(OfferCardTest shows, OfferCardMaker make)
{
    ToolCardProvider provider;
    provider.shows = shows;
    provider.make = [make](const ToolOutputPreview& inputs, QWidget* parent) -> QWidget* {
        const std::function<BackendEndpoint*()>& backend = installedCardBackend();
        return backend ? make(backend(), inputs, parent) : nullptr;
    };
    return provider;
}

} // namespace

QHash<QString, ToolCardProvider> ToolOutputCards::providers()
{
    QHash<QString, ToolCardProvider> cards;
    cards.insert(ToolCardName::capability(), offerCard(&showsCapabilityCard, &capabilityCard));
    cards.insert(ToolCardName::webUnlock(), offerCard(&showsWebUnlockCard, &webUnlockCard));
    cards.insert(ToolCardName::grantFolder(), offerCard(&showsGrantFolderCard, &grantFolderCard));
    cards.insert(ToolCardName::grantOffer(), offerCard(&showsGrantOfferCard, &grantOfferCard));
    return cards;
}

void ToolOutputCards::install(BackendEndpoint* backend)
{
    const BackendEndpointRef endpoint = backend;
    installedCardBackend() = [endpoint] { return endpoint.data(); };
}

void ToolOutputCards::uninstall()
{
    installedCardBackend() = {};

}
