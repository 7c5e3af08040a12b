#include "kanban/KanbanPanelOverlay.h"

#include "app/AppState.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeController.h"
#include "kanban/KanbanViewModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

KanbanPanelOverlay::KanbanPanelOverlay(KanbanViewModel* viewModel, AppState* appState, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_appState(appState)
{
    setObjectName(QStringLiteral("KanbanPanelOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    auto* title = new QLabel(tr("Kanban"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(KavoFonts::withPixelSize(font(), 20, true));
    auto* done = new QPushButton(tr("Done"), this);
    connect(done, &QPushButton::clicked, this, &KanbanPanelOverlay::dismiss);

    auto* header = new QHBoxLayout;
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(done);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addLayout(header);
    layout->addStretch(1);
    ThemeController::bindTheme(this, [this](const KavoTheme&) { update(); });
}

void KanbanPanelOverlay::dismiss()
{
    if (m_appState)
        m_appState->setKanbanPresented(false);
}

void KanbanPanelOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const KavoTheme theme = ThemeController::currentTheme();
    painter.fillRect(rect(), theme.usesSurfaceTokens ? theme.surface.raised : palette().color(QPalette::Window));
    painter.setPen(withAlpha(theme.ink.secondary, 0.2));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void KanbanPanelOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}
