#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendRequest.h"
#include "chat/approvals/CapabilityEnableOffer.h"
#include "chat/approvals/CapabilityEnableOutcome.h"
#include "chat/engine/PlaywrightStatus.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QStringList>

#include <optional>

class BackendEndpoint;
class PreferencesViewModel;
class QNetworkAccessManager;

// Switching the agent's capability preferences on: reading them, checking the browser
// automation, asking the owner before the sensitive ones, writing, and announcing the change.
// These requests read the backend's address and token once and fail at once without them.

inline constexpr char kCapabilityPrefsDidChange[] = "kavo.capabilityPrefsDidChange";

// A Boolean true or a non-zero number; anything else (a string "true" too) is off.
bool capabilityPrefIsOn(const QJsonValue& value);

// One owner check per key that needs it, in order; the first refusal ends with false.
QCoro::Task<bool> authorizeCapabilityKeys(CancelToken token, QStringList keys);

QCoro::Task<std::optional<QJsonObject>> fetchCapabilityPreferences(
    CancelToken token, BackendEndpointRef backend, QPointer<QNetworkAccessManager> session = sharedLoopbackSession());

QCoro::Task<std::optional<PlaywrightStatus>> fetchPlaywrightStatus(
    CancelToken token, BackendEndpointRef backend, QPointer<QNetworkAccessManager> session = sharedLoopbackSession());

// True for a 2xx reply, unless its body says "ok": false. ownerConfirmed: the owner just gave
// their password for these updates, so they carry the owner's proof.
QCoro::Task<bool> postCapabilityPreferences(CancelToken token, QJsonObject updates, BackendEndpointRef backend,
                                            bool ownerConfirmed = false,
                                            QPointer<QNetworkAccessManager> session = sharedLoopbackSession());

// Carries out an in-chat capability offer.
QCoro::Task<CapabilityEnableOutcome> enableCapabilityOffer(CancelToken token, CapabilityEnableOffer offer,
                                                           BackendEndpointRef backend,
                                                           QPointer<QNetworkAccessManager> session = sharedLoopbackSession());

// Turns one capability key on for the settings panes; true when the backend accepted it.
QCoro::Task<bool> enableCapabilityPreference(CancelToken token, QString key, QPointer<PreferencesViewModel> store);
