#pragma once

#include "window/SearchAllState.h"
#include "window/search/SearchAllPresentation.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>

class AccessibleAnnouncement;
class BackendEndpoint;
class InlineSpinner;
class QAbstractButton;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QNetworkAccessManager;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QStringListModel;
class QToolButton;
class SearchAllEmptyView;
class SearchResultListModel;
class SearchResultRowDelegate;
class SearchRoleChip;
class SearchScopePicker;
class SearchSaveSheet;
class UserDefaults;

// The global search sheet: a search bar, the scope picker with role chips and a count, and the
// conversation hits, the memory lines or the empty view with saved and recent searches. It
// shows its SearchAllState and forwards every control to it; nothing is fetched until the user
// submits. Escape and the close button dismiss it, as does opening a hit.
class SearchAllView : public QWidget
{
    Q_OBJECT
public:
    // `navigateToSearchResult` receives an opened hit's thread id, message index and parent
    // thread id, before the sheet closes.
    SearchAllView(BackendEndpoint* backend, SearchAllState::Navigate navigateToSearchResult,
                  QWidget* parent = nullptr, UserDefaults* defaults = nullptr, QNetworkAccessManager* session = nullptr);
    ~SearchAllView() override;

    // Closes the presenting sheet; without one the view closes itself.
    std::function<void()> dismiss;

    // Shows the sheet window-modally over `window`, in that window's layout.
    static QDialog* present(QWidget* window, BackendEndpoint* backend, SearchAllState::Navigate navigateToSearchResult);

    SearchAllState* state() const { return m_state; }
    SearchAllContent shownContent() const { return m_content; }

    QLineEdit* searchField() const { return m_field; }
    InlineSpinner* spinner() const { return m_spinner; }
    QToolButton* clearButton() const { return m_clear; }
    QToolButton* saveButton() const { return m_save; }
    QPushButton* searchButton() const { return m_search; }
    QToolButton* closeButton() const { return m_close; }
    QAbstractButton* scopeSegment(SearchAllScope scope) const;
    SearchRoleChip* roleChip(SearchRoleFilter role) const;
    QLabel* countLabel() const { return m_count; }
    QListView* resultList() const { return m_resultList; }
    SearchResultListModel* resultModel() const { return m_resultModel; }
    QListView* memoryList() const { return m_memoryList; }
    QStringListModel* memoryModel() const { return m_memoryModel; }
    SearchAllEmptyView* emptyView() const { return m_emptyView; }
    // The save-search sheet and its dialog, once it was first opened.
    SearchSaveSheet* saveSheet() const { return m_saveSheet; }
    QDialog* saveSheetDialog() const { return m_saveDialog; }

    // The memory lines selected in the list, one per line, as copied.
    QString selectedMemoryText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildSearchBar(QWidget* bar);
    void buildScopeRow(QWidget* row);
    void buildContent();
    void refresh();
    void refreshResults();
    void refreshContent();
    void refreshSaveSheet();
    void applyTheme();
    void dismissSheet();
    void copyMemorySelection();
    // Makes hit `row` the list's current and selected one.
    void selectResult(int row);

    SearchAllState* m_state = nullptr;

    QLabel* m_magnifier = nullptr;
    QLineEdit* m_field = nullptr;
    InlineSpinner* m_spinner = nullptr;
    QToolButton* m_clear = nullptr;
    QToolButton* m_save = nullptr;
    QPushButton* m_search = nullptr;
    QToolButton* m_close = nullptr;
    SearchScopePicker* m_scopePicker = nullptr;
    QList<SearchRoleChip*> m_chips;
    QLabel* m_count = nullptr;
    AccessibleAnnouncement* m_announcement = nullptr;
    bool m_wasSearching = false;
    QFrame* m_divider = nullptr;
    QStackedWidget* m_stack = nullptr;
    QListView* m_resultList = nullptr;
    SearchResultListModel* m_resultModel = nullptr;
    SearchResultRowDelegate* m_resultDelegate = nullptr;
    QWidget* m_memoryPage = nullptr;
    QListView* m_memoryList = nullptr;
    QStringListModel* m_memoryModel = nullptr;
    QScrollArea* m_emptyScroll = nullptr;
    SearchAllEmptyView* m_emptyView = nullptr;
    QDialog* m_saveDialog = nullptr;
    SearchSaveSheet* m_saveSheet = nullptr;

    SearchAllContent m_content = SearchAllContent::startView;
    // What the lists show, so a change of anything else leaves them alone.
    QList<QUuid> m_shownHitIDs;
    SearchRoleFilter m_shownRole = SearchRoleFilter::all;
    QString m_shownMemoryText;
};
