#pragma once

#include <QPointer>
#include <QSplitter>
#include <QString>

#include <functional>
#include <optional>

// The classic layout of the main window: three panes side by side (first column, main column,
// right pane). It seeds the widths its owner remembered, shows or collapses the right pane as
// told, keeps the minimum widths, lets only the main column follow the window's width, and
// reports what the user did with the dividers, never the moves it makes itself. It stores no
// divider positions of its own.
class MainWindowSplitRepresentable : public QSplitter
{
    Q_OBJECT
public:
    static constexpr qreal mainColumnMinWidth = 320;
    static constexpr qreal rightPaneMinWidth = 300;
    static constexpr qreal rightPaneMaxWidth = 1200;
    static constexpr qreal defaultFirstColumnMinWidth = 252;
    static constexpr const char* subviewFramesPrefix = "NSSplitView Subview Frames ";

    // Where one layout pass puts the dividers (x of each divider's left edge) and the right
    // pane width it reports, if any.
    struct Placement
    {
        qreal firstWidth = 0;
        qreal divider1 = 0;
        std::optional<qreal> reportedRightWidth;
        bool operator==(const Placement&) const = default;
    };

    // The placement for a split `total` wide with dividers `thickness` wide, the first column's
    // minimum `minFirst` and its current width `currentFirst`.
    static Placement placeDividers(qreal total, qreal thickness, qreal minFirst, qreal currentFirst, bool visible,
                                   qreal rightPreferred, qreal firstPreferred);
    // Removes every stored entry whose key begins with the subview-frames prefix and `name`.
    static void clearStoredSubviewFrames(const QString& name);

    MainWindowSplitRepresentable(QWidget* firstColumn, QWidget* mainColumn, QWidget* rightPane,
                                 QWidget* parent = nullptr);

    std::function<void()> onRightPaneCollapsed;
    std::function<void(qreal)> onRightPaneWidthChanged;
    std::function<void(qreal)> onFirstColumnWidthChanged;

    void setFirstColumnMinWidth(qreal width);
    qreal firstColumnMinWidth() const { return m_firstColumnMinWidth; }
    void setSuppressAuxiliaryCollapseCallbacks(bool suppress) { m_suppressAuxiliaryCollapseCallbacks = suppress; }
    void applyAutosaveName(const QString& name);
    const std::optional<QString>& currentAutosaveName() const { return m_currentAutosaveName; }

    // Places both dividers; remembers the arguments even when it cannot place yet.
    void applyLayout(bool visible, qreal rightPreferred, qreal firstPreferred);
    // Turns a change of the panes' widths into reports.
    void handleSubviewResize();

    bool didSeedInitialLayout() const { return m_didSeedInitialLayout; }
    qreal dividerThickness() const { return handleWidth(); }

protected:
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_isApplyingLayout = false;
    std::optional<QString> m_currentAutosaveName;
    qreal m_firstColumnMinWidth = defaultFirstColumnMinWidth;
    bool m_suppressAuxiliaryCollapseCallbacks = false;
    bool m_lastRightPaneVisible = false;
    qreal m_lastPreferredRightPaneWidth = 420;
    qreal m_lastPreferredFirstColumnWidth = 0;
    qreal m_lastReportedFirstColumnWidth = 0;
    bool m_didSeedInitialLayout = false;
};
