#pragma once

#include "app/BackendEndpointRef.h"
#include "mesh/MeshInboundOfferSheetItem.h"
#include "platform/OwnedTask.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class BackendEndpoint;
class MeshSectionBox;
class MeshTransferProgressRing;
class QLabel;
class QMessageBox;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// Where accepting an offer stands.
struct MeshReceiveDownloadState
{
    enum class Kind { Idle, Preparing, Fetching, Finished };
    Kind kind = Kind::Idle;
    int current = 0;
    int total = 0;
    QString label;
    QStringList paths;

    static MeshReceiveDownloadState idle() { return {}; }
    static MeshReceiveDownloadState preparing() { return {Kind::Preparing, 0, 0, {}, {}}; }
    static MeshReceiveDownloadState fetching(int current, int total, const QString& label)
    {
        return {Kind::Fetching, current, total, label, {}};
    }
    static MeshReceiveDownloadState finished(const QStringList& paths) { return {Kind::Finished, 0, 0, {}, paths}; }
    bool isBusy() const { return kind == Kind::Preparing || kind == Kind::Fetching; }
    bool operator==(const MeshReceiveDownloadState&) const = default;
};

// The sheet that answers one inbound offer: accept into a chosen folder (the backend writes the
// files, one request per file, retrying while it answers 429), decline, or postpone ("Later").
class MeshFileTransferReceiveSheet : public QDialog
{
    Q_OBJECT
public:
    MeshFileTransferReceiveSheet(const MeshInboundOfferSheetItem& item, BackendEndpoint* backend,
                                 std::function<void(const QString&)> onHandled,
                                 std::function<void(const QString&)> onSnooze, QWidget* parent = nullptr);

    const MeshInboundOfferSheetItem& item() const { return m_item; }
    const MeshReceiveDownloadState& downloadState() const { return m_downloadState; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void clearErrorMessage();

    // Accepts into `folder` (an absolute path).
    void acceptInto(const QString& folder);
    void decline();
    void later();
    // "Done": the offer is finished.
    void done();
    static void revealInFileManager(const QStringList& paths);

    // The three texts of the buttons, in order, and whether they are enabled (for tests).
    QPushButton* laterButton() const { return m_laterButton; }
    QPushButton* declineButton() const { return m_declineButton; }
    QPushButton* primaryButton() const { return m_primaryButton; }

    // The offer's values as the sheet reads them.
    QString senderHostname() const;
    QString senderFingerprint() const;
    std::optional<QString> sessionID() const;
    struct OfferedFile
    {
        QString relpath;
        qint64 size = 0;
    };
    QList<OfferedFile> offeredFiles() const;

signals:
    void downloadStateChanged();
    void errorMessageChanged();

protected:
    void reject() override;

private:
    QCoro::Task<> performAccept(CancelToken token, QString folder);
    QCoro::Task<> performDecline(CancelToken token);
    void setDownloadState(MeshReceiveDownloadState state);
    void fail(const QString& message);
    QJsonObject bodyWith(const QJsonObject& extra) const;
    void buildLayout();
    void refreshStatus();
    void chooseFolder();

    MeshInboundOfferSheetItem m_item;
    BackendEndpointRef m_backend;
    std::function<void(const QString&)> m_onHandled;
    std::function<void(const QString&)> m_onSnooze;
    MeshReceiveDownloadState m_downloadState;
    std::optional<QString> m_errorMessage;
    QNetworkAccessManager* m_session;

    QVBoxLayout* m_statusSlot = nullptr;
    QWidget* m_statusBox = nullptr;
    QPushButton* m_laterButton = nullptr;
    QPushButton* m_declineButton = nullptr;
    QPushButton* m_primaryButton = nullptr;
    QPointer<QMessageBox> m_alert;
    OwnedTask m_task;
};
