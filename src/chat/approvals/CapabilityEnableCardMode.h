#pragma once

#include "chat/approvals/CapabilityEnableOffer.h"

#include <QString>

#include <optional>

// What a capability card is for: carrying out an offer, or only leading to the settings when a
// capability notice came without a usable offer.
struct CapabilityEnableCardMode
{
    enum class Kind { enable, openSettings };

    Kind kind = Kind::openSettings;
    std::optional<CapabilityEnableOffer> offer; // set exactly in `enable`

    static CapabilityEnableCardMode enable(CapabilityEnableOffer offer) { return {Kind::enable, std::move(offer)}; }
    static CapabilityEnableCardMode openSettings() { return {Kind::openSettings, std::nullopt}; }

    bool isEnable() const { return kind == Kind::enable && offer.has_value(); }

    // "settings", or "enable:<pref>:<also joined by ','>": a change re-runs the card's check.
    QString taskKey() const;

    // Equal offers agree in pref, also (order kept), title and body.
    bool operator==(const CapabilityEnableCardMode& other) const;
};
