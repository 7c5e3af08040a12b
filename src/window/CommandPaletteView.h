#pragma once

#include "window/PaletteAction.h"

#include <QList>
#include <QWidget>

#include <functional>

class AccessibleAnnouncement;

class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;

// The keyboard-driven palette sheet: a search field over the ranked actions and conversations,
// Up and Down move the highlight (wrapping), Return runs it, Escape closes. It owns only its
// query, its highlight and its field's focus; what a row does is the host's callbacks.
class CommandPaletteView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int paletteWidth = 620;
    static constexpr int paletteHeight = 440;

    CommandPaletteView(QList<Conversation> conversations, QList<PaletteAction> actions,
                       std::function<void(const Conversation&)> onOpenConversation,
                       std::function<void(const PaletteAction&)> onRunAction, QWidget* parent = nullptr);

    // Closes the presenting sheet; without one the view closes itself.
    std::function<void()> dismiss;

    // Shows the palette window-modally over `window`; the sheet deletes itself when closed.
    static QDialog* present(QWidget* window, QList<Conversation> conversations, QList<PaletteAction> actions,
                            std::function<void(const Conversation&)> onOpenConversation,
                            std::function<void(const PaletteAction&)> onRunAction);

    QString query() const;
    void setQuery(const QString& query);
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    // The current result list, ranked anew on every call.
    QList<PaletteItem> filteredItems() const;
    void moveSelection(int step);
    void activateSelection();
    // Return, keypad Enter, Escape, Up and Down; true when the key was consumed.
    bool handleKey(int key);

    QLineEdit* searchField() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }
    QListView* resultList() const { return m_list; }
    QLabel* countLabel() const { return m_count; }
    bool showsEmptyState() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();
    void applyTheme();
    // Makes the highlighted row the list's selected row, and scrolls it into view.
    void markCurrentRow();
    // The id of the highlighted row's entry; empty while nothing matches.
    QString highlightedID() const;

    QList<Conversation> m_conversations;
    QList<PaletteAction> m_actions;
    std::function<void(const Conversation&)> m_onOpenConversation;
    std::function<void(const PaletteAction&)> m_onRunAction;
    int m_selectedIndex = 0;

    QLineEdit* m_field = nullptr;
    QToolButton* m_clear = nullptr;
    QLabel* m_commandIcon = nullptr;
    QStackedWidget* m_results = nullptr;
    QListView* m_list = nullptr;
    QStandardItemModel* m_model = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_count = nullptr;
    // Tells "No matches" once as typing leaves no row: no row is heard then, only the field.
    AccessibleAnnouncement* m_noMatches = nullptr;
};
