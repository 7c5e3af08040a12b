#pragma once

#include "dashboard/DashboardTilePayload.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class DashboardViewModel;
class QLabel;
class QPushButton;
class QTableWidget;

// The news feeds editor: up to 8 feeds as an editable table of title and URL, validated on
// "Save" and handed to the dashboard model, which posts them.
class DashboardNewsFeedsEditorView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFeedLimit = 8;

    DashboardNewsFeedsEditorView(DashboardViewModel* viewModel, std::function<void()> onClose, QWidget* parent = nullptr);

    const QList<DashboardNewsFeedEntry>& rows() const { return m_rows; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool isSaving() const { return m_isSaving; }

    void loadRows();
    void addFeed();
    void removeFeeds(const QSet<QUuid>& selection);
    void removeSelectedFeeds();
    void restoreDefaults();
    void editRow(int row, const std::optional<QString>& title, const std::optional<QString>& url);
    void save();

private:
    void setErrorMessage(const std::optional<QString>& message);
    void refreshTable();
    void updateButtons();
    QSet<QUuid> selectedIDs() const;

    QPointer<DashboardViewModel> m_viewModel;
    std::function<void()> m_onClose;
    QList<DashboardNewsFeedEntry> m_rows;
    std::optional<QString> m_errorMessage;
    bool m_isSaving = false;
    bool m_fillingTable = false;
    QTableWidget* m_table = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_save = nullptr;
};

// Opens the editor in a small window above the dashboard panel; one at a time.
class DashboardNewsFeedsWindowController : public QObject
{
    Q_OBJECT
public:
    // Closes an open editor and opens a new one that starts from the model's current feeds.
    static void present(DashboardViewModel* viewModel, QWidget* dashboardPanel);
    static QWidget* presentedWindow();

    // Where the window's frame is kept between openings.
    static constexpr const char* frameAutosaveName = "KavoDashboardNewsFeedsWindow";

private:
    using QObject::QObject;
    void show(DashboardViewModel* viewModel, QWidget* dashboardPanel);
    void close();

    QPointer<QWidget> m_window;
};
