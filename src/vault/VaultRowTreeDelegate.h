#pragma once

#include "vault/VaultRowTreeDelegatePlainText.h"

#include <QColor>
#include <QFont>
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

    // Forgets the plain rows' kept texts and sizes (the view's style changed).
    void clearKeptText() { m_plainText.clear(); }
    // How many plain row texts were shaped for painting (for tests).
    int shapedPlainTextCount() const { return m_plainText.shapedTextCount(); }

private:
    int textWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    int noteRowHeight(const QStringList& lines, int width) const;
    void paintNoteRow(QPainter* painter, const QRect& rect, const QStringList& lines) const;
    void paintSnippet(QPainter* painter, const QRect& rect, const QVariantList& segments, bool measureOnly,
                      int* height) const;

    QTreeView* m_view;
    mutable VaultRowTreeDelegatePlainText m_plainText;
};
