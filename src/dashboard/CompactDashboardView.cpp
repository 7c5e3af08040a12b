#include "dashboard/CompactDashboardView.h"

#include "app/BackendEndpointCalls.h"
#include "app/ModalDialogs.h"
#include "dashboard/DashboardBentoHeroRow.h"
#include "dashboard/DashboardCard.h"
#include "dashboard/DashboardChatPanel.h"
#include "dashboard/DashboardNewsFeedsEditorView.h"
#include "dashboard/DashboardTileView.h"
#include "dashboard/DashboardViewModel.h"
#include "dashboard/DashboardWeatherHeroCard.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/KeyboardFocusRing.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "design/WindowDragArea.h"
#include "platform/HotkeyManager.h"
#include "platform/WallClock.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// Each column starts with its hero row; the tiles follow it.
const QStringList kCompactLeftSlugs{QStringLiteral("dash_calendar"), QStringLiteral("dash_reminders")};
const QStringList kCompactRightSlugs{QStringLiteral("dash_markets"), QStringLiteral("dash_news")};

// A small window-modal prompt with one text field, answered through `onConfirm`.
void openDashboardTextPrompt(QWidget* over, const QString& title, const QString& placeholder, const QString& initial,
                             const QString& confirmTitle, std::function<void(const QString&)> onConfirm)
{
    auto* dialog = new QDialog(over);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(KavoFonts::withPixelSize(heading->font(), KavoFonts::kBodyPixelSize, true));
    layout->addWidget(heading);
    auto* field = new QLineEdit(initial, dialog);
    field->setPlaceholderText(placeholder);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* confirm = buttons->addButton(confirmTitle, QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    confirm->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::accepted, dialog, [field, onConfirm = std::move(onConfirm)] {
        onConfirm(field->text());
    });
    makeDialogModalOver(dialog, over ? over->window() : nullptr);
    dialog->open();
}

} // namespace

CompactDashboardView::CompactDashboardView(DashboardViewModel* viewModel, BackendEndpoint* backend,
                                           HotkeyManager* dashboardHotkeyManager, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_backend(backend)
    , m_hotkeys(dashboardHotkeyManager)
{
    setObjectName(QStringLiteral("CompactDashboardView"));
    m_stack = new QStackedLayout(this);

    m_waiting = new QLabel(tr("Waiting for the app backend…"), this);
    static_cast<QLabel*>(m_waiting)->setAlignment(Qt::AlignCenter);
    m_waiting->setContentsMargins(0, 40, 0, 40);
    m_stack->addWidget(m_waiting);

    m_column = new QWidget(this);
    m_column->installEventFilter(this);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 6, 0, 14);
    column->setSpacing(10);

    // Header: drag area behind close button, greeting and subtitle.
    auto* header = new QWidget(m_column);
    auto* drag = new WindowDragArea(header);
    drag->lower();
    auto* headerRow = new QHBoxLayout(header);
    // The close button keeps room around its 18-point circle for the keyboard's ring, which
    // would not show on the dark circle itself; the margins leave the circle where it was.
    constexpr int closeRingRoom = 4;
    headerRow->setContentsMargins(16 - closeRingRoom, 12, 16, 12);
    headerRow->setSpacing(12 - closeRingRoom);
    auto* close = new QPushButton(header);
    close->setObjectName(QStringLiteral("DashboardCloseButton"));
    close->setText(QStringLiteral("\u2715"));
    close->setFont(KavoFonts::withPixelSize(close->font(), 8, true));
    close->setFixedSize(18 + 2 * closeRingRoom, 18 + 2 * closeRingRoom);
    close->setToolTip(tr("Close Dashboard (Esc)"));
    close->setAccessibleName(tr("Close Dashboard"));
    close->setStyleSheet(QStringLiteral("QPushButton { margin: %1px; border: none; border-radius: 9px; "
                                        "background: rgba(0,0,0,150); color: rgba(255,255,255,235); }")
                             .arg(closeRingRoom));
    KeyboardFocusRing::attach(close, 9 + closeRingRoom);
    connect(close, &QPushButton::clicked, this, [this] {
        if (onDismiss)
            onDismiss();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, close, &QPushButton::click);
    headerRow->addWidget(close, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_greeting = new QLabel(header);
    m_greeting->setTextFormat(Qt::PlainText);
    m_subtitle = new QLabel(header);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_greeting);
    texts->addWidget(m_subtitle);
    headerRow->addLayout(texts, 1);
    // At least 48 high for dragging, and never lower than its two lines (a fixed minimum would
    // let a short panel cut the greeting's descenders).
    headerRow->addStrut(48);
    column->addWidget(header);

    // Hot-key warning.
    m_hotkeyWarning = new QWidget(m_column);
    m_hotkeyWarning->setObjectName(QStringLiteral("DashboardHotkeyWarning"));
    auto* warningRow = new QHBoxLayout(m_hotkeyWarning);
    warningRow->setContentsMargins(10, 10, 10, 10);
    warningRow->setSpacing(10);
    auto* warningIcon = new QLabel(m_hotkeyWarning);
    warningIcon->setPixmap(SymbolIcon::icon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(16, 16));
    warningRow->addWidget(warningIcon, 0, Qt::AlignTop);
    auto* warningTexts = new QVBoxLayout;
    warningTexts->setSpacing(6);
    m_hotkeyWarningText = new QLabel(m_hotkeyWarning);
    m_hotkeyWarningText->setTextFormat(Qt::PlainText);
    m_hotkeyWarningText->setWordWrap(true);
    warningTexts->addWidget(m_hotkeyWarningText);
    auto* retry = new QPushButton(tr("Retry"), m_hotkeyWarning);
    retry->setAccessibleName(tr("Retry the Dashboard shortcut"));
    connect(retry, &QPushButton::clicked, this, [this] {
        if (!m_hotkeys || !m_hotkeys->didStart())
            return;
        m_hotkeys->installLocalKeyMonitor();
        if (m_hotkeys->registrationStatus().kind() != HotkeyManager::RegistrationStatus::Kind::registered)
            m_hotkeys->registerHotKey();
    });
    warningTexts->addWidget(retry, 0, Qt::AlignLeft);
    warningRow->addLayout(warningTexts, 1);
    auto* warningBox = new QHBoxLayout;
    warningBox->setContentsMargins(16, 0, 16, 0);
    warningBox->addWidget(m_hotkeyWarning);
    column->addLayout(warningBox);

    // The manifest's failure, one text for the whole dashboard; the tiles shown stay.
    m_manifestError = new QWidget(m_column);
    m_manifestError->setObjectName(QStringLiteral("DashboardManifestError"));
    auto* errorRow = new QHBoxLayout(m_manifestError);
    errorRow->setContentsMargins(26, 0, 26, 0);
    errorRow->setSpacing(10);
    auto* errorIcon = new QLabel(m_manifestError);
    errorRow->addWidget(errorIcon, 0, Qt::AlignTop);
    m_manifestErrorText = new QLabel(m_manifestError);
    m_manifestErrorText->setTextFormat(Qt::PlainText);
    m_manifestErrorText->setWordWrap(true);
    errorRow->addWidget(m_manifestErrorText, 1);
    ThemeLookup::bindTheme(errorIcon, [errorIcon](const KavoTheme& theme) {
        errorIcon->setPixmap(
            SymbolIcon::tinted(QStringLiteral("exclamationmark.triangle.fill"), theme.status.warn).pixmap(16, 16));
    });
    column->addWidget(m_manifestError);

    // Main row: two tile columns, then the mini-chat as tall as they are.
    // A panel too narrow for them side by side (a small or scaled screen) puts the chat under
    // the tile columns, then the right column under the left: pieces never lie over each other.
    auto* mainRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_mainRow = mainRow;
    mainRow->setContentsMargins(kMainRowMargin, 0, kMainRowMargin, 0);
    mainRow->setSpacing(kTileColumnSpacing);
    m_tileColumns = new QWidget(m_column);
    m_tileColumns->installEventFilter(this);
    auto* tileRow = new QBoxLayout(QBoxLayout::LeftToRight, m_tileColumns);
    m_tileRow = tileRow;
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(kTileColumnSpacing);
    auto* left = new QWidget(m_tileColumns);
    left->setFixedWidth(kVitalsColumnWidth);
    left->installEventFilter(this);
    m_leftColumnWidget = left;
    m_leftColumn = new QVBoxLayout(left);
    m_leftColumn->setContentsMargins(0, 0, 0, 4);
    m_leftColumn->setSpacing(10);
    m_leftColumn->addStretch(1);
    auto* right = new QWidget(m_tileColumns);
    // Narrower than its tiles ask rather than pushing into the fixed vitals column.
    right->setMinimumWidth(kNarrowestRightColumn);
    m_rightColumnWidget = right;
    m_rightColumn = new QVBoxLayout(right);
    m_rightColumn->setContentsMargins(0, 0, 0, 4);
    m_rightColumn->setSpacing(10);
    m_rightColumn->addStretch(1);

    DashboardBentoHeroRow::Options vitalsOptions;
    vitalsOptions.isWide = true;
    vitalsOptions.showVitals = true;
    vitalsOptions.showWeather = false;
    vitalsOptions.onEditWeatherLocation = [this] { startWeatherLocationEdit(); };
    m_vitalsHero = new DashboardBentoHeroRow(m_viewModel, vitalsOptions, left);
    m_leftColumn->insertWidget(0, m_vitalsHero);
    connect(m_vitalsHero, &DashboardBentoHeroRow::vitalsBlockMade, this, &CompactDashboardView::fitVitalsColumn);
    connect(m_vitalsHero, &DashboardBentoHeroRow::vitalsBlockMade, this, &CompactDashboardView::orderTabsAsRead);
    DashboardBentoHeroRow::Options weatherOptions;
    weatherOptions.isWide = false;
    weatherOptions.showVitals = false;
    weatherOptions.showWeather = true;
    weatherOptions.weatherMinHeight = 168;
    weatherOptions.onEditWeatherLocation = [this] { startWeatherLocationEdit(); };
    m_weatherHero = new DashboardBentoHeroRow(m_viewModel, weatherOptions, right);
    m_rightColumn->insertWidget(0, m_weatherHero);

    tileRow->addWidget(left, 0, Qt::AlignTop);
    tileRow->addWidget(right, 1, Qt::AlignTop);
    mainRow->addWidget(m_tileColumns, 1, Qt::AlignTop);
    m_chatPanel = new DashboardChatPanel(m_viewModel, m_backend, DashboardChatPanel::Style::Compact,
                                         {tr("Diagnose my computer"), tr("Summarize today"), tr("Find recent files")}, m_column);
    m_chatPanel->setFixedWidth(kChatPanelWidth);
    m_chatPanel->setFixedHeight(chatPanelHeight(0, 0));
    mainRow->addWidget(m_chatPanel, 0, Qt::AlignTop);
    column->addLayout(mainRow);
    column->addStretch(1);
    m_stack->addWidget(m_column);

    ThemeLookup::bindTheme(this, [this, close, warningIcon](const KavoTheme& theme) {
        m_greeting->setFont(KavoFonts::withPixelSize(font(), KavoFonts::kBodyPixelSize + 2, true));
        setTextColor(m_greeting, theme.ink.primary);
        m_subtitle->setFont(KavoFonts::caption(font()));
        setTextColor(m_subtitle, theme.ink.secondary);
        setTextColor(m_waiting, theme.ink.secondary);
        m_hotkeyWarningText->setFont(KavoFonts::caption(font()));
        setTextColor(m_hotkeyWarningText, theme.ink.secondary);
        const QColor orange = KavoSystemColors::orange(ThemeLookup::currentAppearance());
        m_hotkeyWarning->setStyleSheet(QStringLiteral("#DashboardHotkeyWarning { background: %1; border-radius: 10px; }")
                                           .arg(withAlpha(orange, 0.12).name(QColor::HexArgb)));
        Q_UNUSED(close);
        Q_UNUSED(warningIcon);
    });

    if (m_viewModel) {
        connect(m_viewModel, &DashboardViewModel::tilesChanged, this, &CompactDashboardView::rebuildTiles);
        connect(m_viewModel, &DashboardViewModel::userCallNameChanged, this, &CompactDashboardView::updateHeader);
        connect(m_viewModel, &DashboardViewModel::manifestErrorChanged, this, &CompactDashboardView::updateManifestError);
        // The panel stays up for hours: the greeting follows the time of day.
        connect(&WallClock::shared(), &WallClock::minuteChanged, this, &CompactDashboardView::updateHeader);
    }
    if (m_backend)
        observeEndpointConnection(m_backend, this, [this] {
            updateWaitingState();
            const std::optional<QUrl> base = m_backend ? baseURLOf(m_backend) : std::nullopt;
            const QString text = base ? base->toString() : QString();
            if (text != m_lastBaseURL) {
                m_lastBaseURL = text;
                if (isVisible())
                    bindToBackend();
            }
        });
    if (m_hotkeys)
        connect(m_hotkeys, &HotkeyManager::registrationStatusChanged, this, &CompactDashboardView::updateHotkeyWarning);
    if (m_backend && baseURLOf(m_backend))
        m_lastBaseURL = baseURLOf(m_backend)->toString();
    updateWaitingState();
    updateHotkeyWarning();
    updateManifestError();
    rebuildTiles();
}

bool CompactDashboardView::isWaitingForBackend() const
{
    return !m_backend || !baseURLOf(m_backend) || endpointAuthToken(m_backend).isEmpty();
}

void CompactDashboardView::updateWaitingState()
{
    m_stack->setCurrentWidget(isWaitingForBackend() ? m_waiting : m_column);
    reportHeight();
}

void CompactDashboardView::bindToBackend()
{
    if (m_viewModel && m_backend)
        m_viewModel->bindBackend(m_backend);
}

void CompactDashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    bindToBackend();
    updateHeader();
    // Polished for the screen now: its fonts give the texts their real room.
    reportHeight();
}

CompactDashboardView::Arrangement CompactDashboardView::arrangementFor(int width, int cardsWidth)
{
    const int row = width - 2 * kMainRowMargin;
    const int columns = kVitalsColumnWidth + kTileColumnSpacing + kNarrowestRightColumn;
    if (row >= columns + kTileColumnSpacing + kChatPanelWidth)
        return Arrangement::sideBySide;
    // Under the chat, the vitals column takes at most half of the row (vitalsColumnWidth):
    // beyond that its figures would be cut, so the columns then lie one above the other.
    const int wholeFigures = std::max(columns, 2 * cardsWidth + kTileColumnSpacing);
    return row >= wholeFigures ? Arrangement::chatBelow : Arrangement::stacked;
}

void CompactDashboardView::arrange(Arrangement arrangement)
{
    if (arrangement == m_arrangement)
        return;
    m_arrangement = arrangement;
    const bool chatBeside = arrangement == Arrangement::sideBySide;
    m_mainRow->setDirection(chatBeside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_mainRow->setAlignment(m_chatPanel, chatBeside ? Qt::AlignTop : Qt::AlignTop | Qt::AlignLeft);
    m_tileRow->setDirection(arrangement == Arrangement::stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_tileRow->setAlignment(m_rightColumnWidget, arrangement == Arrangement::stacked ? Qt::Alignment() : Qt::AlignTop);
    fitVitalsColumn();
    reportHeight();
}

void CompactDashboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(arrangementFor(width(), m_vitalsCardsWidth));
    if (auto* drag = m_column->findChild<WindowDragArea*>())
        drag->setGeometry(drag->parentWidget()->rect());
    // Wrapped texts take another height at another width.
    if (event->oldSize().width() != width())
        reportHeight();
}

void CompactDashboardView::updateHeader()
{
    if (!m_viewModel)
        return;
    m_greeting->setText(m_viewModel->greetingText(WallClock::shared().now()));
    m_subtitle->setText(m_viewModel->subtitleText());
}

bool CompactDashboardView::showsHotkeyWarning() const
{
    return m_hotkeys && m_hotkeys->registrationStatus().kind() == HotkeyManager::RegistrationStatus::Kind::unavailable;
}

void CompactDashboardView::updateManifestError()
{
    const std::optional<QString> error = m_viewModel ? m_viewModel->manifestError() : std::nullopt;
    m_manifestErrorText->setText(error.value_or(QString()));
    m_manifestError->setVisible(error.has_value());
    reportHeight();
}

void CompactDashboardView::updateHotkeyWarning()
{
    const bool shown = showsHotkeyWarning();
    m_hotkeyWarning->setVisible(shown);
    if (shown) {
        const QString shortcut =
            HotkeyManager::shortcutDisplayString(HotkeyManager::storedShortcut(HotkeyProfile::dashboard));
        m_hotkeyWarningText->setText(
            tr("The Dashboard shortcut (%1) couldn’t be registered — another app is probably using it. "
               "Pick a different shortcut in Settings → Dashboard.")
                .arg(shortcut));
    }
    reportHeight();
}

void CompactDashboardView::placeTile(QVBoxLayout* column, const QString& slug, int index)
{
    const std::optional<DashboardViewModel::TileEntry> entry = m_viewModel->tileEntry(slug);
    DashboardTileView* view = m_tileViews.value(slug);
    if (!entry) {
        if (view) {
            m_tileViews.remove(slug);
            delete view;
        }
        return;
    }
    if (view) {
        view->setEntry(*entry);
        return;
    }
    QPointer<DashboardViewModel> model = m_viewModel;
    view = new DashboardTileView(*entry, [model, slug] {
        if (model)
            model->retryTile(slug);
    });
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, slug, view](const QPoint& at) {
        QMenu* menu = makeContextMenu(slug, view);
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(view->mapToGlobal(at));
    });
    m_tileViews.insert(slug, view);
    column->insertWidget(std::min(index, column->count() - 1), view);
}

void CompactDashboardView::rebuildTiles()
{
    if (!m_viewModel)
        return;
    int index = 1;
    for (const QString& slug : kCompactLeftSlugs) {
        placeTile(m_leftColumn, slug, index);
        if (m_tileViews.contains(slug))
            ++index;
    }
    index = 1;
    for (const QString& slug : kCompactRightSlugs) {
        placeTile(m_rightColumn, slug, index);
        if (m_tileViews.contains(slug))
            ++index;
    }
    orderTabsAsRead();
    updateHeader();
    reportHeight();
}

void CompactDashboardView::orderTabsAsRead()
{
    // Tab follows the panel as it reads: the close button, the gauges and the tiles under them,
    // the weather and the tiles under it, then on to the chat.
    QWidget* previous = findChild<QPushButton*>(QStringLiteral("DashboardCloseButton"));
    const auto follow = [&previous](QWidget* next) {
        if (!next)
            return;
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
        // A card brings its buttons with it.
        for (QWidget* part : next->findChildren<QWidget*>()) {
            if (part->focusPolicy() & Qt::TabFocus) {
                QWidget::setTabOrder(previous, part);
                previous = part;
            }
        }
    };
    if (m_vitalsHero) {
        for (QWidget* gauge : m_vitalsHero->gauges())
            follow(gauge);
    }
    const auto card = [this](const QString& slug) -> QWidget* {
        const DashboardTileView* view = m_tileViews.value(slug);
        return view ? view->card() : nullptr;
    };
    for (const QString& slug : kCompactLeftSlugs)
        follow(card(slug));
    if (m_weatherHero)
        follow(m_weatherHero->weatherCard());
    for (const QString& slug : kCompactRightSlugs)
        follow(card(slug));
}

QMenu* CompactDashboardView::makeContextMenu(const QString& slug, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    if (!m_viewModel)
        return menu;
    if (slug == QLatin1String("dash_markets")) {
        const QStringList symbols = m_viewModel->currentMarketSymbols();
        QAction* add = menu->addAction(tr("Add stock…"), this, &CompactDashboardView::startAddSymbol);
        add->setEnabled(symbols.size() < DashboardViewModel::kMaxMarketSymbols);
        if (symbols.size() >= 2) {
            menu->addSeparator();
            for (const QString& symbol : symbols) {
                QPointer<DashboardViewModel> model = m_viewModel;
                menu->addAction(tr("Remove ") + symbol, this, [model, symbol] {
                    if (model)
                        model->removeMarketSymbol(symbol);
                });
            }
        }
    } else if (slug == QLatin1String("dash_news")) {
        menu->addAction(tr("Modify feeds…"), this, [this] {
            if (m_viewModel)
                DashboardNewsFeedsWindowController::present(m_viewModel, window());
        });
    }
    return menu;
}

void CompactDashboardView::startAddSymbol()
{
    QPointer<DashboardViewModel> model = m_viewModel;
    openDashboardTextPrompt(this, tr("Add stock"), tr("Ticker (e.g. NVDA)"), QString(), tr("Add"),
                            [model](const QString& text) {
                                if (model)
                                    model->addMarketSymbol(text);
                            });
}

void CompactDashboardView::startWeatherLocationEdit()
{
    QPointer<DashboardViewModel> model = m_viewModel;
    const QString current = m_viewModel ? m_viewModel->currentWeatherLocation() : QString();
    openDashboardTextPrompt(this, tr("Weather location"), tr("City or place"), current, tr("Save"),
                            [model](const QString& text) {
                                if (model)
                                    model->setWeatherLocation(text);
                            });
}

bool CompactDashboardView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tileColumns && event->type() == QEvent::Resize) {
        recordTileRowHeight(m_tileColumns->height());
        fitVitalsColumn();
    }
    if (watched == m_leftColumnWidget && event->type() == QEvent::LayoutRequest)
        fitVitalsColumn();
    // Any part whose room changed (cards made, rows added, a text rewrapped) asks the column to
    // lay out again: the panel follows the column's new height.
    if (watched == m_column && event->type() == QEvent::LayoutRequest)
        reportHeight();
    return QWidget::eventFilter(watched, event);
}

int CompactDashboardView::vitalsColumnWidth(int cardsWidth, int tileColumnsWidth)
{
    const int room = std::max(kVitalsColumnWidth, (tileColumnsWidth - kTileColumnSpacing) / 2);
    return std::clamp(cardsWidth, kVitalsColumnWidth, room);
}

void CompactDashboardView::fitVitalsColumn()
{
    // The vitals cards' figures and captions are set in this desktop's font, wider than the one
    // 320 points were chosen for: the column grows to what they need, up to half of the tile
    // columns, and keeps its widest so the tiles do not shift as the figures change.
    m_vitalsCardsWidth = std::max(m_vitalsCardsWidth, m_vitalsHero->sizeHint().width());
    const Arrangement fitting = arrangementFor(width(), m_vitalsCardsWidth);
    if (fitting != m_arrangement) {
        arrange(fitting);
        return;
    }
    // One above the other, the vitals take the whole width.
    const int width = m_arrangement == Arrangement::stacked
                          ? std::max(kVitalsColumnWidth, m_tileColumns->width())
                          : vitalsColumnWidth(m_vitalsCardsWidth, m_tileColumns->width());
    if (m_leftColumnWidget->width() == width && m_leftColumnWidget->minimumWidth() == width)
        return;
    m_leftColumnWidget->setFixedWidth(width);
    // The column took its new width at once; the one beside it moves now too, not at the next
    // layout pass, so no paint in between shows the two over each other.
    m_tileRow->activate();
}

void CompactDashboardView::recordTileRowHeight(int height)
{
    if (height <= 0 || height == m_tileRowHeight)
        return;
    m_tileRowHeight = height;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int visible = screen ? screen->availableGeometry().height() : 0;
    m_chatPanel->setFixedHeight(chatPanelHeight(m_tileRowHeight, visible));
}

int CompactDashboardView::chatPanelHeight(int tileRowHeight, int visibleScreenHeight)
{
    if (tileRowHeight <= 0)
        return 460;
    int cap = 602;
    if (visibleScreenHeight > 0) {
        const double h = 0.85 * visibleScreenHeight;
        cap = h >= 1100 ? 1022 : int(std::max(h - 78, 320.0));
    }
    return std::min(cap, tileRowHeight);
}

int CompactDashboardView::columnHeight() const
{
    // What the column needs at the width it has: wrapped texts grow down as the panel narrows,
    // and no part is ever given less than its minimum.
    const QLayout* layout = m_column->layout();
    const int width = m_column->isVisible() ? m_column->width() : 0;
    const int ideal = layout->hasHeightForWidth() && width > 0 ? layout->totalHeightForWidth(width)
                                                               : layout->totalSizeHint().height();
    return std::max(ideal, layout->totalMinimumSize().height());
}

void CompactDashboardView::reportHeight()
{
    if (isWaitingForBackend())
        return;
    const int height = columnHeight();
    if (height <= 0 || height == m_reportedHeight)
        return;
    m_reportedHeight = height;
    if (onPreferredHeightChange)
        onPreferredHeightChange(height);
}
