#include "chat/KnowledgeNudgeRow.h"

#include "chat/ChatStripController.h"
#include "chat/ChatViewModel.h"
#include "chat/OfferCardFrame.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"
#include "platform/UserDefaults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

KnowledgeNudgeRow::KnowledgeNudgeRow(ChatStripController* controller, QWidget* parent)
    : StatusStripFrame(10, 6, 8, parent)
    , m_controller(controller)
    , m_theme(ThemeController::currentTheme())
{
    setObjectName(QStringLiteral("KnowledgeNudgeRow"));
    setCornerRadius(8);
    setAccessibleName(QStringLiteral("Want this in Knowledge for future chats? Study in Knowledge."));
    m_symbol = new QLabel(this);
    m_text = new QLabel(QStringLiteral("Want this in Knowledge for future chats?"), this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(captionFont(font()));
    m_text->setMaximumHeight(QFontMetrics(m_text->font()).lineSpacing() * 2 + 2);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_study = OfferCardFrame::smallButton(QStringLiteral("Study\u2026"), false, this);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Dismiss"));
    m_close->setAccessibleName(QStringLiteral("Dismiss"));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    row()->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row()->addWidget(m_text, 1, Qt::AlignVCenter);
    row()->addSpacing(8);
    row()->addWidget(m_study, 0, Qt::AlignVCenter);
    row()->addWidget(m_close, 0, Qt::AlignVCenter);

    connect(m_study, &QPushButton::clicked, this, [this] {
        ChatViewModel* model = m_controller ? m_controller->viewModel() : nullptr;
        if (model && model->attachmentKbIngestNudge())
            m_controller->beginStudyFromNudge(*model->attachmentKbIngestNudge());
    });
    connect(m_close, &QToolButton::clicked, controller, &ChatStripController::closeKnowledgeNudge);
    if (ChatViewModel* model = controller->viewModel()) {
        connect(model, &ChatViewModel::attachmentKbIngestNudgeChanged, this, &KnowledgeNudgeRow::refresh);
        connect(model, &ChatViewModel::sendButtonStateChanged, this, &KnowledgeNudgeRow::refresh);
    }
    UserDefaults::standard().observe(QStringLiteral("kavo_post_turn_kb_nudge_enabled"), this, [this] { refresh(); });
    ThemeController::bindTheme(this, [this](const KavoTheme& theme) {
        m_theme = theme;
        restyle();
    });
    refresh();
}

bool KnowledgeNudgeRow::isShownFor(const ChatStripController& controller)
{
    const ChatViewModel* model = controller.viewModel();
    return model && ChatStripController::postTurnKbNudgeEnabled() && model->sendButtonState() != QLatin1String("stop")
        && model->attachmentKbIngestNudge().has_value();
}

void KnowledgeNudgeRow::refresh()
{
    present(m_controller && isShownFor(*m_controller));
}

void KnowledgeNudgeRow::restyle()
{
    setFill(m_theme.ink.secondary, 0.08);
    setSymbol(m_symbol, QStringLiteral("books.vertical"), m_theme.ink.secondary, captionFont(font(), true));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, m_theme.ink.secondary);
    m_text->setPalette(palette);
    QColor tertiary = m_theme.ink.secondary;
    tertiary.setAlphaF(0.6f);
    const int side = QFontMetrics(captionFont(font())).height();
    m_close->setIcon(SymbolIcon::tinted(QStringLiteral("xmark.circle.fill"), tertiary));
    m_close->setIconSize(QSize(side, side));
}
