#pragma once

#include "design/KavoTheme.h"

#include <QFontMetricsF>
#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

// One piece of a row's line: a text in one of the explorer's text styles and inks, optionally
// on a capsule.
struct KnowledgeExplorerRun
{
    enum class Font {
        body,
        bodySemibold,
        callout,
        calloutSemibold,
        caption,
        captionMedium,
        captionSemibold,
        caption2,
        caption2Medium,
        caption2Semibold,
        subheadlineSemibold,
    };
    enum class Ink { primary, secondary, tertiary, accent };
    enum class Capsule { none, secondary12, secondary15, orange18, accent15 };

    QString text;
    Font font = Font::caption;
    Ink ink = Ink::primary;
    Capsule capsule = Capsule::none;
    QString help; // tool tip of this run
};

// One line of a row: runs side by side, or a single run that wraps onto up to `maxLines`
// lines (the last one elided).
struct KnowledgeExplorerLine
{
    QList<KnowledgeExplorerRun> runs;
    int maxLines = 1;
    int spacing = 4;
};

struct KnowledgeExplorerRow
{
    QString id;
    QList<KnowledgeExplorerLine> lines;
    int lineSpacing = 2;
    int verticalPadding = 4;
    bool enabled = true;
    bool interactive = true; // false: a plain row that neither reacts nor dims
    bool highlighted = false; // the list's selection
    QString accessibleLabel;
    // A small borderless button beside the row; none when the symbol is empty.
    QString trailingSymbol;
    QString trailingHelp;
    QString trailingAccessibleLabel;
};

// A long list of explorer rows drawn by one widget: only visible rows are laid out and painted,
// so hundreds or thousands of entities and claims fill at once. Rows are plain buttons: a click
// activates an enabled row, the trailing button has its own signal, and the row's context menu
// is asked for. By keys the list is one stop: Up and Down move among its rows, Return or Space
// activates the row the keys stand on, and the menu key or Shift+F10 asks for that row's menu.
class KnowledgeExplorerRowList : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeExplorerRowList(QWidget* parent = nullptr);

    void setRows(QList<KnowledgeExplorerRow> rows);
    const QList<KnowledgeExplorerRow>& rows() const { return m_rows; }
    void setTheme(const KavoTheme& theme);

    // The row's rectangle at the current width; empty for an index out of range.
    QRect rowRect(qsizetype index) const;
    QRect trailingRect(qsizetype index) const;
    qsizetype rowAt(const QPoint& point) const;
    // The row the keys stand on, -1 for none.
    qsizetype currentRow() const { return m_current; }
    // Lines a wrapping run takes at `width` (at least one, at most `maxLines`).
    int wrappedLineCount(const KnowledgeExplorerLine& line, int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void rowActivated(qsizetype index);
    void trailingActivated(qsizetype index);
    void contextMenuRequested(qsizetype index, const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct PlacedRun
    {
        QRect rect;
        const KnowledgeExplorerRun* run = nullptr;
        int lines = 1;
    };
    QFont fontFor(KnowledgeExplorerRun::Font font) const;
    QColor inkFor(KnowledgeExplorerRun::Ink ink, bool enabled) const;
    QColor capsuleFor(KnowledgeExplorerRun::Capsule capsule) const;
    int lineHeight(const KnowledgeExplorerLine& line, int width) const;
    int rowHeight(const KnowledgeExplorerRow& row, int width) const;
    int contentWidth(const KnowledgeExplorerRow& row, int width) const;
    std::vector<PlacedRun> placeRow(const KnowledgeExplorerRow& row, const QRect& rect) const;
    void ensureOffsets(int width) const;
    void rebuildFonts();
    bool takesKeys(qsizetype index) const;
    void setCurrentRow(qsizetype index);
    void requestMenuByKeys();

    QList<KnowledgeExplorerRow> m_rows;
    KavoTheme m_theme = KavoTheme::standard();
    QList<QFont> m_fonts;
    // Per text style, measured once: line height, line spacing and the metrics for advances.
    QList<int> m_fontHeights;
    QList<int> m_lineSpacings;
    QList<QFontMetricsF> m_metrics;
    mutable std::vector<int> m_offsets; // prefix sums of row heights, size rows + 1
    mutable int m_offsetsWidth = -1;
    qsizetype m_hovered = -1;
    qsizetype m_pressed = -1;
    bool m_pressedTrailing = false;
    qsizetype m_current = -1;
    bool m_focusByKeys = false;
};
