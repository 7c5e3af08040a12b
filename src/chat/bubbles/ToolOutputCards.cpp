#include "chat/bubbles/ToolOutputCards.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/DialogFolderGrantPrompter.h"
#include "chat/approvals/CapabilityEnableCard.h"
#include "chat/approvals/CapabilityEnableCardMode.h"
#include "chat/approvals/CapabilityEnableCardModel.h"
#include "chat/approvals/GrantFolderCard.h"
#include "chat/approvals/GrantFolderCardModel.h"
#include "chat/approvals/GrantOfferCard.h"
#include "chat/approvals/GrantOfferCardModel.h"
#include "chat/approvals/WebUnlockCard.h"
#include "chat/approvals/WebUnlockCardModel.h"
#include "chat/approvals/WebUnlockStateStore.h"
#include "chat/bubbles/ToolOutputPreviewView.h"

#include <QWidget>

QWidget* ToolOutputCards::make(BackendEndpoint* backend, const ToolOutputPreview& inputs,
                               const ToolOutputPreview::Content& content, QWidget* parent)
{
    using Kind = ToolOutputPreview::Content::Kind;
    switch (content.kind) {
    case Kind::capabilityOffer:
        if (!content.capabilityOffer)
            return nullptr;
        return new CapabilityEnableCard(
            new CapabilityEnableCardModel(backend, CapabilityEnableCardMode::enable(*content.capabilityOffer)), parent);
    case Kind::capabilityFallback:
        return new CapabilityEnableCard(new CapabilityEnableCardModel(backend, CapabilityEnableCardMode::openSettings()),
                                        parent);
    case Kind::webUnlock:
        if (!content.webUnlockOffer)
            return nullptr;
        return new WebUnlockCard(new WebUnlockCardModel(backend, *content.webUnlockOffer, inputs.threadID,
                                                        &WebUnlockStateStore::shared()),
                                 parent);
    case Kind::grantFolder: {
        if (!content.grantFolderOffer)
            return nullptr;
        // The dialogs open over whatever window the card is in when the user taps.
        auto* prompter = new DialogFolderGrantPrompter(parent);
        auto* card = new GrantFolderCard(
            new GrantFolderCardModel(backend, prompter, *content.grantFolderOffer, inputs.threadID), parent);
        prompter->setParent(card);
        return card;
    }
    case Kind::grantOffer:
        if (!content.grantOfferPayload)
            return nullptr;
        return new GrantOfferCard(new GrantOfferCardModel(backend, *content.grantOfferPayload), parent);
    case Kind::deliverable:
    case Kind::resultsFailure:
    case Kind::resultsSummary:
    case Kind::preview:
        return nullptr;
    }
    return nullptr;
}

void ToolOutputCards::install(BackendEndpoint* backend)
{
    const BackendEndpointRef endpoint = backend;
    ToolOutputPreviewView::setCardFactory(
        [endpoint](const ToolOutputPreview& inputs, const ToolOutputPreview::Content& content, QWidget* parent) {
            return make(endpoint.data(), inputs, content, parent);
        });
}
