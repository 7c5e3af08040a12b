#pragma once

#include "app/BackendEndpointRef.h"
#include "platform/OwnedTask.h"
#include "results/DeliverableCardModel.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class BackendEndpoint;
class DeliverableThumbnailTile;
class QHBoxLayout;
class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;

// The card under a tool's output for a file the tool landed: "Downloaded · " or "Saved · " and
// the title, a thumbnail for images and videos, Reveal in the file manager and, for downloads,
// Add to Vault. The file's presence and size are read again at each refresh, never cached.
// The card draws no frame of its own; its host frames it.
class DeliverableLandedCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int thumbnailPoints = 48;
    static constexpr int thumbnailRequestPoints = 96;

    // Without a backend the supervisor of the application serves.
    explicit DeliverableLandedCard(const DeliverableCardModel& model, BackendEndpoint* backend = nullptr,
                                   QWidget* parent = nullptr);

    // The framed card for a finished tool call's output, as the chat places it under the output;
    // null when the output landed no file a card may point at.
    static QWidget* forToolOutput(const std::optional<QString>& toolName, const QString& rawText, bool isFailure,
                                  QWidget* parent);
    // Whether such an output gets a card.
    static bool landsDeliverable(const std::optional<QString>& toolName, const QString& rawText, bool isFailure);
    // The name the chat knows this card by.
    static QString toolCardName() { return QStringLiteral("deliverable"); }
    // Plugs this card into the chat, under the outputs of the tools that land files.
    static void plugIntoChat();

    const DeliverableCardModel& model() const { return m_model; }
    static QString statusLine(const DeliverableCardModel& model);
    QString statusLine() const { return statusLine(m_model); }
    bool filePresent() const;

    bool vaultInProgress() const { return m_vaultInProgress; }
    const std::optional<QString>& vaultError() const { return m_vaultError; }
    const std::optional<QString>& vaultSuccess() const { return m_vaultSuccess; }
    const std::optional<QImage>& thumbImage() const { return m_thumbImage; }
    bool thumbVisible() const { return m_thumbVisible; }

    void revealInFinder();
    void addToVault();
    void showThumbnail(const QImage& image);

    // Reads the file's state again and updates what the card shows.
    void refresh();

    // Parts, for tests and hosts.
    QWidget* thumbnailTile() const;
    QLabel* statusLabel() const { return m_status; }
    QLabel* successLabel() const { return m_success; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* revealButton() const { return m_reveal; }
    QLabel* missingLabel() const { return m_missing; }
    QProgressBar* vaultProgress() const { return m_progress; }
    QPushButton* addToVaultButton() const { return m_addToVault; }
    // "No file to add" or "File too large for Vault" when one of them is shown.
    QLabel* vaultNoteLabel() const { return m_vaultNote; }

    void setCaptureTimeout(std::chrono::milliseconds timeout) { m_captureTimeout = timeout; }
    void setNetworkSession(QNetworkAccessManager* session) { m_session = session; }

signals:
    void vaultStateChanged();
    void thumbnailShown();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void restyle();
    void elideStatus();
    void loadThumbnail();
    void setVaultState(bool inProgress, const std::optional<QString>& error, const std::optional<QString>& success);

    DeliverableCardModel m_model;
    BackendEndpointRef m_backend;
    QPointer<QNetworkAccessManager> m_session;
    std::chrono::milliseconds m_captureTimeout;

    bool m_vaultInProgress = false;
    std::optional<QString> m_vaultError;
    std::optional<QString> m_vaultSuccess;
    std::optional<QImage> m_thumbImage;
    bool m_thumbVisible = false;
    bool m_thumbnailRequested = false;

    DeliverableThumbnailTile* m_tile = nullptr;
    QLabel* m_kindSymbol = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_success = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_reveal = nullptr;
    QLabel* m_missing = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_addToVault = nullptr;
    QLabel* m_vaultNote = nullptr;

    OwnedTask m_thumbnailTask;
};
