#pragma once

#include "app/PaneAction.h"
#include "platform/OwnedTask.h"
#include "settings/PluginDetailInfo.h"
#include "settings/PluginSheet.h"

#include <QPointer>
#include <QSet>

#include <QJsonObject>
#include <QJsonValue>

#include <functional>
#include <optional>

class PreferencesViewModel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The review of a plug-in whose sources wait for approval: who made it, its permissions (which
// the user may tighten), what changed, its tools and every hashed source file; "Approve &
// Enable" approves exactly what the backend showed and enables the plug-in.
class PluginApprovalSheet : public PluginSheet
{
    Q_OBJECT
public:
    PluginApprovalSheet(QString slug, QString displayName, PreferencesViewModel* viewModel, QWidget* parent = nullptr);

    // Awaited after a successful approval; the owner reloads and closes the sheet.
    std::function<QCoro::Task<>(CancelToken)> onApproved;
    // Run by "Cancel" and Escape.
    std::function<void()> onCancel;

    const std::optional<PluginApprovalDetail>& detail() const { return m_detail; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> loadError() const { return m_loadError; }
    bool isApproving() const { return m_isApproving; }
    std::optional<QString> approveError() const { return m_approveError; }
    QString headerSubtitle() const;
    QPushButton* approveButton() const { return m_approveButton; }

    void loadDetail();
    void approve();
    // Permission controls: tightening stores an override, giving back deletes it.
    void setFlagPermission(const QString& key, bool on);
    void setFilesystemLevel(const QString& level);
    void applyPermissionOverride(const QString& key, const QJsonValue& value);
    void restorePermission(const QString& key);
    bool isSavingPermission(const QString& key) const { return m_savingKeys.contains(key); }

    // Escape and both "Cancel" buttons run onCancel.
    void reject() override;

private:
    void firstShown() override { loadDetail(); }
    QCoro::Task<> fetchDetail(CancelToken token, bool quietly);
    QCoro::Task<PaneActionEnd> runApproval(CancelToken token);
    void changePermission(const QString& key, const QByteArray& method, const QString& action,
                          const std::optional<QJsonObject>& body, const QString& fallback);
    QCoro::Task<PaneActionEnd> runPermissionChange(CancelToken token, QString key, QByteArray method, QString action,
                                                   std::optional<QJsonObject> body, QString fallback);
    void rebuildContent();
    void updateFooter();
    QWidget* descriptionBlock(QWidget* parent) const;

    std::optional<PluginApprovalDetail> m_detail;
    bool m_isLoading = true;
    std::optional<QString> m_loadError;
    bool m_isApproving = false;
    std::optional<QString> m_approveError;
    QSet<QString> m_savingKeys;

    QLabel* m_subtitle = nullptr;
    QWidget* m_contentHost = nullptr;
    QVBoxLayout* m_contentColumn = nullptr;
    QPointer<QWidget> m_content;
    QLabel* m_approveErrorLabel = nullptr;
    QPushButton* m_approveButton = nullptr;

    OwnedTask m_loadTask;
    PaneAction* m_approveAction = nullptr;
    PaneAction* m_permissionAction = nullptr;
};
