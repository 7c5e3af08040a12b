#include "knowledge/KnowledgeReaderEditBar.h"
#include "knowledge/KnowledgeLibraryReader.h"

#include "chat/bubbles/InlineSpinner.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeReaderPaneRules.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

KnowledgeReaderEditBar::KnowledgeReaderEditBar(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_cancel(new QPushButton(tr("Cancel"), this))
    , m_done(new QPushButton(tr("Done"), this))
    , m_spinner(new InlineSpinner(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 8);
    row->setSpacing(8);
    row->addWidget(m_cancel);
    row->addWidget(m_done);
    row->addWidget(m_spinner);
    row->addStretch(1);
    m_done->setDefault(true);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->reader()->discardSourceEdits();
    });
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->reader()->requestSaveSourceEdits();
    });
    // Ctrl+S saves only when "Done" could be pressed.
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, [this] {
        if (isVisible() && m_done->isEnabled())
            m_done->click();
    });
    connect(viewModel, &KnowledgeLibraryViewModel::sourceEditingChanged, this, &KnowledgeReaderEditBar::refresh);
    connect(viewModel, &KnowledgeLibraryViewModel::readerChanged, this, &KnowledgeReaderEditBar::refresh);
    refresh();
}

bool KnowledgeReaderEditBar::isSavingShown() const
{
    return !m_spinner->isHidden();
}

void KnowledgeReaderEditBar::refresh()
{
    if (!m_viewModel)
        return;
    const bool saving = m_viewModel->reader()->repairIsSaving();
    m_cancel->setEnabled(!saving);
    m_done->setVisible(!saving);
    m_spinner->setVisible(saving);
    m_done->setEnabled(KnowledgeReaderPaneRules::canSaveEdits(*m_viewModel));
    m_done->setToolTip(KnowledgeReaderPaneRules::saveHelpText(m_viewModel->reader()->readerPageIndexOK()));
}

void KnowledgeReaderEditBar::setTheme(const KavoTheme& theme)
{
    m_spinner->setColor(theme.ink.secondary);
}
