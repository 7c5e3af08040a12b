#include "settings/PreferencesLifecycleModifier.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendEndpointRef.h"
#include "app/PreferencesViewModel.h"
#include "app/PythonBackend.h"
#include "results/OperationalDownloadPrefs.h"
#include "settings/PreferencesView.h"

#include <QJsonObject>

namespace {

QString absoluteBaseURL(const PythonBackend* backend)
{
    if (!backend)
        return {};
    const std::optional<QUrl> url = backend->baseURL();
    return url ? url->toString(QUrl::FullyEncoded) : QString();
}

} // namespace

PreferencesLifecycleModifier::PreferencesLifecycleModifier(PreferencesView* view, QObject* parent)
    : QObject(parent), m_view(view), m_viewModel(view->viewModel()), m_backend(view->backend())
{
    m_lastBaseURL = absoluteBaseURL(m_backend);
    m_lastAuthToken = m_backend ? m_backend->authToken() : QString();

    connect(view, &PreferencesView::appeared, this, &PreferencesLifecycleModifier::windowAppeared);
    connect(view, &PreferencesView::sidebarFilterChanged, this, [this] {
        if (m_appeared)
            reconcileSelection();
    });
    connect(view, &PreferencesView::selectedPaneChanged, this, &PreferencesLifecycleModifier::selectedPaneChanged);
    if (m_backend) {
        connect(m_backend, &PythonBackend::baseURLChanged, this, &PreferencesLifecycleModifier::backendBaseURLChanged);
        connect(m_backend, &PythonBackend::authTokenChanged, this,
                &PreferencesLifecycleModifier::backendAuthTokenChanged);
    }
    if (m_viewModel) {
        // Connected before any load starts, so a load that ends at once is still seen.
        connect(m_viewModel, &PreferencesViewModel::loadFinished, this, [this] {
            if (std::exchange(m_refreshAfterLoad, false))
                refreshOperationalPreferences();
        });
    }
}

void PreferencesLifecycleModifier::reconcileSelection()
{
    const QList<PreferencesPane> visible = PreferencesView::visiblePanes(m_view->sidebarFilter());
    if (!visible.isEmpty() && !visible.contains(m_view->selectedPane()))
        m_view->setSelectedPane(visible.first());
}

void PreferencesLifecycleModifier::windowAppeared()
{
    if (m_appeared)
        return;
    m_appeared = true;
    if (m_viewModel)
        m_viewModel->setBackend(m_backend.data());
    reconcileSelection();
    requestLoad(m_backend, /*thenRefresh=*/true);
}

void PreferencesLifecycleModifier::backendBaseURLChanged()
{
    const QString current = absoluteBaseURL(m_backend);
    if (current == m_lastBaseURL)
        return;
    m_lastBaseURL = current;
    if (m_appeared)
        loadWithStoreBackend(/*thenRefresh=*/true);
}

void PreferencesLifecycleModifier::backendAuthTokenChanged()
{
    const QString current = m_backend ? m_backend->authToken() : QString();
    if (current == m_lastAuthToken)
        return;
    m_lastAuthToken = current;
    if (m_appeared)
        loadWithStoreBackend(/*thenRefresh=*/true);
}

void PreferencesLifecycleModifier::selectedPaneChanged()
{
    if (m_appeared && m_view->selectedPane() == PreferencesPane::Audio)
        loadWithStoreBackend(/*thenRefresh=*/false);
}

void PreferencesLifecycleModifier::loadWithStoreBackend(bool thenRefresh)
{
    if (!m_viewModel || !m_viewModel->backend())
        return;
    ++m_loadRequests;
    if (thenRefresh)
        m_refreshAfterLoad = true;
    m_viewModel->loadPreferences(m_viewModel->backend());
}

void PreferencesLifecycleModifier::requestLoad(PythonBackend* backend, bool thenRefresh)
{
    if (!m_viewModel || !backend)
        return;
    ++m_loadRequests;
    if (thenRefresh)
        m_refreshAfterLoad = true;
    m_viewModel->loadPreferences(backend);
}

void PreferencesLifecycleModifier::refreshOperationalPreferences()
{
    // Only with a base URL and a token; the downloads-folder override is fetched with them.
    if (!m_viewModel)
        return;
    const auto connection = m_viewModel->backendConnection();
    if (!connection || connection->second.isEmpty())
        return;
    ++m_operationalRefreshes;
    // The downloads folder decides which files the chat's deliverable cards may point to.
    BackendEndpointRef backend = m_viewModel->backend();
    m_operationalFetch.start([backend](CancelToken token) -> QCoro::Task<> {
        QCoro::Task<std::optional<QJsonObject>> fetching = fetchOperationalPrefs(token, backend);
        co_await token.task(std::move(fetching));
    });
}
