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
#include <utility>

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
ToolCardProvider offerCard(QList<ToolGroup> tools, OfferCardTest shows, OfferCardMaker make)
{
    ToolCardProvider provider;
    provider.tools = std::move(tools);
    provider.role = ToolCardRole::offer;
    provider.shows = shows;
    provider.make = [make](const ToolOutputPreview& inputs, QWidget* parent) -> QWidget* {
        const std::function<BackendEndpoint*()>& backend = installedCardBackend();
        return backend ? make(backend(), inputs, parent) : nullptr;
    };
    return provider;
}

// A capability notice is the offer's bubble even when its capability is off by configuration:
// no switch can help, so it shows as plain text, but on its own.
ToolCardProvider capabilityOfferCard()
{
    ToolCardProvider provider =
        offerCard({ToolGroup::cliTools, ToolGroup::availability}, &showsCapabilityCard, &capabilityCard);
    provider.carries = [](const ToolOutputPreview& inputs) {
        return CapabilityEnableOffer::isOfferMessage(inputs.toolName, inputs.rawText);
    };
    return provider;
}

} // namespace

QStringList ToolOutputCards::names()
{
    return {capability(), webUnlock(), grantFolder(), grantOffer()};
}

QHash<QString, ToolCardProvider> ToolOutputCards::providers()
{
    QHash<QString, ToolCardProvider> cards;
    cards.insert(capability(), capabilityOfferCard());
    cards.insert(webUnlock(), offerCard({ToolGroup::pageReader}, &showsWebUnlockCard, &webUnlockCard));
    cards.insert(grantFolder(), offerCard({ToolGroup::folderGrant}, &showsGrantFolderCard, &grantFolderCard));
    cards.insert(grantOffer(), offerCard({ToolGroup::abilityGrant}, &showsGrantOfferCard, &grantOfferCard));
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
