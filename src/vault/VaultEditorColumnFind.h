#pragma once

#include "vault/MarkdownRichEditor.h"
#include "vault/VaultEditorFindModel.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

// The editor column's find wiring between the find bar, its model and the rich text view: the
// navigation token and range the editor scrolls to, and the editor text that typing searches.
class VaultEditorColumnFind : public QObject
{
    Q_OBJECT
public:
    explicit VaultEditorColumnFind(QObject* parent = nullptr);

    VaultEditorFindModel* model() const { return m_model; }
    const QUuid& navigationToken() const { return m_navigationToken; }
    const std::optional<MarkdownTextRange>& scrollToFindRange() const { return m_scrollToFindRange; }
    // The text typing searches: the editor's own when `readEditorText` named it, else the one
    // its restyles reported last.
    QString editorStorageText() const { return m_editorText ? m_editorText() : m_editorStorageText; }
    // Reads the editor's text when a search needs it instead of keeping each reported one: a
    // text kept at each key would cost the editor a copy of the whole note at the next.
    void readEditorText(std::function<QString()> editorText) { m_editorText = std::move(editorText); }

    // A new presentation token: shows the bar and focuses its field (also when already shown).
    void presentFindBar();
    // The bar's query changed.
    void findQueryChanged(const QString& query);
    // Previous (false) or Next (true).
    void findNavigate(bool forward);
    // The editor's text on each restyle; the highlights to paint while the bar is shown.
    std::optional<MarkdownRichEditor::FindHighlights> syncFindStorage(const QString& text);
    // Another note was applied: the bar closes and nothing matches until the editor reports.
    void noteSelectionApplied();

signals:
    // The editor should select and show the range once for this token.
    void navigationChanged(const QUuid& token, const std::optional<MarkdownTextRange>& range);
    void fieldFocusRequested();

private:
    void navigate(const std::optional<MarkdownTextRange>& range);

    VaultEditorFindModel* m_model;
    QUuid m_navigationToken = QUuid::createUuid();
    std::optional<MarkdownTextRange> m_scrollToFindRange;
    QString m_editorStorageText;
    std::function<QString()> m_editorText;
};
