#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;

// One tab of the strip: a conversation's root thread (index 0) or one of its branches.
struct ConversationTab
{
    QString threadID;
    QString title;
    bool isSelected = false;
    bool isBranch = false;
    bool operator==(const ConversationTab&) const = default;
};

// A tab button of the strip: title (with a glyph in the column), selection fill and border,
// the close button on branch tabs and the "Rename" context menu.
class ConversationTabItem : public QWidget
{
    Q_OBJECT
public:
    ConversationTabItem(const ConversationTab& tab, int index, Qt::Orientation orientation, QWidget* parent = nullptr);

    const ConversationTab& tab() const { return m_tab; }
    int index() const { return m_index; }
    QToolButton* closeButton() const { return m_close; }
    QLabel* titleLabel() const { return m_title; }

    std::function<void(int)> onPick;
    std::function<void(const QString&)> onClose;
    std::function<void(const QString&)> onRename;

    static constexpr int minimumRowWidth = 80;
    static constexpr int maximumRowWidth = 180;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void restyle();

    ConversationTab m_tab;
    int m_index;
    Qt::Orientation m_orientation;
    QLabel* m_glyph = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
};

// The chat workspace's tab strip: a 36-point row over the chat, or a 180-point column beside
// it, ending in the new-conversation button. It keeps no state; the owner hands in the tabs.
class ConversationTabStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 36;
    static constexpr int columnWidth = 180;

    // Takes `newConversationButton` (the strip's trailing button) as its child.
    ConversationTabStrip(Qt::Orientation orientation, QWidget* newConversationButton, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }
    void setTabs(const QList<ConversationTab>& tabs);
    const QList<ConversationTab>& tabs() const { return m_tabs; }
    QList<ConversationTabItem*> items() const { return m_items; }
    QWidget* newConversationButton() const { return m_newButton; }

    std::function<void(int)> onPick;
    std::function<void(const QString&)> onClose;
    std::function<void(const QString&)> onRename;

    // The title a tab shows: the found conversation's title, else the thread id.
    static QString tabTitle(const QString& threadID, const std::optional<QString>& foundTitle);

private:
    void rebuild();

    Qt::Orientation m_orientation;
    QList<ConversationTab> m_tabs;
    QList<ConversationTabItem*> m_items;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QBoxLayout* m_tabsLayout = nullptr;
    QWidget* m_newButton = nullptr;
};
