#include "chat/approvals/GrantFolderCardModel.h"

#include "app/BackendEndpointCalls.h"
#include "app/FolderGrants.h"
#include "app/KavoNotifications.h"
#include "platform/Notifications.h"

#include <QDir>

GrantFolderCardModel::GrantFolderCardModel(BackendEndpoint* backend, FolderGrantPrompter* prompter, GrantFolderOffer offer,
                                           QString threadID, std::function<void(const QString&)> onGranted, QObject* parent)
    : QObject(parent),
      m_backend(backend),
      m_prompter(prompter),
      m_offer(std::move(offer)),
      m_threadID(std::move(threadID)),
      m_onGranted(std::move(onGranted))
{
}

QString GrantFolderCardModel::displayPath(const QString& path)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

QString GrantFolderCardModel::grantedText() const
{
    if (!m_grantedPath)
        return {};
    const QString tail = m_retryStarted ? QStringLiteral(" is now available — picking that back up.")
                                        : QStringLiteral(" is now available.");
    return displayPath(*m_grantedPath) + tail;
}

void GrantFolderCardModel::grant()
{
    if (m_inProgress)
        return;
    m_inProgress = true;
    m_declined = false;
    emit changed();
    m_task.start([this](CancelToken token) -> QCoro::Task<> {
        const std::optional<QString> folder = m_offer.folderURL();
        const std::optional<QString> path = GrantFolderOffer::expandedPath(m_offer.path);
        const std::optional<QString> result = co_await token.task(
            grantFolderAccess(token, m_backend, m_prompter, m_offer.title, m_offer.body, folder, path));
        if (result) {
            m_grantedPath = *result;
            if (m_onGranted)
                m_onGranted(*result);
            m_retryStarted = postGrantedNotification(*result);
        } else {
            m_declined = true;
        }
        m_inProgress = false;
        emit changed();
    });
}

void GrantFolderCardModel::resetState()
{
    m_task.cancel();
    m_grantedPath.reset();
    m_declined = false;
    m_inProgress = false;
    emit changed();
}

bool GrantFolderCardModel::postGrantedNotification(const QString& path)
{
    const QString id = m_threadID.trimmed();
    if (id.isEmpty())
        return false;
    Notifications::post(KavoNotification::grantedFolderAccess,
                        QVariantMap{{QStringLiteral("threadID"), id}, {QStringLiteral("path"), path}});
    return true;
}

void GrantFolderCardModel::openAccessSettings()
{
    openSettingsPane(KavoNotification::openAccessSettings, false);
}
