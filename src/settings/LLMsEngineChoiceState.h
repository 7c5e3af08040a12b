#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The chat engine panels, in order.
enum class InferenceEngineChoice { mlx, exo, external };
inline constexpr InferenceEngineChoice kInferenceEngineChoices[] = {
    InferenceEngineChoice::mlx, InferenceEngineChoice::exo, InferenceEngineChoice::external};

QString inferenceEngineRawValue(InferenceEngineChoice choice);
QString inferenceEngineLabel(InferenceEngineChoice choice);
std::optional<InferenceEngineChoice> inferenceEngineFromRawValue(const QString& raw);

// The Models pane's engine choice: the engine panel shown, the Exo engine and the external API
// with its key and connection check.
struct LLMsEngineChoiceState
{
    // The Exo panel's plaintext note: a non-empty address naming neither loopback form.
    static bool exoAddressNeedsPlaintextWarning(const QString& field);

    bool useExternalBackend = false;
    InferenceEngineChoice enginePanelSelection = InferenceEngineChoice::mlx;
    bool exoEnabled = false;
    QString exoBackendURLField;
    QString exoModel;
    QString exoStatusMessage;
    QString exoConnectState;
    bool exoConnectBusy = false;
    // The last tool-call probe failed: its text shows as a warning even while the state is "ready".
    bool exoProbeFailed = false;
    QString backendURLField; // the engine address as typed (the pane's "backendURL")
    bool externalAPIKeySet = false;
    // The backend took the key typed in the field, which empties once the key is sent.
    bool externalAPIKeySaved = false;
    // Why the key last sent is not on file; empty when none was refused.
    QString externalAPIKeyRefusal;
    // Where the backend keeps the key: its desktop keyring (true) or, where none answered, its
    // preferences file (false); none until the backend has said.
    std::optional<bool> externalAPIKeyInKeyring;
    QString externalAPIKeyFile;
    QString externalModel;        // "external_model": sent with every chat request
    QStringList externalModels;   // what the last check listed
    bool externalCheckBusy = false;
    bool externalCheckOK = false;
    QString externalCheckMessage;
};
