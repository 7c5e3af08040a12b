#include "dashboard/DashboardBentoHeroRow.h"

#include "dashboard/DashboardViewModel.h"
#include "dashboard/DashboardVitalsSeverity.h"
#include "dashboard/DashboardWeatherHeroCard.h"
#include "dashboard/VitalsGaugeCards.h"
#include "dashboard/VitalsProcessPopover.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleRole.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QScreen>
#include <QSize>
#include <QSizePolicy>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>

namespace {

constexpr int kHeroRowSpacing = 14;
constexpr int kHeroGaugeSpacing = 12;
constexpr int kHeroNarrowHeight = 148;

QString heroMemoryDetail(const DashboardSystemVitals& vitals)
{
    return vitalsFormat("%.0f / %.0f GB", *vitals.memoryUsedGB, *vitals.memoryTotalGB);
}

// The popover's window: closes on any click outside it, or on Escape. It takes the keys as it
// opens, so a screen reader hears it by its name, and gives them back to the gauge as it closes.
class HeroProcessPopoverWindow : public QWidget
{
public:
    HeroProcessPopoverWindow(const DashboardSystemVitals& vitals, QWidget* anchor)
        : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("VitalsProcessPopoverWindow"));
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(VitalsProcessPopover::tr("Top processes"));
        AccessibleRole::showAs(this, QAccessible::Window);
        const KavoTheme theme = ThemeLookup::currentTheme();
        setStyleSheet(QStringLiteral("#VitalsProcessPopoverWindow { background: %1; border: 1px solid %2; border-radius: 8px; }")
                          .arg(theme.surface.raised.name(QColor::HexArgb), theme.surface.separator.name(QColor::HexArgb)));
        setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new VitalsProcessPopover(vitals, this));
    }
};

// What the four gauges show for the vitals (or placeholders when there are none).
struct HeroVitalsCardInputs
{
    ComputeVitalsGaugeCard::Inputs compute;
    VitalsGaugeCard::Inputs memory;
    DiskVitalsGaugeCard::Inputs disk;
    NetworkVitalsGaugeCard::Inputs network;
};

HeroVitalsCardInputs heroVitalsCardInputs(const std::optional<DashboardSystemVitals>& vitals, VitalsGaugeStyle style,
                                          const std::function<void()>& tap)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const DashboardSystemVitals shown = vitals.value_or(DashboardSystemVitals());
    const std::optional<DashboardSystemVitalsHistory> history = shown.history;
    const QColor placeholderTint = theme.ink.secondary;
    const auto tintOf = [&](std::optional<double> percent, VitalsFigure figure) {
        return vitals ? vitalsSeverityTint(vitalsSeverity(percent, figure), theme) : placeholderTint;
    };
    HeroVitalsCardInputs inputs;
    ComputeVitalsGaugeCard::Inputs& compute = inputs.compute;
    compute.cpuPercent = shown.cpuPercent;
    compute.gpuPercent = shown.gpuPercent;
    compute.cpuTint = tintOf(shown.cpuPercent, VitalsFigure::Cpu);
    compute.gpuTint = tintOf(shown.gpuPercent, VitalsFigure::Gpu);
    compute.cpuHistory = history ? history->cpu : std::nullopt;
    compute.gpuHistory = history ? history->gpu : std::nullopt;
    compute.style = style;
    compute.onTap = tap;

    VitalsGaugeCard::Inputs& memory = inputs.memory;
    memory.label = DashboardBentoHeroRow::tr("RAM");
    memory.icon = vitals ? QStringLiteral("memorychip") : QStringLiteral("waveform.path.ecg");
    memory.percent = shown.memoryPercent;
    memory.tint = tintOf(shown.memoryPercent, VitalsFigure::Memory);
    memory.history = history ? history->memory : std::nullopt;
    if (shown.memoryUsedGB && shown.memoryTotalGB)
        memory.detail = heroMemoryDetail(shown);
    memory.style = style;
    memory.onTap = tap;

    DiskVitalsGaugeCard::Inputs& disk = inputs.disk;
    disk.percent = shown.diskPercent;
    disk.tint = tintOf(shown.diskPercent, VitalsFigure::Disk);
    disk.usedGB = shown.diskUsedGB;
    disk.totalGB = shown.diskTotalGB;
    disk.freeGB = shown.diskFreeGB;
    disk.readKbps = shown.diskReadKbps;
    disk.writeKbps = shown.diskWriteKbps;
    disk.readHistory = history ? history->diskReadKbps : std::nullopt;
    disk.writeHistory = history ? history->diskWriteKbps : std::nullopt;
    disk.style = style;
    disk.onTap = tap;

    NetworkVitalsGaugeCard::Inputs& network = inputs.network;
    network.downKbps = shown.networkDownKbps;
    network.upKbps = shown.networkUpKbps;
    network.downHistory = history ? history->netDownKbps : std::nullopt;
    network.upHistory = history ? history->netUpKbps : std::nullopt;
    network.style = style;
    return inputs;
}

// Figures as wide as the cards commonly show (rates of tens of MB/s), with histories: what real
// cards ask for.
DashboardSystemVitals heroVitalsWidthSample()
{
    const QList<double> samples{0, 1};
    DashboardSystemVitalsHistory history;
    history.cpu = history.gpu = history.memory = samples;
    history.netDownKbps = history.netUpKbps = history.diskReadKbps = history.diskWriteKbps = samples;
    DashboardSystemVitals sample;
    sample.cpuPercent = sample.gpuPercent = sample.memoryPercent = sample.diskPercent = 100;
    sample.memoryUsedGB = sample.memoryTotalGB = 88;
    sample.diskUsedGB = sample.diskTotalGB = sample.diskFreeGB = 888.8;
    sample.diskReadKbps = sample.diskWriteKbps = sample.networkDownKbps = sample.networkUpKbps = 88.8 * 1024;
    sample.history = history;
    return sample;
}

// The widest any of the four cards asks for with the sample figures, measured as children of
// `host` so that they take its fonts and style.
int heroVitalsSampleWidth(VitalsGaugeStyle style, QWidget* host)
{
    const HeroVitalsCardInputs inputs = heroVitalsCardInputs(heroVitalsWidthSample(), style, {});
    const std::unique_ptr<VitalsGaugeCardFrame> samples[] = {
        std::make_unique<ComputeVitalsGaugeCard>(inputs.compute, host),
        std::make_unique<VitalsGaugeCard>(inputs.memory, host),
        std::make_unique<DiskVitalsGaugeCard>(inputs.disk, host),
        std::make_unique<NetworkVitalsGaugeCard>(inputs.network, host),
    };
    int widest = 0;
    for (const std::unique_ptr<VitalsGaugeCardFrame>& card : samples) {
        card->ensurePolished();
        widest = std::max(widest, card->ownWidthHint());
    }
    return widest;
}

} // namespace

DashboardBentoHeroRow::DashboardBentoHeroRow(DashboardViewModel* viewModel, Options options, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("DashboardBentoHeroRow"));
    const bool both = m_options.showVitals && m_options.showWeather;
    if (both && !m_options.isWide)
        m_layout = new QVBoxLayout(this);
    else
        m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kHeroRowSpacing);
    if (!m_options.showVitals && !m_options.showWeather)
        setFixedHeight(0);
    if (m_viewModel) {
        if (m_options.showVitals)
            connect(m_viewModel, &DashboardViewModel::systemVitalsChanged, this, &DashboardBentoHeroRow::vitalsChanged);
        if (m_options.showWeather)
            connect(m_viewModel, &DashboardViewModel::tilesChanged, this, &DashboardBentoHeroRow::rebuildWeather);
    }
    // Builds both blocks now and again on every theme change.
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) {
        rebuildVitals();
        rebuildWeather();
    });
}

int DashboardBentoHeroRow::weatherCardMinHeight(const Options& options)
{
    if (options.weatherMinHeight)
        return *options.weatherMinHeight;
    return options.isWide ? 268 : 148;
}

std::optional<DashboardSystemVitals> DashboardBentoHeroRow::currentVitals() const
{
    if (m_viewModel) {
        const std::optional<DashboardViewModel::TileEntry> entry = m_viewModel->systemVitals();
        if (entry && entry->payload)
            return entry->payload->systemVitals;
    }
    return std::nullopt;
}

QWidget* DashboardBentoHeroRow::makeVitalsBlock()
{
    // Each new card takes the place of the one it replaces.
    VitalsGaugeCardFrame* const replaced[] = {m_compute, m_memory, m_disk, m_network};
    QSize places[std::size(replaced)];
    for (std::size_t i = 0; i < std::size(replaced); ++i)
        places[i] = replaced[i] && replaced[i]->isVisible() ? replaced[i]->size() : QSize();
    const std::optional<DashboardSystemVitals> vitals = currentVitals();
    m_placeholders = !vitals;
    const VitalsGaugeStyle style = m_options.isWide ? VitalsGaugeStyle::Compact : VitalsGaugeStyle::Standard;
    const std::function<void()> tap = vitals ? std::function<void()>([this] { showProcesses(); }) : std::function<void()>();
    const HeroVitalsCardInputs inputs = heroVitalsCardInputs(vitals, style, tap);

    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("DashboardVitalsBlock"));
    // In the place of the block it replaces, so that its columns are chosen at that width at once.
    if (m_vitals && m_vitals->testAttribute(Qt::WA_Resized))
        block->setGeometry(m_vitals->geometry());
    // Counted by the row's layout before it first shows (see rebuildVitals).
    QSizePolicy laidOutHidden = block->sizePolicy();
    laidOutHidden.setRetainSizeWhenHidden(true);
    block->setSizePolicy(laidOutHidden);
    block->setToolTip(tr("Click a gauge for top processes"));

    // Each card's paints start as soon as it is made, while the next ones are made.
    const auto made = [&](VitalsGaugeCardFrame* card, std::size_t place) {
        card->setRedacted(!vitals);
        card->prepareFirstPaints(places[place]);
    };
    made(m_compute = new ComputeVitalsGaugeCard(inputs.compute, block), 0);
    made(m_memory = new VitalsGaugeCard(inputs.memory, block), 1);
    made(m_disk = new DiskVitalsGaugeCard(inputs.disk, block), 2);
    made(m_network = new NetworkVitalsGaugeCard(inputs.network, block), 3);
    VitalsGaugeCardFrame* cards[] = {m_compute, m_memory, m_disk, m_network};
    // Placeholders take the room real cards will: the tiles beside them stay where they are
    // when the first vitals come.
    if (!vitals)
        m_widestCard = std::max(m_widestCard, heroVitalsSampleWidth(style, block));

    if (m_options.isWide) {
        auto* grid = new QGridLayout(block);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(kHeroGaugeSpacing);
        placeCardsInGrid(grid, m_vitalsColumns);
        block->installEventFilter(this);
    } else {
        auto* row = new QHBoxLayout(block);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kHeroGaugeSpacing);
        for (VitalsGaugeCardFrame* card : cards)
            row->addWidget(card, 1, Qt::AlignTop);
        block->setFixedHeight(kHeroNarrowHeight);
    }
    return block;
}

bool DashboardBentoHeroRow::refreshVitals()
{
    const std::optional<DashboardSystemVitals> vitals = currentVitals();
    if (!m_vitals || !vitals || m_placeholders)
        return false;
    const VitalsGaugeStyle style = m_options.isWide ? VitalsGaugeStyle::Compact : VitalsGaugeStyle::Standard;
    const std::function<void()> tap = [this] { showProcesses(); };
    const HeroVitalsCardInputs inputs = heroVitalsCardInputs(vitals, style, tap);
    // Each card takes its new figures in place, or is made again when its look changes.
    const bool kept = m_compute->refresh(inputs.compute) && m_memory->refresh(inputs.memory)
        && m_disk->refresh(inputs.disk) && m_network->refresh(inputs.network);
    if (kept)
        evenCardWidths();
    return kept;
}

void DashboardBentoHeroRow::vitalsChanged()
{
    if (!m_options.showVitals)
        return;
    if (refreshVitals()) {
        followVitalsInPopover();
        return;
    }
    rebuildVitals();
}

void DashboardBentoHeroRow::rebuildVitals()
{
    if (!m_options.showVitals)
        return;
    QWidget* fresh = makeVitalsBlock();
    if (m_vitals) {
        m_layout->replaceWidget(m_vitals, fresh);
        m_vitals->hide();
        m_vitals->deleteLater();
    } else {
        m_layout->insertWidget(0, fresh, 1, Qt::AlignTop);
    }
    m_vitals = fresh;
    // Polished and laid out before it shows: the cards' labels then ask for their real room, the
    // host gives it at once, and the cards are sized once and start their paints ahead once.
    fresh->ensurePolished();
    evenCardWidths();
    emit vitalsBlockMade();
    m_layout->activate();
    // A block made while the row is on screen shows at once, not at the layout's next turn.
    fresh->show();
    followVitalsInPopover();
}

void DashboardBentoHeroRow::evenCardWidths()
{
    // Each card's own width follows its figures; were the layout to share the room by those
    // widths, a card's edge would move with every refresh.
    VitalsGaugeCardFrame* cards[] = {m_compute, m_memory, m_disk, m_network};
    const int widest = m_widestCard;
    const int widestShown = m_widestShownCard;
    for (VitalsGaugeCardFrame* card : cards) {
        m_widestCard = std::max(m_widestCard, card->ownWidthHint());
        if (!m_placeholders)
            m_widestShownCard = std::max(m_widestShownCard, card->ownWidthHint());
    }
    for (VitalsGaugeCardFrame* card : cards)
        card->setWidthHintFloor(m_widestCard);
    if (m_widestCard != widest || m_widestShownCard != widestShown)
        updateGeometry();
    fitVitalsColumns();
}

int DashboardBentoHeroRow::vitalsColumnsFor(int width, int widestCard)
{
    return width >= 2 * widestCard + kHeroGaugeSpacing ? 2 : 1;
}

int DashboardBentoHeroRow::widestCardToFit() const
{
    // Placeholders stand for the common widest figures; real cards for the ones they showed.
    return m_placeholders || m_widestShownCard == 0 ? m_widestCard : m_widestShownCard;
}

QSize DashboardBentoHeroRow::sizeHint() const
{
    const QSize own = QWidget::sizeHint();
    if (!m_options.isWide || !m_options.showVitals || m_options.showWeather)
        return own;
    return {std::max(own.width(), 2 * widestCardToFit() + kHeroGaugeSpacing), own.height()};
}

void DashboardBentoHeroRow::placeCardsInGrid(QGridLayout* grid, int columns)
{
    VitalsGaugeCardFrame* cards[] = {m_compute, m_memory, m_disk, m_network};
    for (VitalsGaugeCardFrame* card : cards)
        grid->removeWidget(card);
    for (int index = 0; index < int(std::size(cards)); ++index)
        grid->addWidget(cards[index], index / columns, index % columns, Qt::AlignTop);
    for (int column : {0, 1})
        grid->setColumnStretch(column, column < columns ? 1 : 0);
}

void DashboardBentoHeroRow::fitVitalsColumns()
{
    // Two cards side by side only where each has the room for its figures and captions whole;
    // else one above the other, the block growing down instead of cutting a text.
    auto* grid = m_vitals ? qobject_cast<QGridLayout*>(m_vitals->layout()) : nullptr;
    if (!grid || m_vitals->width() <= 0)
        return;
    const int columns = vitalsColumnsFor(m_vitals->width(), widestCardToFit());
    if (columns == m_vitalsColumns)
        return;
    m_vitalsColumns = columns;
    placeCardsInGrid(grid, columns);
    updateGeometry();
}

bool DashboardBentoHeroRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_vitals && event->type() == QEvent::Resize)
        fitVitalsColumns();
    return QWidget::eventFilter(watched, event);
}

void DashboardBentoHeroRow::followVitalsInPopover()
{
    // An open popover follows the tile's refreshes in place: it keeps the keys, and a screen
    // reader is not told of it opening again with every refresh.
    if (m_popover && m_viewModel) {
        const std::optional<DashboardViewModel::TileEntry> entry = m_viewModel->systemVitals();
        if (!entry || !entry->payload || !entry->payload->systemVitals) {
            m_popover->close();
            return;
        }
        if (auto* rows = m_popover->findChild<VitalsProcessPopover*>()) {
            auto* fresh = new VitalsProcessPopover(*entry->payload->systemVitals, m_popover);
            delete m_popover->layout()->replaceWidget(rows, fresh);
            delete rows;
            m_popover->adjustSize();
        }
    }
}

void DashboardBentoHeroRow::rebuildWeather()
{
    if (!m_options.showWeather)
        return;
    DashboardWeatherHeroCard::Inputs inputs;
    QPointer<DashboardViewModel> model = m_viewModel;
    if (m_viewModel) {
        if (const std::optional<DashboardViewModel::TileEntry> entry = m_viewModel->weatherEntry()) {
            inputs.payload = entry->payload;
            inputs.isLoading = entry->loadState.kind == DashboardViewModel::TileLoadState::Kind::Loading;
            inputs.isStale = entry->payload && entry->payload->isStale();
            if (entry->loadState.kind == DashboardViewModel::TileLoadState::Kind::Failed)
                inputs.errorMessage = entry->loadState.message;
        }
    }
    inputs.minHeight = weatherCardMinHeight(m_options);
    inputs.onRetry = [model] {
        if (model)
            model->retryTile(QStringLiteral("dash_weather"));
    };
    inputs.onEditLocation = m_options.onEditWeatherLocation;
    auto* fresh = new DashboardWeatherHeroCard(std::move(inputs), this);
    const int stretch = m_options.showVitals && m_options.isWide ? 1 : 0;
    if (m_weatherCard) {
        m_layout->replaceWidget(m_weatherCard, fresh);
        m_weatherCard->hide();
        m_weatherCard->deleteLater();
    } else {
        m_layout->addWidget(fresh, stretch);
    }
    m_weatherCard = fresh;
    fresh->show();
}

QList<QWidget*> DashboardBentoHeroRow::gauges() const
{
    QList<QWidget*> shown;
    for (QWidget* gauge : std::initializer_list<QWidget*>{m_compute, m_memory, m_disk, m_network})
        if (gauge)
            shown << gauge;
    return shown;
}

void DashboardBentoHeroRow::showProcesses()
{
    if (!m_viewModel || !m_vitals)
        return;
    const std::optional<DashboardViewModel::TileEntry> entry = m_viewModel->systemVitals();
    if (!entry || !entry->payload || !entry->payload->systemVitals)
        return;
    if (m_popover)
        m_popover->close();
    auto* popover = new HeroProcessPopoverWindow(*entry->payload->systemVitals, m_vitals);
    popover->adjustSize();
    // Below the block, centred on it, as a popover with its arrow on the block's bottom edge.
    const QPoint anchor = m_vitals->mapToGlobal(QPoint(m_vitals->width() / 2, m_vitals->height()));
    QPoint at(anchor.x() - popover->width() / 2, anchor.y() + 4);
    if (const QScreen* screen = QGuiApplication::screenAt(anchor)) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popover->width())));
        if (at.y() + popover->height() > area.bottom())
            at.setY(m_vitals->mapToGlobal(QPoint(0, 0)).y() - popover->height() - 4);
    }
    popover->move(at);
    popover->show();
    popover->setFocus(Qt::PopupFocusReason);
    m_popover = popover;
}
