#include "vault/VaultEditorColumnFind.h"

#include <QTimer>

VaultEditorColumnFind::VaultEditorColumnFind(QObject* parent)
    : QObject(parent)
    , m_model(new VaultEditorFindModel(this))
{
}

void VaultEditorColumnFind::presentFindBar()
{
    m_model->setVisible(true);
    emit fieldFocusRequested();
}

void VaultEditorColumnFind::findQueryChanged(const QString& query)
{
    m_model->setQuery(query, editorStorageText());
    if (!query.trimmed().isEmpty()) {
        navigate(m_model->activeMatchRange());
    } else {
        m_scrollToFindRange.reset();
    }
}

void VaultEditorColumnFind::findNavigate(bool forward)
{
    m_model->advance(forward);
    navigate(m_model->activeMatchRange());
}

void VaultEditorColumnFind::navigate(const std::optional<MarkdownTextRange>& range)
{
    m_navigationToken = QUuid::createUuid();
    m_scrollToFindRange = range;
    emit navigationChanged(m_navigationToken, m_scrollToFindRange);
}

std::optional<MarkdownRichEditor::FindHighlights> VaultEditorColumnFind::syncFindStorage(const QString& text)
{
    std::optional<VaultEditorFindModel::Computed> computed;
    if (m_model->visible())
        computed = m_model->computeMatches(text);
    // The model publishes on a later turn, never while the editor is restyling.
    const QString kept = m_editorText ? QString() : text;
    QTimer::singleShot(0, this, [this, kept, computed] {
        if (!m_editorText)
            m_editorStorageText = kept;
        if (computed)
            m_model->applyComputedMatches(computed->matches, computed->activeIndex);
    });
    if (!computed)
        return std::nullopt;
    return MarkdownRichEditor::FindHighlights{computed->highlightRanges, computed->activeRange};
}

void VaultEditorColumnFind::noteSelectionApplied()
{
    m_model->reset();
    m_scrollToFindRange.reset();
    m_editorStorageText.clear();
}
