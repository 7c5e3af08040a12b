#include "memory/MemoryAtlasView.h"

#include "app/AppState.h"
#include "design/BusyBar.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "memory/MemoryAtlasDetailPane.h"
#include "memory/MemoryAtlasNavigator.h"
#include "memory/MemoryAtlasViewModel.h"
#include "memory/MemoryInspectorWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSize>
#include <QSplitter>
#include <QVBoxLayout>

using namespace MemoryInspectorStyle;

MemoryAtlasView::MemoryAtlasView(const QString& tabThreadID, BackendEndpoint* backend, AppState* appState, QWidget* parent)
    : QWidget(parent)
    , m_tabThreadID(tabThreadID)
    , m_appState(appState)
    , m_model(new MemoryAtlasViewModel(this))
{
    setObjectName(QStringLiteral("memoryAtlasView"));
    setMinimumSize(720, 480);
    const KavoTheme theme = ThemeLookup::currentTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(12, 8, 12, 8);
    titleBar->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = text(tr("Memory Atlas"), Font::headline, theme.ink.primary, this);
    title->setObjectName(QStringLiteral("memoryAtlasTitle"));
    titles->addWidget(title);
    m_subtitle = text(QString(), Font::caption, tone(theme, Tone::secondary), this);
    m_subtitle->setObjectName(QStringLiteral("memoryAtlasSubtitle"));
    titles->addWidget(m_subtitle);
    titleBar->addLayout(titles, 1);
    m_savingIndicator = makeBusyBar(QSize(40, 6), this);
    m_savingIndicator->setObjectName(QStringLiteral("memoryAtlasSaving"));
    titleBar->addWidget(m_savingIndicator, 0, Qt::AlignVCenter);
    column->addLayout(titleBar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    auto* files = new QWidget(split);
    auto* filesColumn = new QVBoxLayout(files);
    filesColumn->setContentsMargins(0, 0, 0, 0);
    QLabel* filesTitle = text(tr("Files"), Font::captionSemibold, tone(theme, Tone::secondary), files);
    filesTitle->setContentsMargins(10, 4, 10, 4);
    filesColumn->addWidget(filesTitle);
    m_navigator = new MemoryAtlasNavigator(m_model, files);
    filesColumn->addWidget(m_navigator, 1);
    files->setMinimumWidth(180);
    files->setMaximumWidth(280);
    auto* detailHost = new QWidget(split);
    auto* detailColumn = new QVBoxLayout(detailHost);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    m_loadingIndicator = makeBusyBar(QSize(60, 6), detailHost);
    m_loadingIndicator->setObjectName(QStringLiteral("memoryAtlasLoading"));
    detailColumn->addWidget(m_loadingIndicator, 0, Qt::AlignHCenter);
    m_detail = new MemoryAtlasDetailPane(m_model, detailHost);
    detailColumn->addWidget(m_detail, 1);
    split->addWidget(files);
    split->addWidget(detailHost);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 500});
    column->addWidget(split, 1);
    setAutoFillBackground(true);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& current) { applyThemePalette(this, current); });

    connect(m_model, &MemoryAtlasViewModel::changed, this, &MemoryAtlasView::refreshFrame);
    if (m_appState) {
        connect(m_appState, &AppState::memoryAtlasPendingSelectionChanged, this, &MemoryAtlasView::applyPendingSelection);
        connect(m_appState, &AppState::memoryAtlasHighlightPathsChanged, this, &MemoryAtlasView::applyTurnHighlights);
        connect(m_appState, &AppState::memoryAtlasPresentedChanged, this, [this] {
            if (!m_appState)
                return;
            if (m_appState->memoryAtlasPresented()) {
                applyTurnHighlights();
                applyPendingSelection();
            } else {
                clearTurnHighlights();
            }
        });
    }
    // Shown: the backend and the reply's highlights now; the opener's selection and then the
    // layout in the view's task, which starts from the event loop.
    m_model->setBackend(backend);
    applyTurnHighlights();
    refreshFrame();
    QMetaObject::invokeMethod(
        this,
        [this] {
            applyPendingSelection();
            m_model->start();
        },
        Qt::QueuedConnection);
}

MemoryAtlasView::~MemoryAtlasView()
{
    // Closing in any way empties the hand-over, so the next opening starts without highlights.
    if (m_appState) {
        m_appState->disconnect(this);
        m_appState->setMemoryAtlasHighlightPaths({});
    }
}

void MemoryAtlasView::applyTurnHighlights()
{
    const QString trimmed = m_tabThreadID.trimmed();
    const std::optional<QString> key = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    m_model->setTurnHighlights(m_appState ? m_appState->memoryAtlasHighlightPaths() : QStringList(), key);
}

void MemoryAtlasView::applyPendingSelection()
{
    if (!m_appState)
        return;
    const std::optional<QString> pending = m_appState->memoryAtlasPendingSelection();
    if (!pending)
        return;
    const QString trimmed = pending->trimmed();
    if (trimmed.isEmpty())
        return;
    m_appState->setMemoryAtlasPendingSelection(std::nullopt);
    // The model loads the file unless a layout reload is running, which loads it itself.
    m_model->select(trimmed);
}

void MemoryAtlasView::clearTurnHighlights()
{
    if (m_appState)
        m_appState->setMemoryAtlasHighlightPaths({});
    m_model->clearTurnHighlights();
}

void MemoryAtlasView::refreshFrame()
{
    //: Memory Atlas subtitle when turn context active
    m_subtitle->setText(m_model->turnHighlightPaths().isEmpty() ? QString() : tr("Memory for this reply"));
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());
    m_savingIndicator->setVisible(m_model->isSaving());
    m_loadingIndicator->setVisible(m_model->isLoading());
}
