#include "settings/PluginDashboardView.h"

#include "app/BackendEndpointCalls.h"
#include "chat/bubbles/InlineSpinner.h"
#include "dashboard/PluginSettingsForm.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/StatePillTransition.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "settings/PluginDashboardViewModel.h"
#include "settings/PluginRequests.h"
#include "settings/PluginSheetParts.h"
#include "settings/PluginStreamCard.h"
#include "settings/PluginStreamsChart.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QColor pluginDashboardStatusColor(const QString& effectiveStatus)
{
    const bool dark = ThemeLookup::currentAppearance() == KavoAppearance::Dark;
    return pluginStatusColor(effectiveStatus, dark ? QColor(0x98, 0x98, 0x9D) : QColor(0x8E, 0x8E, 0x93));
}

QLabel* pluginDashboardSymbol(const QString& symbol, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcon::pixmap(symbol, color, size, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// The same in the theme's secondary ink, drawn again after every theme change.
QLabel* pluginDashboardSymbol(const QString& symbol, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    ThemeLookup::bindTheme(label, [label, symbol, size, parent](const KavoTheme& theme) {
        label->setPixmap(SymbolIcon::pixmap(symbol, theme.ink.secondary, size, parent->devicePixelRatioF()));
    });
    return label;
}

QFrame* pluginDashboardDivider(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("PluginDashboardDivider"));
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    ThemeLookup::bindTheme(line, [line](const KavoTheme& theme) {
        setPaletteColor(line, QPalette::Window, theme.surface.separator);
    });
    return line;
}

// One installed plug-in in the column: status dot, name and, when selected, a check mark.
// The whole row is the button.
class PluginDashboardListRow : public QAbstractButton
{
public:
    PluginDashboardListRow(const PluginInfo& plugin, bool selected, QWidget* parent)
        : QAbstractButton(parent)
        , m_name(plugin.name)
        , m_status(plugin.effectiveStatus())
        , m_selected(selected)
    {
        setObjectName(QStringLiteral("PluginDashboardRow"));
        setProperty("slug", plugin.slug);
        setProperty("selected", selected);
        setAccessibleName(plugin.name);
        setCursor(Qt::PointingHandCursor);
        setFont(KavoFonts::caption(font()));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return QSize(120, fontMetrics().height() + 12); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KavoTheme theme = ThemeLookup::currentTheme();
        if (m_selected)
            painter.fillRect(rect(), withAlpha(theme.accent.base, 0.12));
        const int x0 = 8;
        const int cy = height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(pluginDashboardStatusColor(m_status));
        painter.drawEllipse(QRectF(x0, cy - 3.5, 7, 7));
        int right = width() - 8;
        if (m_selected) {
            const int size = 10;
            painter.drawPixmap(right - size, cy - size / 2,
                               SymbolIcon::pixmap(QStringLiteral("checkmark"), theme.ink.secondary, size, devicePixelRatioF()));
            right -= size + 6;
        }
        painter.setPen(theme.ink.primary);
        const int textX = x0 + 7 + 6;
        const QRect textRect(textX, 0, std::max(0, right - textX), height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(m_name, Qt::ElideRight, textRect.width()));
    }

private:
    QString m_name;
    QString m_status;
    bool m_selected;
};

void clearPluginDashboardLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearPluginDashboardLayout(inner);
        }
        delete item;
    }
}

// After a settings save: the selected plug-in's detail again, so the form shows what was stored.
QCoro::Task<> reloadPluginDetailAfterSave(CancelToken token, QPointer<PluginDashboardViewModel> model,
                                          BackendEndpointRef backend)
{
    if (!model)
        co_return;
    QCoro::Task<> reloading = model->loadSelectedDetail(token, backend.data());
    co_await token.task(std::move(reloading));
}

} // namespace

PluginDashboardView::PluginDashboardView(PluginDashboardViewModel* viewModel, PythonBackend* backend, QWidget* parent)
    : PluginDashboardView(viewModel, endpointOf(backend), parent)
{
}

PluginDashboardView::PluginDashboardView(PluginDashboardViewModel* viewModel, BackendEndpoint* backend, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_endpoint(backend)
{
    build();
}

PluginDashboardViewModel* PluginDashboardView::viewModel() const
{
    return m_viewModel;
}

int PluginDashboardView::columnWidth(int mainAreaWidth)
{
    return std::min(int(0.45 * mainAreaWidth), kColumnWidthLimit);
}

QList<PluginStreamState> PluginDashboardView::pluginStreams(const QHash<QString, PluginStreamState>& streams,
                                                            const QString& slug)
{
    QList<PluginStreamState> result;
    for (const PluginStreamState& state : streams) {
        if (state.pluginID == slug)
            result.append(state);
    }
    // Ties fall back to the stream id, so equal titles keep a steady order between redraws.
    std::sort(result.begin(), result.end(), [](const PluginStreamState& a, const PluginStreamState& b) {
        const int byTitle = QString::compare(a.title, b.title, Qt::CaseSensitive);
        return byTitle != 0 ? byTitle < 0 : a.streamID < b.streamID;
    });
    return result;
}

double PluginDashboardView::sliderValue(const std::optional<ControlValue>& stored, const PluginControl& control)
{
    if (stored) {
        if (const double* number = std::get_if<double>(&*stored))
            return *number;
        if (const qint64* whole = std::get_if<qint64>(&*stored))
            return double(*whole);
        if (const bool* flag = std::get_if<bool>(&*stored))
            return *flag ? 1 : 0;
        if (const std::optional<double> spelled = doubleFromNumberText(std::get<QString>(*stored)))
            return *spelled;
    }
    if (control.defaultValue) {
        if (const double* number = std::get_if<double>(&*control.defaultValue))
            return *number;
        if (const qint64* whole = std::get_if<qint64>(&*control.defaultValue))
            return double(*whole);
    }
    return control.min.value_or(0);
}

bool PluginDashboardView::toggleValue(const std::optional<ControlValue>& stored, const PluginControl& control)
{
    if (stored) {
        if (const bool* flag = std::get_if<bool>(&*stored))
            return *flag;
        if (const qint64* whole = std::get_if<qint64>(&*stored))
            return *whole != 0;
        if (const double* number = std::get_if<double>(&*stored))
            return *number != 0;
        const QString word = std::get<QString>(*stored).toLower();
        return word == QLatin1String("true") || word == QLatin1String("1") || word == QLatin1String("yes")
               || word == QLatin1String("on");
    }
    if (control.defaultValue) {
        if (const bool* flag = std::get_if<bool>(&*control.defaultValue))
            return *flag;
    }
    return false;
}

QString PluginDashboardView::selectValue(const std::optional<ControlValue>& stored, const PluginControl& control)
{
    for (const std::optional<ControlValue>& candidate : {stored, control.defaultValue}) {
        if (!candidate)
            continue;
        if (const QString* text = std::get_if<QString>(&*candidate); text && control.options.contains(*text))
            return *text;
    }
    return control.options.isEmpty() ? QString() : control.options.first();
}

void PluginDashboardView::build()
{
    setObjectName(QStringLiteral("PluginDashboardView"));
    QVBoxLayout* frame = pluginColumnLayout(this, 0);
    frame->addWidget(buildHeader());
    auto* main = new QWidget(this);
    QHBoxLayout* mainRow = pluginRowLayout(main, 0);
    mainRow->addWidget(buildColumn(main));
    mainRow->addWidget(pluginDashboardDivider(Qt::Vertical, main));
    mainRow->addWidget(buildHome(main), 1);
    frame->addWidget(main, 1);

    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    if (m_viewModel) {
        connect(m_viewModel, &PluginDashboardViewModel::connectedChanged, this, &PluginDashboardView::updateConnection);
        connect(m_viewModel, &PluginDashboardViewModel::pluginsChanged, this, [this] {
            updateColumn();
            updateHome();
        });
        connect(m_viewModel, &PluginDashboardViewModel::loadingChanged, this, [this] {
            updateColumn();
            updateHome();
        });
        connect(m_viewModel, &PluginDashboardViewModel::pluginsErrorChanged, this, &PluginDashboardView::updateColumn);
        connect(m_viewModel, &PluginDashboardViewModel::selectedSlugChanged, this, [this] {
            updateColumn();
            updateHome();
            if (m_viewModel)
                m_viewModel->startLoadSelectedDetail(m_endpoint);
        });
        connect(m_viewModel, &PluginDashboardViewModel::selectedDetailChanged, this, &PluginDashboardView::updateHome);
        connect(m_viewModel, &PluginDashboardViewModel::liveStateChanged, this, &PluginDashboardView::updateLiveStreams);
        connect(m_viewModel, &PluginDashboardViewModel::controlValueChanged, this,
                [this](const QString& streamID, const QString&) {
                    if (PluginStreamCard* card = m_cards.value(streamID))
                        card->refreshControlValues();
                });
    }
    updateConnection();
    updateColumn();
    updateHome();
}

QWidget* PluginDashboardView::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("PluginDashboardHeader"));
    QVBoxLayout* column = pluginColumnLayout(header, 0);
    QHBoxLayout* row = pluginRowLayout(nullptr, 8, QMargins(12, 8, 12, 8));
    QLabel* title = pluginSheetLine(tr("Plugin Dashboard"), KavoFonts::withPixelSize(font(), 13, true), header);
    followInk(title, PluginInk::Primary);
    row->addWidget(title);
    row->addStretch(1);
    m_reload = new QToolButton(header);
    m_reload->setObjectName(QStringLiteral("PluginDashboardReload"));
    m_reload->setAutoRaise(true);
    m_reload->setToolTip(tr("Reload installed plugins"));
    m_reload->setAccessibleName(tr("Reload installed plugins"));
    // Each click starts one more load; the button stays enabled while one runs.
    connect(m_reload, &QToolButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->startLoadPlugins(m_endpoint);
    });
    row->addWidget(m_reload);
    auto* connection = new QWidget(header);
    QHBoxLayout* pill = pluginRowLayout(connection, 4);
    m_connectionIcon = new QLabel(connection);
    m_connectionIcon->setFixedSize(12, 12);
    m_connectionText = pluginSheetLine(QString(), KavoFonts::caption(font()), connection);
    m_connectionText->setObjectName(QStringLiteral("PluginDashboardConnection"));
    pill->addWidget(m_connectionIcon);
    pill->addWidget(m_connectionText);
    m_connectionTransition = statePillTransition(connection, QVariant());
    row->addWidget(connection);
    column->addLayout(row);
    column->addWidget(pluginDashboardDivider(Qt::Horizontal, header));
    return header;
}

QWidget* PluginDashboardView::buildColumn(QWidget* parent)
{
    m_column = new QWidget(parent);
    m_column->setObjectName(QStringLiteral("PluginDashboardColumn"));
    m_column->setFixedWidth(kColumnWidthLimit);
    m_columnStates = new QStackedWidget(m_column);
    pluginColumnLayout(m_column, -1)->addWidget(m_columnStates);

    m_loadingState = new QWidget(m_columnStates);
    m_loadingState->setObjectName(QStringLiteral("PluginDashboardLoading"));
    auto* loading = new QVBoxLayout(m_loadingState);
    loading->setSpacing(8);
    loading->addStretch(1);
    auto* spinner = new InlineSpinner(m_loadingState);
    loading->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* loadingText = pluginSheetLine(tr("Loading…"), KavoFonts::caption(font()), m_loadingState);
    loadingText->setObjectName(QStringLiteral("PluginDashboardLoadingText"));
    followInk(loadingText, PluginInk::Secondary);
    loading->addWidget(loadingText, 0, Qt::AlignHCenter);
    loading->addStretch(1);
    m_columnStates->addWidget(m_loadingState);

    m_emptyState = new QWidget(m_columnStates);
    m_emptyState->setObjectName(QStringLiteral("PluginDashboardEmpty"));
    QVBoxLayout* empty = pluginColumnLayout(m_emptyState, 8, QMargins(12, 12, 12, 12));
    empty->addWidget(pluginDashboardSymbol(QStringLiteral("puzzlepiece.extension"), 22, m_emptyState));
    empty->addWidget(pluginSheetLine(tr("No plugins installed"), KavoFonts::caption(font()), m_emptyState));
    empty->addWidget(pluginSheetText(tr("Add a plugin folder under ~/.kavo/plugins, then click Reload."),
                                     KavoFonts::caption2(font()), m_emptyState));
    empty->addStretch(1);
    for (QLabel* label : m_emptyState->findChildren<QLabel*>())
        followInk(label, PluginInk::Secondary);
    m_columnStates->addWidget(m_emptyState);

    m_listScroll = new QScrollArea(m_columnStates);
    m_listScroll->setObjectName(QStringLiteral("PluginDashboardList"));
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listBody = new QWidget(m_listScroll);
    m_listLayout = pluginColumnLayout(listBody, 0, QMargins(4, 4, 4, 4));
    m_listLayout->addStretch(1);
    m_listScroll->setWidget(listBody);
    m_columnStates->addWidget(m_listScroll);

    m_errorStrip = pluginSheetText(QString(), KavoFonts::caption2(font()), m_column);
    m_errorStrip->setObjectName(QStringLiteral("PluginDashboardError"));
    m_errorStrip->setContentsMargins(8, 8, 8, 8);
    m_errorStrip->setAutoFillBackground(true);
    m_errorStrip->hide();
    return m_column;
}

QWidget* PluginDashboardView::buildHome(QWidget* parent)
{
    m_home = new QStackedWidget(parent);
    m_home->setObjectName(QStringLiteral("PluginDashboardHome"));
    m_noSelection = new QWidget(m_home);
    m_noSelection->setObjectName(QStringLiteral("PluginDashboardNoSelection"));
    auto* hint = new QVBoxLayout(m_noSelection);
    hint->setSpacing(8);
    hint->addStretch(1);
    hint->addWidget(pluginDashboardSymbol(QStringLiteral("puzzlepiece.extension"), 34, m_noSelection), 0,
                    Qt::AlignHCenter);
    // Wraps in a narrow pane rather than running past its edge.
    QLabel* hintText = pluginSheetText(tr("Select a plugin to open its home"),
                                       KavoFonts::withPixelSize(font(), KavoFonts::kSubheadlinePixelSize + 1), m_noSelection);
    hintText->setObjectName(QStringLiteral("PluginDashboardSelectHint"));
    hintText->setAlignment(Qt::AlignHCenter);
    followInk(hintText, PluginInk::Secondary);
    hint->addWidget(hintText);
    hint->addStretch(1);
    m_home->addWidget(m_noSelection);

    m_homeScroll = new QScrollArea(m_home);
    m_homeScroll->setFrameShape(QFrame::NoFrame);
    m_homeScroll->setWidgetResizable(true);
    m_homeScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(m_homeScroll);
    body->setObjectName(QStringLiteral("PluginDashboardHomeBody"));
    m_homeLayout = pluginColumnLayout(body, 12, QMargins(12, 12, 12, 12));
    m_homeHeader = new QWidget(body);
    m_homeHeader->setObjectName(QStringLiteral("PluginDashboardHomeHeader"));
    pluginColumnLayout(m_homeHeader, 8);
    m_homeLayout->addWidget(m_homeHeader);
    m_homeLayout->addWidget(pluginDashboardDivider(Qt::Horizontal, body));

    m_detailLoading = new QWidget(body);
    m_detailLoading->setObjectName(QStringLiteral("PluginDashboardDetailLoading"));
    QHBoxLayout* loadingRow = pluginRowLayout(m_detailLoading, 6);
    loadingRow->addWidget(new InlineSpinner(m_detailLoading));
    auto* loadingText = pluginSheetLine(tr("Loading details…"), KavoFonts::caption(font()), m_detailLoading);
    loadingText->setObjectName(QStringLiteral("PluginDashboardDetailLoadingText"));
    followInk(loadingText, PluginInk::Secondary);
    loadingRow->addWidget(loadingText);
    loadingRow->addStretch(1);
    m_homeLayout->addWidget(m_detailLoading);

    m_live = new QWidget(body);
    m_live->setObjectName(QStringLiteral("PluginDashboardLiveStreams"));
    QVBoxLayout* live = pluginColumnLayout(m_live, 8);
    QLabel* liveHeadline = pluginSheetLine(tr("Live streams"), KavoFonts::withPixelSize(font(), 13, true), m_live);
    followInk(liveHeadline, PluginInk::Primary);
    live->addWidget(liveHeadline);
    m_liveEmpty = pluginSheetText(
        tr("No live streams yet. Ask the agent to run one of this plugin's actions to open a stream here."),
        KavoFonts::caption(font()), m_live);
    m_liveEmpty->setObjectName(QStringLiteral("PluginDashboardNoStreams"));
    followInk(m_liveEmpty, PluginInk::Secondary);
    live->addWidget(m_liveEmpty);
    m_chart = new PluginStreamsChart(m_viewModel, m_live);
    m_chart->hide();
    live->addWidget(m_chart);
    m_cardsLayout = pluginColumnLayout(nullptr, 8);
    live->addLayout(m_cardsLayout);
    m_homeLayout->addWidget(m_live);

    m_settingsDivider = pluginDashboardDivider(Qt::Horizontal, body);
    m_settingsDivider->hide();
    m_homeLayout->addWidget(m_settingsDivider);
    m_homeLayout->addStretch(1);
    m_homeScroll->setWidget(body);
    m_home->addWidget(m_homeScroll);
    return m_home;
}

void PluginDashboardView::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    m_reload->setIcon(SymbolIcon::tinted(QStringLiteral("arrow.clockwise"), theme.ink.secondary));
    setTextColor(m_errorStrip, KavoSystemColors::red(look));
    setPaletteColor(m_errorStrip, QPalette::Window, withAlpha(theme.surface.panel, 0.88));
    for (QWidget* area : {static_cast<QWidget*>(m_listScroll->viewport()), m_listScroll->widget(),
                          static_cast<QWidget*>(m_homeScroll->viewport()), m_homeScroll->widget()})
        area->setAutoFillBackground(false);
    updateConnection();
    updateColumn();
    updateHome();
}

void PluginDashboardView::updateConnection()
{
    const bool connected = m_viewModel && m_viewModel->isConnected();
    const KavoTheme theme = ThemeLookup::currentTheme();
    const QColor color = connected ? KavoSystemColors::green(ThemeLookup::currentAppearance()) : theme.ink.secondary;
    m_connectionText->setText(connected ? tr("Connected") : tr("Disconnected"));
    setTextColor(m_connectionText, color);
    m_connectionIcon->setPixmap(SymbolIcon::pixmap(connected ? QStringLiteral("dot.radiowaves.left.and.right")
                                                             : QStringLiteral("bolt.horizontal.circle"),
                                                   color, 12, devicePixelRatioF()));
    m_connectionTransition->setValue(connected);
}

std::optional<PluginInfo> PluginDashboardView::selectedPlugin() const
{
    if (!m_viewModel || !m_viewModel->selectedSlug())
        return std::nullopt;
    for (const PluginInfo& plugin : m_viewModel->plugins()) {
        if (plugin.slug == *m_viewModel->selectedSlug())
            return plugin;
    }
    return std::nullopt;
}

std::optional<PluginDetailInfo> PluginDashboardView::selectedPluginDetail() const
{
    const std::optional<PluginInfo> plugin = selectedPlugin();
    if (!plugin || !m_viewModel->selectedDetail() || m_viewModel->selectedDetail()->slug != plugin->slug)
        return std::nullopt;
    return m_viewModel->selectedDetail();
}

void PluginDashboardView::updateColumn()
{
    const QList<PluginInfo> plugins = m_viewModel ? m_viewModel->plugins() : QList<PluginInfo>();
    const bool loading = m_viewModel && m_viewModel->isLoadingPlugins();
    if (plugins.isEmpty() && loading) {
        m_columnStates->setCurrentWidget(m_loadingState);
    } else if (plugins.isEmpty()) {
        m_columnStates->setCurrentWidget(m_emptyState);
    } else {
        clearPluginDashboardLayout(m_listLayout);
        m_rows.clear();
        const std::optional<QString> selected = m_viewModel->selectedSlug();
        for (const PluginInfo& plugin : plugins) {
            auto* row = new PluginDashboardListRow(plugin, selected == plugin.slug, m_listScroll->widget());
            const QString slug = plugin.slug;
            connect(row, &QAbstractButton::clicked, this, [this, slug] {
                if (m_viewModel)
                    m_viewModel->selectPlugin(slug);
            });
            m_listLayout->addWidget(row);
            m_rows.append(row);
        }
        m_listLayout->addStretch(1);
        m_columnStates->setCurrentWidget(m_listScroll);
    }
    const std::optional<QString> error = m_viewModel ? m_viewModel->pluginsError() : std::nullopt;
    m_errorStrip->setText(error.value_or(QString()));
    m_errorStrip->setVisible(error && !error->isEmpty());
    layoutColumn();
}

void PluginDashboardView::layoutColumn()
{
    if (!m_errorStrip->isVisible())
        return;
    const int width = m_column->width();
    const int height = m_errorStrip->heightForWidth(width);
    m_errorStrip->setGeometry(0, m_column->height() - height, width, height);
    m_errorStrip->raise();
}

void PluginDashboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_column->setFixedWidth(columnWidth(event->size().width()));
    layoutColumn();
}

void PluginDashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every appearance loads the list again.
    if (m_viewModel)
        m_viewModel->startLoadPlugins(m_endpoint);
    layoutColumn();
}

void PluginDashboardView::updateHome()
{
    const std::optional<PluginInfo> plugin = selectedPlugin();
    if (!plugin) {
        m_home->setCurrentWidget(m_noSelection);
        return;
    }
    m_home->setCurrentWidget(m_homeScroll);
    rebuildHomeHeader();
    const std::optional<PluginDetailInfo> detail = selectedPluginDetail();
    m_detailLoading->setVisible(m_viewModel->isLoadingDetail() && !detail);
    updateLiveStreams();
    updateSettingsForm();
}

void PluginDashboardView::rebuildHomeHeader()
{
    const std::optional<PluginInfo> plugin = selectedPlugin();
    if (!plugin)
        return;
    const std::optional<PluginDetailInfo> detail = selectedPluginDetail();
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    auto* column = static_cast<QVBoxLayout*>(m_homeHeader->layout());
    clearPluginDashboardLayout(column);

    QHBoxLayout* titleRow = pluginRowLayout(nullptr, 8);
    auto* name =
        pluginSheetLine(plugin->name, KavoFonts::withPixelSize(font(), 15, true), m_homeHeader, theme.ink.primary);
    name->setObjectName(QStringLiteral("PluginDashboardHomeName"));
    auto* version = pluginSheetLine(QStringLiteral("v") + plugin->version, KavoFonts::caption(font()), m_homeHeader,
                                    theme.ink.secondary);
    version->setObjectName(QStringLiteral("PluginDashboardHomeVersion"));
    titleRow->addWidget(name, 0, Qt::AlignBaseline);
    titleRow->addWidget(version, 0, Qt::AlignBaseline);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    if (detail && !detail->description.isEmpty()) {
        auto* description =
            pluginSheetText(detail->description, KavoFonts::caption(font()), m_homeHeader, theme.ink.secondary);
        description->setObjectName(QStringLiteral("PluginDashboardHomeDescription"));
        column->addWidget(description);
    }

    QHBoxLayout* pillRow = pluginRowLayout(nullptr, 6);
    const QString status = plugin->effectiveStatus();
    const QColor statusColor = pluginDashboardStatusColor(status);
    QFont pillFont = KavoFonts::caption2(font());
    pillFont.setWeight(QFont::Medium);
    QLabel* pill = pluginPill(pluginStatusLabel(status), pillFont, statusColor, withAlpha(statusColor, 0.15), 3, 8,
                              m_homeHeader);
    pill->setObjectName(QStringLiteral("PluginDashboardStatusPill"));
    statePillTransition(pill, pluginStatusLabel(status));
    pillRow->addWidget(pill);
    if (detail) {
        if (!detail->author.isEmpty()) {
            auto* author =
                pluginSheetLine(detail->author, KavoFonts::caption(font()), m_homeHeader, theme.ink.secondary);
            author->setObjectName(QStringLiteral("PluginDashboardHomeAuthor"));
            pillRow->addWidget(author);
        }
        for (const QString& chipText : detail->permissionChips) {
            // The chip's text is the ink without its alpha.
            QLabel* chip = pluginPill(chipText, KavoFonts::caption2(font()), QColor(theme.ink.primary.rgb()),
                                      withAlpha(theme.ink.primary, 0.08), 2, 6, m_homeHeader);
            chip->setObjectName(QStringLiteral("PluginDashboardPermissionChip"));
            pillRow->addWidget(chip);
        }
    }
    pillRow->addStretch(1);
    column->addLayout(pillRow);

    const QColor orange = KavoSystemColors::orange(look);
    if (status == QLatin1String("needs_review") && !plugin->reviewMessage().isEmpty()) {
        auto* review = pluginSheetText(plugin->reviewMessage(), KavoFonts::caption(font()), m_homeHeader, orange);
        review->setObjectName(QStringLiteral("PluginDashboardReviewMessage"));
        column->addWidget(review);
    }
    const auto addNotice = [&](const QString& symbol, const QString& text, const QColor& color, const char* objectName) {
        QHBoxLayout* row = pluginRowLayout(nullptr, 4);
        row->addWidget(pluginDashboardSymbol(symbol, color, 11, m_homeHeader), 0, Qt::AlignTop);
        auto* label = pluginSheetText(text, KavoFonts::caption2(font()), m_homeHeader, color);
        label->setObjectName(QLatin1String(objectName));
        row->addWidget(label, 1);
        column->addLayout(row);
    };
    for (const QString& warning : plugin->loadWarnings)
        addNotice(QStringLiteral("exclamationmark.triangle"), warning, orange, "PluginDashboardLoadWarning");
    if (!plugin->mountError.isEmpty())
        addNotice(QStringLiteral("xmark.octagon"), plugin->mountError, KavoSystemColors::red(look), "PluginDashboardMountError");
}

QList<PluginStreamCard*> PluginDashboardView::streamCards() const
{
    QList<PluginStreamCard*> cards;
    for (int i = 0; i < m_cardsLayout->count(); ++i) {
        if (auto* card = qobject_cast<PluginStreamCard*>(m_cardsLayout->itemAt(i)->widget()))
            cards.append(card);
    }
    return cards;
}

void PluginDashboardView::updateLiveStreams()
{
    const std::optional<PluginInfo> plugin = selectedPlugin();
    const QList<PluginStreamState> streams =
        plugin ? pluginStreams(m_viewModel->streams(), plugin->slug) : QList<PluginStreamState>();
    m_liveEmpty->setVisible(streams.isEmpty());

    QSet<QString> ids;
    bool anyMetrics = false;
    for (const PluginStreamState& stream : streams) {
        ids.insert(stream.streamID);
        anyMetrics = anyMetrics || stream.capabilities.supportsMetrics;
    }
    m_chart->setVisible(anyMetrics);
    if (anyMetrics) {
        m_chart->setStreamIDs(ids);
        m_chart->scheduleRedraw();
    }

    // Cards are keyed by stream id and updated in place, so a control being used keeps its state.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!ids.contains(it.key())) {
            m_cardsLayout->removeWidget(it.value());
            it.value()->hide();
            it.value()->deleteLater();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    bool orderChanged = m_cardsLayout->count() != streams.size();
    for (qsizetype i = 0; i < streams.size() && !orderChanged; ++i) {
        auto* card = qobject_cast<PluginStreamCard*>(m_cardsLayout->itemAt(int(i))->widget());
        orderChanged = !card || card->streamID() != streams[i].streamID;
    }
    for (const PluginStreamState& stream : streams) {
        PluginStreamCard* card = m_cards.value(stream.streamID);
        if (!card) {
            card = new PluginStreamCard(m_viewModel, m_endpoint, stream.streamID, m_live);
            m_cards.insert(stream.streamID, card);
        }
        card->setState(stream);
    }
    if (orderChanged) {
        for (PluginStreamCard* card : std::as_const(m_cards))
            m_cardsLayout->removeWidget(card);
        for (const PluginStreamState& stream : streams) {
            PluginStreamCard* card = m_cards.value(stream.streamID);
            m_cardsLayout->addWidget(card);
            card->show();
        }
    }
}

void PluginDashboardView::updateSettingsForm()
{
    const std::optional<PluginDetailInfo> detail = selectedPluginDetail();
    const bool show = detail && detail->settingsSchema;
    m_settingsDivider->setVisible(show);
    if (!show) {
        if (m_settingsForm)
            m_settingsForm->hide();
        return;
    }
    if (!m_settingsForm || m_settingsForm->identity() != detail->slug) {
        delete m_settingsForm;
        auto onSaved = [model = m_viewModel, backend = m_endpoint](CancelToken token, const QString&) {
            return reloadPluginDetailAfterSave(token, model, backend);
        };
        m_settingsForm = pluginSettingsForm(agentPluginRoute(detail->slug, QStringLiteral("settings")), m_endpoint, onSaved,
                                            m_homeScroll->widget());
        m_settingsForm->setObjectName(QStringLiteral("PluginSettingsForm"));
        m_homeLayout->insertWidget(m_homeLayout->indexOf(m_settingsDivider) + 1, m_settingsForm);
    }
    m_settingsForm->setInputs(detail->slug, detail->settingsSchema, detail->settings);
    m_settingsForm->show();
}

BackendEndpoint* PluginDashboardView::endpoint() const
{
    return m_endpoint;
}
