#pragma once

#include "app/PreferencesViewModel.h"
#include "platform/OwnedTask.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class PaneAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

// One of the Background pane's list boxes: the backend's watchlist of pages or its feeds, with a
// sheet to add an entry and a button to remove the selected one; every good change reloads it.
class BackgroundListBox : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Watchlist, Feeds };
    // A row as shown: entries without a string "id" are dropped.
    struct Item
    {
        QString id;
        QString url;
        QString label;
        QString lastChecked; // watchlist only
        bool operator==(const Item&) const = default;
    };

    BackgroundListBox(Kind kind, PreferencesViewModel* viewModel, QWidget* parent = nullptr);
    ~BackgroundListBox() override;

    static QList<Item> items(const QList<QJsonObject>& entries, Kind kind);

    // Fetches the list; ends with `loaded`.
    QCoro::Task<> load(CancelToken token);
    // The empty list's text depends on whether watchlist monitoring is on.
    void setMonitoringEnabled(bool enabled);

    QList<Item> shownItems() const { return m_items; }
    std::optional<QString> actionError() const { return m_actionError; }
    QString emptyText() const;
    QListWidget* list() const { return m_list; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    // The add sheet while it is open.
    QDialog* addSheet() const { return m_sheet; }
    QLineEdit* sheetURLField() const { return m_sheetURL; }
    QLineEdit* sheetLabelField() const { return m_sheetLabel; }
    QPushButton* sheetAddButton() const { return m_sheetAdd; }

    void openAddSheet();
    void submitAdd();
    void cancelAdd();
    void removeSelected();

signals:
    void loaded();
    void changeFinished();

private:
    void refresh();
    void fillRows();
    void refreshSheet();
    QCoro::Task<PreferencesViewModel::LoadResult> fetchEntries(PreferencesViewModel* model, CancelToken token);
    QCoro::Task<PreferencesViewModel::ChangeResult> addEntry(PreferencesViewModel* model, CancelToken token,
                                                             const QString& url, const QString& label);
    QCoro::Task<PreferencesViewModel::ChangeResult> removeEntry(PreferencesViewModel* model, CancelToken token,
                                                                const QString& id);

    Kind m_kind;
    QPointer<PreferencesViewModel> m_viewModel;
    QList<QJsonObject> m_entries;
    QList<Item> m_items;
    bool m_loading = false;
    bool m_monitoring = false;
    std::optional<QString> m_selectedID;
    std::optional<QString> m_actionError;
    QString m_draftURL;
    QString m_draftLabel;
    bool m_addInProgress = false;
    std::optional<QString> m_addError;

    QStackedWidget* m_area = nullptr;
    QProgressBar* m_spinner = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    QLabel* m_errorLine = nullptr;
    QPointer<QDialog> m_sheet;
    QLineEdit* m_sheetURL = nullptr;
    QLineEdit* m_sheetLabel = nullptr;
    QPushButton* m_sheetAdd = nullptr;
    QLabel* m_sheetError = nullptr;
    QProgressBar* m_sheetBusy = nullptr;
    // Declared last: cancelled before the rest goes.
    std::unique_ptr<PaneAction> m_changes;
};
