#include "chat/transcript/StudyKnowledgeToast.h"

#include "chat/transcript/ChatStripController.h"
#include "design/ThemeLookup.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

StudyKnowledgeToast::StudyKnowledgeToast(ChatStripController* controller, QWidget* parent)
    : CaptionActionStrip(12, 8, QStringLiteral("Open in Library"), parent)
    , m_controller(controller)
    , m_theme(ThemeLookup::currentTheme())
{
    setObjectName(QStringLiteral("StudyKnowledgeToast"));
    connect(actionButton(), &QPushButton::clicked, this, [this] {
        if (m_controller && m_controller->studyKnowledgeToast())
            m_controller->openStudiedCorpus(*m_controller->studyKnowledgeToast());
    });
    connect(closeButton(), &QToolButton::clicked, controller, &ChatStripController::dismissStudyToast);
    connect(controller, &ChatStripController::studyKnowledgeToastChanged, this, &StudyKnowledgeToast::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        m_theme = theme;
        restyle();
    });
    refresh();
}

void StudyKnowledgeToast::refresh()
{
    const auto& toast = m_controller ? m_controller->studyKnowledgeToast() : std::optional<StudyAttachmentCompletion>();
    if (toast) {
        captionLabel()->setText(toast->message);
        setAccessibleName(toast->message + QStringLiteral(" Open in Knowledge Library."));
    }
    present(toast.has_value());
}

void StudyKnowledgeToast::restyle()
{
    setFill(m_theme.status.info, 0.14);
    styleParts(QStringLiteral("books.vertical.fill"), m_theme.status.info, m_theme.ink.primary, m_theme.ink.secondary);
}
