#pragma once

#include "activity/CaptureProject.h"
#include "activity/ProactiveInboxItem.h"
#include "app/InboxTriageFilter.h"

#include <QDialog>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ActivityViewModel;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

// The "On my mind" panel: the notes inbox or the archived notes as cards with their actions, a
// triage filter, bulk filing of ticked notes, a new-project sheet and a short confirmation line.
// It owns no model and sends nothing: its creator hands it the lists and the callbacks.
// Its code lies in files by topic: construction, inputs and state here; the actions, the sheet
// and the item menu (ProactiveInboxViewActions.cpp); the cards and their pure rules
// (ProactiveInboxViewCards.cpp).
class ProactiveInboxView : public QWidget
{
    Q_OBJECT
public:
    using Completion = std::function<void()>;
    // Reports whether the backend confirmed the change.
    using Confirmation = std::function<void(bool)>;

    struct Callbacks
    {
        std::function<void(const ProactiveInboxItem&, Completion)> onEngage;
        std::function<void(const ProactiveInboxItem&, Completion)> onApprove;
        std::function<void(const ProactiveInboxItem&)> onDismiss;
        std::function<void(const ProactiveInboxItem&)> onDelete;
        // The confirmation messages ("Filed …", "Archived note", …) wait for the backend's answer.
        std::function<void(const ProactiveInboxItem&, const CaptureProject&, Confirmation)> onFile;
        std::function<void(const ProactiveInboxItem&, Confirmation)> onArchive;
        std::function<void(const ProactiveInboxItem&, Confirmation)> onUnarchive;
        std::function<void(const ProactiveInboxItem&)> onProcess;
        std::function<void(const QString&, const std::optional<ProactiveInboxItem>&)> onCreateProject;
        std::function<void()> onShowArchived;
    };

    // One tag chip of a card.
    struct InboxTagChip
    {
        QString id;
        QString label;
        QString accessibilityLabel;
        bool operator==(const InboxTagChip&) const = default;
    };

    static constexpr int panelWidth = 380;
    static constexpr int panelMaxHeight = 520;
    static constexpr int undoMessageMs = 4000;

    explicit ProactiveInboxView(Callbacks callbacks, QWidget* parent = nullptr);
    // A panel that follows the model's published lists.
    static ProactiveInboxView* forModel(ActivityViewModel* model, Callbacks callbacks, QWidget* parent = nullptr);

    // --- inputs --------------------------------------------------------------------------------
    void setItems(const QList<ProactiveInboxItem>& items);
    void setArchivedItems(const QList<ProactiveInboxItem>& items);
    void setArchivedLoading(bool loading);
    void setArchivedError(const std::optional<QString>& error);
    void setProjects(const QList<CaptureProject>& projects);
    void setLoading(bool loading);
    void setError(const std::optional<QString>& error);
    const QList<ProactiveInboxItem>& items() const { return m_items; }
    const QList<ProactiveInboxItem>& archivedItems() const { return m_archivedItems; }

    // --- state ---------------------------------------------------------------------------------
    InboxTriageFilter selectedFilter() const { return m_selectedFilter; }
    void setSelectedFilter(InboxTriageFilter filter);
    const QSet<QString>& selectedIDs() const { return m_selectedIDs; }
    bool isSelected(const ProactiveInboxItem& item) const { return m_selectedIDs.contains(item.id); }
    void setSelected(const ProactiveInboxItem& item, bool selected);
    const std::optional<QString>& loadingItemID() const { return m_loadingItemID; }
    const std::optional<QString>& lastUndoMessage() const { return m_lastUndoMessage; }
    const std::optional<ProactiveInboxItem>& projectTargetItem() const { return m_projectTargetItem; }
    const QString& newProjectName() const { return m_newProjectName; }
    void setNewProjectName(const QString& name);

    enum class Content { loading, error, list, empty };
    Content content() const;
    QList<ProactiveInboxItem> visibleItems() const;
    // Starts the leaving transition of a dismissed card that the list no longer holds.
    bool startCardLeaving();

    // --- actions -------------------------------------------------------------------------------
    void fileSelection(const CaptureProject& project);
    void approve(const ProactiveInboxItem& item);
    void engage(const ProactiveInboxItem& item);
    void dismissOrDelete(const ProactiveInboxItem& item);
    void startNewProject(const ProactiveInboxItem& item);
    void fileItem(const ProactiveInboxItem& item, const CaptureProject& project);
    void archiveItem(const ProactiveInboxItem& item);
    void unarchiveItem(const ProactiveInboxItem& item);
    void cancelNewProject();
    void createNewProject();
    bool canCreateProject() const;
    void showUndoMessage(const QString& text);
    void dismissUndoMessage();
    // The card's menu entries (also its context menu); the caller owns the menu.
    QMenu* makeItemMenu(const ProactiveInboxItem& item, QWidget* parent);

    static QList<InboxTagChip> tagChips(const QStringList& tags, int limit);
    // `text` capped at `limit` user-perceived characters, the last one an ellipsis.
    static QString cappedText(const QString& text, int limit);
    // Whether the card shows Approve / which discuss button / the preview box.
    static bool isPendingObservation(const ProactiveInboxItem& item);
    static bool showsApproveButton(const ProactiveInboxItem& item);
    enum class DiscussButton { none, prominent, bordered };
    static DiscussButton discussButton(const ProactiveInboxItem& item);

    // --- parts, for tests ----------------------------------------------------------------------------
    QLabel* selectionCountLabel() const { return m_selectionCount; }
    QComboBox* filterPicker() const { return m_filterPicker; }
    QToolButton* fileMenuButton() const { return m_fileButton; }
    QLabel* errorLine() const { return m_errorLine; }
    QLabel* stateTitle() const { return m_stateTitle; }
    QLabel* stateHint() const { return m_stateHint; }
    QWidget* undoBanner() const { return m_undoBanner; }
    QLabel* undoLabel() const { return m_undoLabel; }
    QDialog* newProjectSheet() const { return m_sheet; }
    QWidget* cardFor(const QString& id) const;
    QList<QWidget*> cards() const { return m_cards; }

signals:
    void contentRebuilt();

private:
    void rebuild();
    void refreshHeader();
    void restyle();
    QWidget* makeCard(const ProactiveInboxItem& item, bool last);
    QWidget* makeContentColumn(const ProactiveInboxItem& item, QWidget* parent);
    QWidget* makeActionColumn(const ProactiveInboxItem& item, QWidget* parent);
    void dropStaleLoadingItem();
    void showSheet();
    void closeSheet();
    Completion completionFor(const QString& itemID);

    Callbacks m_callbacks;
    QList<ProactiveInboxItem> m_items;
    QList<ProactiveInboxItem> m_archivedItems;
    bool m_archivedLoading = false;
    std::optional<QString> m_archivedError;
    QList<CaptureProject> m_projects;
    bool m_loading = false;
    std::optional<QString> m_error;

    std::optional<QString> m_loadingItemID;
    InboxTriageFilter m_selectedFilter = InboxTriageFilter::onMyMind;
    QSet<QString> m_selectedIDs;
    QString m_newProjectName;
    std::optional<ProactiveInboxItem> m_projectTargetItem;
    std::optional<QString> m_lastUndoMessage;
    quint64 m_undoSerial = 0;
    QSet<QString> m_shownCardIDs;
    bool m_hasShownList = false;
    // The item whose dismiss or delete was asked for: its card leaves animated once it is gone.
    QString m_leavingItemID;
    bool m_cardLeaving = false;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_selectionCount = nullptr;
    QComboBox* m_filterPicker = nullptr;
    QToolButton* m_fileButton = nullptr;
    QMenu* m_fileMenu = nullptr;
    QLabel* m_errorLine = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_statePanel = nullptr;
    QLabel* m_stateSymbol = nullptr;
    QLabel* m_stateTitle = nullptr;
    QLabel* m_stateHint = nullptr;
    QWidget* m_stateSpinner = nullptr;
    QScrollArea* m_listArea = nullptr;
    QWidget* m_listBody = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<QWidget*> m_cards;
    QFrame* m_undoBanner = nullptr;
    QLabel* m_undoLabel = nullptr;
    QPointer<QDialog> m_sheet;
    QLineEdit* m_sheetName = nullptr;
    QPushButton* m_sheetCreate = nullptr;
};
