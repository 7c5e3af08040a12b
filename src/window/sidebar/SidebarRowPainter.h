#pragma once

#include "app/Conversation.h"
#include "design/KavoLayout.h"
#include "design/KavoTheme.h"
#include "window/ConversationFolder.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QTimeZone>

#include <limits>

class QPainter;

// The colours and fonts the conversation list draws with in one look.
struct SidebarRowStyle
{
    KavoLayout layout = KavoLayout::Classic;
    KavoTheme theme;
    KavoAppearance appearance = KavoAppearance::Light;
    QFont base;

    bool modern() const { return layout == KavoLayout::Modern; }
    // The theme's accent in the modern look, the desktop's accent in the classic one.
    QColor accent() const;
    QColor primary() const { return theme.ink.primary; }
    QColor secondary() const { return theme.ink.secondary; }
    QColor tertiary() const;
    QFont bodyFont(bool semibold = false) const;
    QFont subheadlineFont(bool semibold = false) const;
    QFont captionFont() const;
    QFont caption2Font() const;
    QFont systemFont(int pixelSize, QFont::Weight weight) const;
};

// Draws the lines of the conversation list: rows, section headers, the trash note, the drop
// line; also says where the parts that react to the pointer sit. Keeps rendered symbols.
class SidebarRowPainter
{
public:
    void setStyle(const SidebarRowStyle& style);
    const SidebarRowStyle& style() const { return m_style; }

    // The content area of a row: the side insets, and the indent of a conversation in a folder.
    static QRect contentRect(const QRect& row, bool indented);

    // The small round symbol tile of the modern rows and the modern bottom bar.
    void paintIconTile(QPainter& painter, const QRectF& tile, const QString& symbol, bool accent);
    // `chevronTurn` runs from 0 (closed, pointing right) to 1 (open, pointing down).
    void paintFolderRow(QPainter& painter, const QRect& row, const ConversationFolder& folder, qreal chevronTurn,
                        bool selected);
    void paintConversationRow(QPainter& painter, const QRect& row, const Conversation& conversation, bool indented,
                              bool selected, bool mentioned, const QDateTime& now);
    // The list's highlight of a selected row.
    void paintSelection(QPainter& painter, const QRect& row, bool indented);
    // The ring around the row the keyboard stands on, drawn over the row.
    void paintFocusMark(QPainter& painter, const QRect& row, bool indented);
    void paintTrashRow(QPainter& painter, const QRect& row, const Conversation& conversation);
    void paintSectionHeader(QPainter& painter, const QRect& row, const QString& title);
    void paintTrashHeader(QPainter& painter, const QRect& row, bool canEmpty, bool emptyPressed);
    void paintTrashNote(QPainter& painter, const QRect& row);
    void paintDropIndicator(QPainter& painter, const QRect& row, bool indented);

    // The unread dot of a conversation row drawn in `row`, for its help text.
    QRect unreadDotRect(const QRect& row, const Conversation& conversation, bool indented) const;
    // The "Empty Trash" button of the Trash header drawn in `row`.
    QRect emptyTrashButtonRect(const QRect& row) const;
    // Height of the trash note's text at a list width.
    int trashNoteTextHeight(int listWidth) const;

    // The date under a modern row's title; empty for an old-style date title or an unreadable
    // creation time.
    static QString dateLine(const Conversation& conversation, const QDateTime& now,
                            const QTimeZone& zone = QTimeZone::systemTimeZone());
    static QString trashNoteText();
    static QString unreadHelpText();

    // When, in milliseconds since the epoch, a date line drawn since the last call first reads
    // otherwise: the turn of the minute, or sooner the end of a "Just now". Starts afresh.
    qint64 takeNextDateChange();

private:
    struct DateLine
    {
        QString text;
        qint64 until = 0; // when it may read otherwise
    };

    QPixmap symbol(const QString& name, const QColor& color, int size);
    // dateLine, remembered per title and creation time while it reads the same: parsing and
    // formatting dates on every paint would cost more than the rest of a scroll step.
    QString cachedDateLine(const Conversation& conversation, const QDateTime& now);

    SidebarRowStyle m_style;
    QHash<QString, QPixmap> m_symbols;
    QHash<QString, DateLine> m_dateLines;
    qint64 m_dateLinesMinute = -1;
    QTimeZone m_dateLinesZone; // looked up once a minute: the lookup is slow
    qint64 m_nextDateChange = std::numeric_limits<qint64>::max();
};
