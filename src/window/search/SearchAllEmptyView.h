#pragma once

#include "window/SearchAllState.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
class SearchShortcutRow;

// The search sheet's empty view of the conversations scope: the start view with the saved and
// recent searches, the no-matches line, or the line saying the role filter hides every hit.
class SearchAllEmptyView : public QWidget
{
    Q_OBJECT
public:
    explicit SearchAllEmptyView(QWidget* parent = nullptr);

    void showStart(const QList<SavedSearch>& saved, const QStringList& recents);
    void showNoMatches(const QString& query);
    void showHiddenByRole(SearchRoleFilter role, const QString& query);
    void setColors(const QColor& primary, const QColor& secondary, const QColor& tertiary);

    QString messageText() const;
    QString hintText() const;
    QPushButton* showAllRolesButton() const { return m_showAllRoles; }
    QPushButton* clearRecentsButton() const { return m_clearRecents; }
    bool isSavedSectionShown() const;
    bool isRecentSectionShown() const;
    QList<SearchShortcutRow*> savedRows() const { return m_savedRows; }
    QList<SearchShortcutRow*> recentRows() const { return m_recentRows; }

signals:
    void savedSearchClicked(const SavedSearch& saved);
    void deleteSavedSearchRequested(const QUuid& id);
    void recentSearchClicked(const QString& query);
    void clearRecentsClicked();
    void showAllRolesClicked();

private:
    QWidget* makeSection(const QString& title, QPushButton* trailing, QWidget*& block, QVBoxLayout*& rows);
    void setSaved(const QList<SavedSearch>& saved);
    void setRecents(const QStringList& recents);
    void showSaved(bool shown, bool recentsShown);
    void applyRowColors();

    QLabel* m_icon = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_showAllRoles = nullptr;
    QWidget* m_savedSection = nullptr;
    QWidget* m_savedBlock = nullptr;
    QVBoxLayout* m_savedLayout = nullptr;
    QWidget* m_recentSection = nullptr;
    QWidget* m_recentBlock = nullptr;
    QVBoxLayout* m_recentLayout = nullptr;
    QPushButton* m_clearRecents = nullptr;
    QList<SearchShortcutRow*> m_savedRows;
    QList<SearchShortcutRow*> m_recentRows;
    QList<SavedSearch> m_saved;
    QStringList m_recents;
    bool m_rowsBuilt = false;
    QColor m_primary;
    QColor m_secondary;
    QColor m_tertiary;
};
