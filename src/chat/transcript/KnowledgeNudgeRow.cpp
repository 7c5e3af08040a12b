#include "chat/transcript/KnowledgeNudgeRow.h"

#include "chat/engine/ChatKnowledgeNudge.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatStripController.h"
#include "design/ColorAlpha.h"
#include "design/ThemeLookup.h"
#include "platform/UserDefaults.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

KnowledgeNudgeRow::KnowledgeNudgeRow(ChatStripController* controller, QWidget* parent)
    : CaptionActionStrip(10, 6, QStringLiteral("Study\u2026"), parent)
    , m_controller(controller)
    , m_theme(ThemeLookup::currentTheme())
{
    setObjectName(QStringLiteral("KnowledgeNudgeRow"));
    setCornerRadius(8);
    setAccessibleName(QStringLiteral("Want this in Knowledge for future chats? Study in Knowledge."));
    captionLabel()->setText(QStringLiteral("Want this in Knowledge for future chats?"));

    connect(actionButton(), &QPushButton::clicked, this, [this] {
        ChatViewModel* model = m_controller ? m_controller->viewModel() : nullptr;
        if (model && model->knowledgeNudge()->attachmentKbIngestNudge())
            m_controller->beginStudyFromNudge(*model->knowledgeNudge()->attachmentKbIngestNudge());
    });
    connect(closeButton(), &QToolButton::clicked, controller, &ChatStripController::closeKnowledgeNudge);
    if (ChatViewModel* model = controller->viewModel()) {
        connect(model, &ChatViewModel::attachmentKbIngestNudgeChanged, this, &KnowledgeNudgeRow::refresh);
        connect(model, &ChatViewModel::sendButtonStateChanged, this, &KnowledgeNudgeRow::refresh);
    }
    UserDefaults::standard().observe(QStringLiteral("kavo_post_turn_kb_nudge_enabled"), this, [this] { refresh(); });
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        m_theme = theme;
        restyle();
    });
    refresh();
}

bool KnowledgeNudgeRow::isShownFor(const ChatStripController& controller)
{
    const ChatViewModel* model = controller.viewModel();
    return model && ChatStripController::postTurnKbNudgeEnabled() && model->sendButtonState() != QLatin1String("stop")
        && model->knowledgeNudge()->attachmentKbIngestNudge().has_value();
}

void KnowledgeNudgeRow::refresh()
{
    present(m_controller && isShownFor(*m_controller));
}

void KnowledgeNudgeRow::restyle()
{
    setFill(m_theme.ink.secondary, 0.08);
    styleParts(QStringLiteral("books.vertical"), m_theme.ink.secondary, m_theme.ink.secondary,
               withAlpha(m_theme.ink.secondary, 0.6));
}
