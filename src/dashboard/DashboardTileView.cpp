#include "dashboard/DashboardTileView.h"

#include "dashboard/DashboardCard.h"
#include "dashboard/DashboardTileBodies.h"
#include "dashboard/DashboardTileKinds.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QLabel>
#include <QVBoxLayout>

DashboardTileView::DashboardTileView(const DashboardViewModel::TileEntry& entry, std::function<void()> onRetry,
                                     QWidget* parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_onRetry(std::move(onRetry))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new DashboardCard(entry.manifest.title, this);
    layout->addWidget(m_card);
    apply(true);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { apply(true); });
}

void DashboardTileView::setEntry(const DashboardViewModel::TileEntry& entry)
{
    if (entry == m_entry)
        return;
    const bool rebuild = entry.payload != m_entry.payload || !entry.payload;
    m_entry = entry;
    apply(rebuild);
}

std::optional<QColor> DashboardTileView::dashboardTileAccent(const std::optional<DashboardTilePayload>& payload,
                                                            const KavoTheme& theme)
{
    if (!payload)
        return std::nullopt;
    const DashboardTileKind& kind = dashboardTileKind(payload->kind);
    return kind.accent ? kind.accent(*payload, theme) : std::nullopt;
}

void DashboardTileView::apply(bool rebuildBody)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const std::optional<DashboardTilePayload>& payload = m_entry.payload;
    const bool failed = m_entry.loadState.kind == DashboardViewModel::TileLoadState::Kind::Failed;
    const bool payloadTrouble = payload
        && (payload->state == DashboardTileState::Error || payload->state == DashboardTileState::NeedsPermission);
    const bool waitsForCalendarAccess =
        payload && dashboardTileShowsCalendar(*payload) && payload->state == DashboardTileState::NeedsPermission;

    m_card->setTitle(payload && payload->title ? *payload->title : m_entry.manifest.title);
    m_card->setSubtitle(payload ? payload->location : std::nullopt);
    m_card->setLoading(m_entry.loadState.kind == DashboardViewModel::TileLoadState::Kind::Loading);
    std::optional<QString> error;
    if (failed)
        error = m_entry.loadState.message;
    else if (payloadTrouble)
        error = payload->message;
    m_card->setErrorMessage(error);
    if (!waitsForCalendarAccess && (failed || payloadTrouble))
        m_card->setRetryAction(m_onRetry);
    else
        m_card->setRetryAction({});
    if (waitsForCalendarAccess)
        m_card->setPermissionAction(tr("Allow Calendar Access…"), m_onRetry);
    else
        m_card->setPermissionAction(std::nullopt, {});
    m_card->setAccent(dashboardTileAccent(payload, theme));

    if (!rebuildBody)
        return;
    if (!payload) {
        auto* none = new QLabel(tr("No data yet."));
        none->setFont(KavoFonts::caption(none->font()));
        setTextColor(none, theme.ink.secondary);
        m_card->setContent(none);
        return;
    }
    m_card->setContent(makeDashboardTileBody(*payload, nullptr));
}
