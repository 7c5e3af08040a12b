#include "chat/StudyKnowledgeToast.h"

#include "chat/ChatStripController.h"
#include "chat/OfferCardFrame.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

StudyKnowledgeToast::StudyKnowledgeToast(ChatStripController* controller, QWidget* parent)
    : StatusStripFrame(12, 8, 8, parent)
    , m_controller(controller)
    , m_theme(ThemeController::currentTheme())
{
    setObjectName(QStringLiteral("StudyKnowledgeToast"));
    m_symbol = new QLabel(this);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(captionFont(font()));
    m_message->setMaximumHeight(QFontMetrics(m_message->font()).lineSpacing() * 2 + 2);
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_open = OfferCardFrame::smallButton(QStringLiteral("Open in Library"), false, this);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Dismiss"));
    m_close->setAccessibleName(QStringLiteral("Dismiss"));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    row()->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row()->addWidget(m_message, 1, Qt::AlignVCenter);
    row()->addSpacing(8);
    row()->addWidget(m_open, 0, Qt::AlignVCenter);
    row()->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_controller && m_controller->studyKnowledgeToast())
            m_controller->openStudiedCorpus(*m_controller->studyKnowledgeToast());
    });
    connect(m_close, &QToolButton::clicked, controller, &ChatStripController::dismissStudyToast);
    connect(controller, &ChatStripController::studyKnowledgeToastChanged, this, &StudyKnowledgeToast::refresh);
    ThemeController::bindTheme(this, [this](const KavoTheme& theme) {
        m_theme = theme;
        restyle();
    });
    refresh();
}

void StudyKnowledgeToast::refresh()
{
    const auto& toast = m_controller ? m_controller->studyKnowledgeToast() : std::optional<StudyAttachmentCompletion>();
    if (toast) {
        m_message->setText(toast->message);
        setAccessibleName(toast->message + QStringLiteral(" Open in Knowledge Library."));
    }
    present(toast.has_value());
}

void StudyKnowledgeToast::restyle()
{
    setFill(m_theme.status.info, 0.14);
    setSymbol(m_symbol, QStringLiteral("books.vertical.fill"), m_theme.status.info, captionFont(font(), true));
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, m_theme.ink.primary);
    m_message->setPalette(palette);
    const int side = QFontMetrics(captionFont(font())).height();
    m_close->setIcon(SymbolIcon::tinted(QStringLiteral("xmark.circle.fill"), m_theme.ink.secondary));
    m_close->setIconSize(QSize(side, side));
}
