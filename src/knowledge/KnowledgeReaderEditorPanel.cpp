#include "knowledge/KnowledgeReaderEditorPanel.h"
#include "knowledge/KnowledgeLibraryReader.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeReaderPaneRules.h"
#include "knowledge/KnowledgeSourceEditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The document's source text in the monospaced source editor; typing writes the model's text.
KnowledgeSourceEditor* createKnowledgeSourceEditor(QWidget* parent)
{
    auto* editor = new KnowledgeSourceEditor(parent);
    editor->setTabChangesFocus(false);
    return editor;
}

} // namespace

KnowledgeReaderEditorPanel::KnowledgeReaderEditorPanel(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_stack(new QStackedWidget(this))
    , m_loading(new QWidget(m_stack))
    , m_loadingText(new QLabel(m_loading))
    , m_editing(new QWidget(m_stack))
    , m_manualEdits(new QLabel(m_editing))
    , m_caption(new QLabel(m_editing))
    , m_error(new QLabel(m_editing))
    , m_editor(createKnowledgeSourceEditor(m_editing))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    auto* loading = new QVBoxLayout(m_loading);
    loading->addStretch(1);
    auto* spinnerRow = new QHBoxLayout;
    spinnerRow->addStretch(1);
    spinnerRow->addWidget(new InlineSpinner(m_loading));
    spinnerRow->addStretch(1);
    loading->addLayout(spinnerRow);
    m_loadingText->setAlignment(Qt::AlignCenter);
    loading->addWidget(m_loadingText);
    loading->addStretch(1);

    auto* editing = new QVBoxLayout(m_editing);
    editing->setContentsMargins(0, 0, 0, 8);
    editing->setSpacing(4);
    for (QLabel* label : {m_manualEdits, m_caption, m_error}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(KavoFonts::caption(font()));
        label->setContentsMargins(12, 0, 12, 0);
        editing->addWidget(label);
    }
    m_manualEdits->setContentsMargins(12, 8, 12, 0);
    m_manualEdits->setText(tr("This document has manual edits"));
    editing->addWidget(m_editor, 1);
    m_editor->setContentsMargins(12, 0, 12, 0);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_editing);

    // The editor's text is the model's: typing writes it, a model change comes back once.
    m_editor->setOnTextChange([this](const QString& text) {
        if (m_viewModel && text != m_viewModel->reader()->repairText())
            m_viewModel->reader()->setRepairText(text);
    });
    connect(viewModel, &KnowledgeLibraryViewModel::sourceEditingChanged, this, &KnowledgeReaderEditorPanel::refresh);
    connect(viewModel, &KnowledgeLibraryViewModel::readerChanged, this, &KnowledgeReaderEditorPanel::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { setTheme(theme); });
    refresh();
}

bool KnowledgeReaderEditorPanel::isLoadingShown() const
{
    return m_stack->currentWidget() == m_loading;
}

QString KnowledgeReaderEditorPanel::loadingText() const
{
    return m_loadingText->text();
}

QString KnowledgeReaderEditorPanel::captionText() const
{
    return m_caption->text();
}

QString KnowledgeReaderEditorPanel::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

bool KnowledgeReaderEditorPanel::isManualEditNoteShown() const
{
    return !m_manualEdits->isHidden();
}

void KnowledgeReaderEditorPanel::refresh()
{
    if (!m_viewModel)
        return;
    const bool paged = m_viewModel->reader()->readerPageIndexOK();
    m_stack->setCurrentWidget(m_viewModel->reader()->repairIsLoading() ? m_loading : m_editing);
    m_loadingText->setText(KnowledgeReaderPaneRules::editLoadingText(paged));
    m_manualEdits->setVisible(m_viewModel->reader()->repairAlreadyEdited());
    m_caption->setText(KnowledgeReaderPaneRules::editCaption(paged));
    m_error->setText(m_viewModel->reader()->repairError());
    m_error->setVisible(!m_viewModel->reader()->repairError().isEmpty());
    const double baseSize = KnowledgeReaderPaneRules::readingBaseSize(KnowledgeReaderPaneRules::readerDynamicBaseSize());
    m_editor->update(m_viewModel->reader()->repairText(), baseSize, !m_viewModel->reader()->repairIsSaving());
    m_editor->setEnabled(!m_viewModel->reader()->repairIsSaving());
}

void KnowledgeReaderEditorPanel::setTheme(const KavoTheme& theme)
{
    setTextColor(m_loadingText, theme.ink.secondary);
    setTextColor(m_manualEdits, theme.ink.secondary);
    setTextColor(m_caption, withScaledAlpha(theme.ink.secondary, 0.7));
    setTextColor(m_error, KavoSystemColors::red(ThemeLookup::currentAppearance()));
    setTextColor(m_editor, theme.ink.primary);
    setPaletteColor(m_editor, QPalette::Base, Qt::transparent);
}
