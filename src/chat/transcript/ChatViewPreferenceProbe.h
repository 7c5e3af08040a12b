#pragma once

#include "app/BackendEndpointRef.h"
#include "app/BackendReply.h"
#include "platform/OwnedTask.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class BackendEndpoint;

// Asks the backend's preferences, each time the chat view appears, whether a language model is
// set up and whether the engine takes image attachments. Failures lean towards not blocking the
// user: only a readable preferences reply that describes no usable model reads "not configured".
class ChatViewPreferenceProbe : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kTimeout{60};

    // The preference keys the decision reads; a key of another JSON type counts as absent.
    struct Preferences
    {
        QString inferenceEngine;
        bool mlxEnabled = false;
        QString mlxModel;
        QString backendBaseURL;
        QString exoBackendBaseURL;
        std::optional<bool> llmSetupComplete;

        static Preferences fromJson(const QJsonObject& object);
        bool isExo() const { return inferenceEngine == QLatin1String("exo"); }
        // The local model server decides, and its install check must be asked.
        bool needsInstallCheck() const { return !isExo() && mlxEnabled; }
    };

    explicit ChatViewPreferenceProbe(BackendEndpoint* backend, QObject* parent = nullptr);

    // True in a new view and while no probe has answered.
    std::optional<bool> llmConfigured() const { return m_llmConfigured; }
    const std::optional<QString>& exoImageAttachmentsBlockedReason() const { return m_exoReason; }
    // The "No AI model configured" cover shows exactly when the probe said false.
    bool showsNoModelOverlay() const { return m_llmConfigured == false; }

    // Tests shorten the 60 s limit of each request.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Starts a probe; a newer one replaces a running one, so the newest appearance decides.
    void probeLLMConfiguration();
    QCoro::Task<> probeLLMConfigurationTask(CancelToken token);
    bool isProbing() const { return m_task.isRunning(); }

    static bool llmConfiguredFor(const Preferences& preferences, bool installCheckAnswer);
    // The install check's answer from its reply: no usable reply counts as installed.
    static bool installCheckAnswer(const BackendReply& reply);
    static QString exoBlockedReasonText();

signals:
    void llmConfiguredChanged();
    void exoImageAttachmentsBlockedReasonChanged();

private:
    void setLlmConfigured(std::optional<bool> value);
    void setExoReason(const std::optional<QString>& value);
    static QCoro::Task<BackendReply> get(CancelToken token, BackendEndpointRef backend, QString path,
                                         std::chrono::milliseconds timeout);

    BackendEndpointRef m_backend;
    std::optional<bool> m_llmConfigured = true;
    std::optional<QString> m_exoReason;
    std::chrono::milliseconds m_timeout{std::chrono::duration_cast<std::chrono::milliseconds>(kTimeout)};
    OwnedTask m_task;
};
