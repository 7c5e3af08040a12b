#include "quickpanel/CompactPanelController.h"

#include "app/AppState.h"
#include "app/PythonBackend.h"
#include "app/IntentNotifications.h"
#include "design/ThemeController.h"
#include "platform/NotificationCenter.h"
#include "quickpanel/HandoffActivities.h"

#include <QLineEdit>
#include <QMetaType>
#include <QVariant>
#include <QVBoxLayout>

CompactPanelController::CompactPanelController(PythonBackend* backend, ThemeController* themeController,
                                               AppState* appState, QObject* parent)
    : FloatingPanelController(parent)
    , m_backend(backend)
    , m_themeController(themeController)
    , m_appState(appState)
{
    // "Ask Kavo" from outside: the prompt when it is text, then the panel.
    NotificationCenter::defaultCenter().addObserver(
        KavoIntentNotification::openQuickPanelWithPrompt, this, [this](const Notification& notification) {
            const QVariant prompt = notification.userInfo.value(QStringLiteral("prompt"));
            m_pendingPrompt = prompt.typeId() == QMetaType::QString ? std::optional<QString>(prompt.toString()) : std::nullopt;
            showPanel();
        });
}

void CompactPanelController::panelWillShow()
{
    publishQuickPanelHandoff();
    if (!m_pendingPrompt)
        return;
    if (auto* input = panel()->findChild<QLineEdit*>(QStringLiteral("QuickPanelInput")))
        input->setText(*m_pendingPrompt);
    m_pendingPrompt.reset();
}

QWidget* CompactPanelController::buildPanel()
{
    QWidget* panel = makePanelWindow(QStringLiteral("QuickPanel"), tr("Quick Panel"), QSize(560, 120));
    auto* layout = new QVBoxLayout(panel);
    auto* input = new QLineEdit(panel);
    input->setObjectName("QuickPanelInput");
    input->setPlaceholderText(tr("Ask Kavo…"));
    layout->addWidget(input);
    panel->setFocusProxy(input);
    return panel;
}
