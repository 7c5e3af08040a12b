#pragma once

#include "platform/HashCombiner.h"
#include "vault/VaultRowTreeDelegatePlainText.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

class QTreeView;

// Paints the vault navigator's note rows with one font per line (title, caption, tags) and its
// search snippets with their matched words on an accent background; other rows paint as usual,
// from text shaped once per text and width.
class VaultRowTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Text sizes of note rows, in pixels.
    static constexpr int titlePixelSize = 14;
    static constexpr int captionPixelSize = 11;
    static constexpr int tagPixelSize = 10;
    static constexpr int snippetMaxLines = 2;

    explicit VaultRowTreeDelegate(QTreeView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The fonts of a note row's lines, from the view's font.
    QFont titleFont() const;
    QFont captionFont() const;
    QFont tagFont() const;

    // Forgets the rows' kept texts and sizes (the view's font or style changed).
    void clearKeptText()
    {
        m_plainText.clear();
        m_noteLines.clear();
    }
    // How many plain row texts were shaped for painting (for tests).
    int shapedPlainTextCount() const { return m_plainText.shapedTextCount(); }
    // How many note row lines were broken to a width (for tests).
    int brokenNoteLineCount() const { return m_noteLineBreaks; }

private:
    struct NoteLineKey
    {
        QString text;
        int line = 0;
        int width = 0;
        bool operator==(const NoteLineKey& other) const = default;
        friend size_t qHash(const NoteLineKey& key, size_t seed = 0)
        {
            return HashCombiner(seed).add(key.text).add(key.line).add(key.width).value();
        }
    };

    int textWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // Line `line` of a note row (title, caption, tag line) broken to `width` in its font,
    // broken and elided once per text, font and width.
    QStringList noteRowLines(const QString& text, int line, const QFont (&fonts)[3], int width) const;
    int noteRowHeight(const QStringList& lines, int width) const;
    void paintNoteRow(QPainter* painter, const QRect& rect, const QStringList& lines) const;
    void paintSnippet(QPainter* painter, const QRect& rect, const QVariantList& segments, bool measureOnly,
                      int* height) const;

    QTreeView* m_view;
    mutable VaultRowTreeDelegatePlainText m_plainText;
    mutable QFont m_noteLineFonts[3];
    mutable QHash<NoteLineKey, QStringList> m_noteLines;
    mutable int m_noteLineBreaks = 0;
};
