#include "settings/ToolAdapterTrainingOverlayView.h"

#include "app/AppState.h"
#include "app/BackendEndpointCalls.h"
#include "app/ToolAdapterTraining.h"
#include "app/ToolAdapterTrainingOverlayState.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ToolAdapterTrainingDimmingLayer::ToolAdapterTrainingDimmingLayer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("toolAdapterTrainingDimming"));
    // Every click and wheel turn ends here: nothing beneath the layer can be used.
    setAttribute(Qt::WA_NoMousePropagation);
    setGeometry(parent->rect());
    parent->installEventFilter(this);
}

bool ToolAdapterTrainingDimmingLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ToolAdapterTrainingDimmingLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.45 * 255 + 0.5)));
}

ToolAdapterTrainingOverlayView::ToolAdapterTrainingOverlayView(AppState* appState, BackendEndpoint* backend,
                                                               QWidget* parent)
    : QWidget(parent), m_appState(appState), m_backend(backend)
{
    setObjectName(QStringLiteral("toolAdapterTrainingOverlayContent"));
    setAttribute(Qt::WA_StyledBackground);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(16);
    m_title = new QLabel(ToolAdapterTrainingOverlayState::title(), this);
    m_title->setFont(KavoFonts::withPixelSize(m_title->font(), KavoFonts::kBodyPixelSize, true));
    stack->addWidget(m_title, 0, Qt::AlignHCenter);
    m_adapter = new QLabel(this);
    m_adapter->setTextFormat(Qt::PlainText);
    m_adapter->setFont(KavoFonts::callout(m_adapter->font()));
    stack->addWidget(m_adapter, 0, Qt::AlignHCenter);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(280);
    m_progress->setMinimumWidth(240);
    stack->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("toolAdapterTrainingPhase"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    stack->addWidget(m_status);
    m_loss = new QLabel(this);
    m_loss->setFont(KavoFonts::caption(m_loss->font()));
    stack->addWidget(m_loss, 0, Qt::AlignHCenter);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    stack->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancelToolAdapterTraining(m_appState, m_backend); });
    if (m_appState)
        connect(m_appState, &AppState::toolAdapterTrainingOverlayChanged, this, &ToolAdapterTrainingOverlayView::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { applyTheme(); });
    refresh();
}

ToolAdapterTrainingOverlayView::~ToolAdapterTrainingOverlayView()
{
    delete m_dimming.data();
}

bool ToolAdapterTrainingOverlayView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        delete m_dimming.data();
        if (parentWidget()) {
            m_dimming = new ToolAdapterTrainingDimmingLayer(parentWidget());
            m_dimming->setVisible(isVisible());
            m_dimming->stackUnder(this);
        }
        break;
    case QEvent::Show:
        if (m_dimming) {
            m_dimming->show();
            m_dimming->stackUnder(this);
        }
        break;
    case QEvent::Hide:
        if (m_dimming)
            m_dimming->hide();
        break;
    case QEvent::ZOrderChange:
        // Raised above the window's content, the layer follows just beneath.
        if (m_dimming)
            m_dimming->stackUnder(this);
        break;
    default: break;
    }
    return QWidget::event(event);
}

void ToolAdapterTrainingOverlayView::refresh()
{
    const std::optional<ToolAdapterTrainingOverlayState> state =
        m_appState ? m_appState->toolAdapterTrainingOverlay() : std::nullopt;
    if (!state)
        return;
    m_adapter->setText(state->adapterName);
    const std::optional<double> fraction = state->fractionComplete();
    if (fraction) {
        m_progress->setRange(0, 1000);
        m_progress->setValue(int(*fraction * 1000));
    } else {
        m_progress->setRange(0, 0); // indeterminate
    }
    m_status->setText(state->statusLine());
    m_status->setAccessibleName(state->accessibilityStatus());
    m_loss->setVisible(state->loss.has_value());
    if (state->loss)
        m_loss->setText(tr("Loss: ") + QLocale().toString(*state->loss, 'f', 4));
}

void ToolAdapterTrainingOverlayView::applyTheme()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    setStyleSheet(QStringLiteral("#toolAdapterTrainingOverlayContent { background: %1; border-radius: 12px; }")
                      .arg(theme.surface.panel.name(QColor::HexArgb)));
    setTextColor(m_title, theme.ink.primary);
    setTextColor(m_adapter, theme.ink.secondary);
    setTextColor(m_status, theme.ink.secondary);
    setTextColor(m_loss, theme.ink.secondary);
}
