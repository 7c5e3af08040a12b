#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <utility>

// The note body a vault editor's drafts hold: a text handed to them (a note presented, a
// reference added), or, from the user's next edit on, the editor's own text, read when asked.
// Holding no copy while the user types lets the editor change its text in place: a copy kept
// at each key would cost a copy of the whole note at the next.
class VaultEditorDraftBody
{
public:
    explicit VaultEditorDraftBody(std::function<QString()> editorText)
        : m_editorText(std::move(editorText))
    {
    }

    QString text() const { return m_own ? *m_own : m_editorText(); }
    void set(const QString& body) { m_own = body; }
    // The user edited the editor's text: the draft is that text from now on.
    void followEditor() { m_own.reset(); }

private:
    std::function<QString()> m_editorText;
    std::optional<QString> m_own = QString();
};
