#include "settings/PluginApprovalSheet.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/PaneAction.h"
#include "app/PluginInfo.h"
#include "app/PreferencesViewModel.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "settings/PluginApprovalSections.h"
#include "settings/PluginRequests.h"
#include "settings/PluginSheetParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

PluginApprovalSheet::PluginApprovalSheet(QString slug, QString displayName, PreferencesViewModel* viewModel,
                                         QWidget* parent)
    : PluginSheet(std::move(slug), std::move(displayName), viewModel, parent)
{
    setObjectName(QStringLiteral("PluginApprovalSheet"));
    m_approveAction = new PaneAction({&m_isApproving, nullptr, nullptr}, backend(), this);
    // The button reads "Approving…" while a run is under way, on success until the owner closed the sheet.
    connect(m_approveAction, &PaneAction::busyChanged, this, &PluginApprovalSheet::updateFooter);
    // One change of each permission at a time (m_savingKeys), several permissions at once.
    m_permissionAction = new PaneAction({}, backend(), this, PaneAction::Overlap::Allowed);
    setWindowTitle(tr("Review plugin"));
    setMinimumSize(640, 540);
    m_subtitle = pluginSheetText(m_displayName, KavoFonts::callout(font()), this);
    auto* headerCancel = new QPushButton(tr("Cancel"), this);
    connect(headerCancel, &QPushButton::clicked, this, &PluginApprovalSheet::reject);
    QVBoxLayout* column = makeFrame(tr("Review plugin"), m_subtitle, headerCancel);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contentHost = new QWidget(scroll);
    m_contentColumn = pluginColumnLayout(m_contentHost, -1, QMargins(16, 16, 16, 16));
    scroll->setWidget(m_contentHost);
    column->addWidget(scroll, 1);
    column->addWidget(pluginSheetDivider(this));

    QHBoxLayout* footer = pluginRowLayout(nullptr, 12, QMargins(16, 12, 16, 12));
    m_approveErrorLabel = pluginSheetText(QString(), KavoFonts::caption(font()), this);
    m_approveErrorLabel->setObjectName(QStringLiteral("PluginApproveError"));
    m_approveErrorLabel->setMaximumHeight(m_approveErrorLabel->fontMetrics().lineSpacing() * 2 + 2);
    footer->addWidget(m_approveErrorLabel, 1);
    footer->addStretch(0);
    auto* footerCancel = new QPushButton(tr("Cancel"), this);
    footerCancel->setAutoDefault(false);
    connect(footerCancel, &QPushButton::clicked, this, &PluginApprovalSheet::reject);
    footer->addWidget(footerCancel);
    m_approveButton = new QPushButton(this);
    m_approveButton->setObjectName(QStringLiteral("PluginApproveButton"));
    m_approveButton->setDefault(true);
    connect(m_approveButton, &QPushButton::clicked, this, &PluginApprovalSheet::approve);
    footer->addWidget(m_approveButton);
    column->addLayout(footer);

    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        const KavoAppearance look = ThemeLookup::currentAppearance();
        setTextColor(m_subtitle, ThemeLookup::currentTheme().ink.secondary);
        setTextColor(m_approveErrorLabel, KavoSystemColors::red(look));
        rebuildContent();
    });
    updateFooter();
}

QString PluginApprovalSheet::headerSubtitle() const
{
    if (!m_detail)
        return m_displayName;
    return m_detail->name + QStringLiteral(" v") + m_detail->version + QStringLiteral(" · by ") + m_detail->author;
}

void PluginApprovalSheet::reject()
{
    // Escape and both "Cancel" buttons.
    if (onCancel)
        onCancel();
    else
        QDialog::reject();
}

void PluginApprovalSheet::loadDetail()
{
    m_isLoading = true;
    m_loadError.reset();
    rebuildContent();
    m_loadTask.start([this](CancelToken token) { return fetchDetail(token, false); });
}

QCoro::Task<> PluginApprovalSheet::fetchDetail(CancelToken token, bool quietly)
{
    const PaneRequest request = pluginPaneRequest("GET", agentPluginRoute(m_slug, QStringLiteral("approval-detail")));
    QCoro::Task<BackendReply> asking = sendPaneRequest(token, m_viewModel ? m_viewModel->backend() : nullptr, request);
    const BackendReply reply = co_await token.task(std::move(asking));
    std::optional<PluginApprovalDetail> parsed;
    if (reply.status == 200) {
        const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()));
        if (document.isObject())
            parsed = PluginApprovalDetail::parse(document.object());
    }
    if (quietly) {
        if (parsed) {
            m_detail = parsed;
            rebuildContent();
        }
        co_return;
    }
    if (parsed)
        m_detail = parsed;
    else if (reply.status == 200)
        m_loadError = tr("Invalid approval detail response.");
    else
        m_loadError = errorMessageFromResponse(reply.data)
                          .value_or(tr("Could not load approval details (%1).").arg(reply.status.value_or(0)));
    m_isLoading = false;
    rebuildContent();
}

void PluginApprovalSheet::approve()
{
    if (m_isApproving || !m_detail)
        return;
    m_approveError.reset();
    m_approveAction->run([this](CancelToken token) { return runApproval(token); });
}

QCoro::Task<PaneActionEnd> PluginApprovalSheet::runApproval(CancelToken token)
{
    const PaneRequest request = pluginPaneRequest("POST", agentPluginRoute(m_slug, QStringLiteral("toggle")));
    QCoro::Task<BackendReply> sending = m_approveAction->send(token, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (reply.status != 200) {
        m_approveError = pluginRequestFailureText(reply, tr("Approval failed (%1)."));
    } else if (onApproved) {
        QCoro::Task<> finishing = onApproved(token);
        co_await token.task(std::move(finishing));
    }
    co_return PaneActionEnd::quiet();
}

void PluginApprovalSheet::updateFooter()
{
    m_subtitle->setText(headerSubtitle());
    m_approveButton->setText(m_isApproving ? tr("Approving…") : tr("Approve && Enable"));
    m_approveButton->setEnabled(!m_isApproving && m_detail.has_value());
    m_approveErrorLabel->setText(m_approveError.value_or(QString()));
    m_approveErrorLabel->setVisible(m_approveError.has_value());
}

QWidget* PluginApprovalSheet::descriptionBlock(QWidget* parent) const
{
    const KavoAppearance look = ThemeLookup::currentAppearance();
    auto* block = new QWidget(parent);
    QVBoxLayout* column = pluginColumnLayout(block, 6);
    if (!m_detail->description.isEmpty())
        column->addWidget(pluginSheetText(m_detail->description, font(), block));
    else
        column->addWidget(pluginSheetText(tr("No description provided."), font(), block,
                                          ThemeLookup::currentTheme().ink.secondary));
    if (!m_detail->approvedHash) {
        QLabel* notice = pluginSheetText(
            tr("This plugin has not been approved before — its files have never been reviewed."),
            KavoFonts::caption(font()), block, KavoSystemColors::orange(look));
        notice->setObjectName(QStringLiteral("PluginNeverApprovedNotice"));
        column->addWidget(notice);
    }
    return block;
}

void PluginApprovalSheet::rebuildContent()
{
    updateFooter();
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(m_contentHost);
    m_contentColumn->addWidget(m_content);
    QVBoxLayout* column = pluginColumnLayout(m_content, 20);
    if (m_isLoading) {
        QHBoxLayout* row = pluginLoadingRow(tr("Loading approval details…"), font(), m_content);
        row->setContentsMargins(0, 24, 0, 24);
        column->addLayout(row);
    } else if (m_loadError) {
        QLabel* error = pluginSheetText(*m_loadError, font(), m_content,
                                        KavoSystemColors::red(ThemeLookup::currentAppearance()));
        error->setObjectName(QStringLiteral("PluginApprovalLoadError"));
        error->setContentsMargins(0, 24, 0, 24);
        column->addWidget(error);
    } else if (m_detail) {
        column->addWidget(descriptionBlock(m_content));
        auto* permissions = new PluginPermissionsSection(*m_detail, m_savingKeys, m_content);
        connect(permissions, &PluginPermissionsSection::flagChanged, this, &PluginApprovalSheet::setFlagPermission);
        connect(permissions, &PluginPermissionsSection::filesystemLevelChosen, this,
                &PluginApprovalSheet::setFilesystemLevel);
        column->addWidget(permissions);
        if (m_detail->filesChanged)
            column->addWidget(pluginChangesSection(*m_detail, m_content));
        column->addWidget(pluginToolsSection(*m_detail, m_content));
        column->addWidget(pluginSourceFilesSection(*m_detail, m_content));
    }
    column->addStretch(1);
}

void PluginApprovalSheet::setFlagPermission(const QString& key, bool on)
{
    if (on)
        restorePermission(key);
    else
        applyPermissionOverride(key, false);
}

void PluginApprovalSheet::setFilesystemLevel(const QString& level)
{
    if (level == pluginManifestFilesystemLevel(*m_detail))
        restorePermission(QStringLiteral("filesystem"));
    else
        applyPermissionOverride(QStringLiteral("filesystem"), level);
}

void PluginApprovalSheet::applyPermissionOverride(const QString& key, const QJsonValue& value)
{
    QJsonObject body;
    body.insert(QStringLiteral("key"), key);
    body.insert(QStringLiteral("value"), value);
    changePermission(key, "PUT", QStringLiteral("permission-overrides"), body,
                     tr("Could not apply permission change (%1)."));
}

void PluginApprovalSheet::restorePermission(const QString& key)
{
    changePermission(key, "DELETE", QStringLiteral("permission-overrides/") + key, std::nullopt,
                     tr("Could not restore permission (%1)."));
}

void PluginApprovalSheet::changePermission(const QString& key, const QByteArray& method, const QString& action,
                                           const std::optional<QJsonObject>& body, const QString& fallback)
{
    if (m_savingKeys.contains(key))
        return;
    m_savingKeys.insert(key);
    m_approveError.reset();
    rebuildContent();
    m_permissionAction->run([this, key, method, action, body, fallback](CancelToken token) {
        return runPermissionChange(token, key, method, action, body, fallback);
    });
}

QCoro::Task<PaneActionEnd> PluginApprovalSheet::runPermissionChange(CancelToken token, QString key, QByteArray method,
                                                                    QString action, std::optional<QJsonObject> body,
                                                                    QString fallback)
{
    const PaneRequest request = pluginPaneRequest(method, agentPluginRoute(m_slug, action), std::move(body));
    QCoro::Task<BackendReply> sending = m_permissionAction->send(token, request);
    const BackendReply reply = co_await token.task(std::move(sending));
    if (reply.status == 200) {
        QCoro::Task<> reloading = fetchDetail(token, true);
        co_await token.task(std::move(reloading));
    } else {
        m_approveError = pluginRequestFailureText(reply, fallback);
    }
    m_savingKeys.remove(key);
    rebuildContent();
    co_return PaneActionEnd::quiet();
}
