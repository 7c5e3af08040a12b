#pragma once

#include "design/KavoTheme.h"
#include "kanban/KanbanTask.h"

#include <QColor>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class KanbanCard;
class KanbanRollingCount;
class KanbanViewModel;
class QLabel;

class QMimeData;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;
class SubagentTracker;

// One lane of the board: the tasks of one status under a header with the lane's title and
// count (and, for finished work, a clear button), and the drop target that moves a dragged task
// into the lane's status. Cards are kept per task id and reused while the task stays here.
class KanbanColumn : public QWidget
{
    Q_OBJECT
public:
    KanbanColumn(const QString& status, KanbanViewModel* viewModel, QWidget* parent = nullptr);

    const QString& status() const { return m_status; }
    // The lane's tasks in display order; `arriving` cards play their arrival when first built.
    void setTasks(const QList<KanbanTask>& tasks, const QSet<QString>& arriving, bool arrivalHighlightEnabled);
    // The lane shows only part of its status (a profile row or filter, a conversation or batch
    // filter, the 50-card cap): the clear dialog then says that every task of the status goes.
    void setShowsPartOfStatus(bool partial) { m_partial = partial; }
    bool showsPartOfStatus() const { return m_partial; }
    void setPromoteFlashActive(bool active);
    bool isPromoteFlashActive() const { return m_flashActive; }
    qreal flashOpacity() const { return m_flashOpacity; }
    void setSubagentTracker(SubagentTracker* tracker);
    // The opaque colour the lane lies on: it then paints its rounded corners over it itself, so
    // the board need not fill its background under the lane first.
    void setBackdrop(const QColor& color);

    std::function<void(const QString&)> onCardMaterialized;
    // A card was built for a task new to the lane, or is about to go (still in place).
    std::function<void(const QString&, KanbanCard*)> onCardAdded;
    std::function<void(const QString&, KanbanCard*)> onCardLeaving;
    std::function<void(const QString&)> onSelect;
    // Left or Right pressed on the lane's cards or its empty text: -1 or 1, the lane beside.
    std::function<void(int)> onStepToLane;
    // Gives the keys to the lane: its card Tab lands on, or its "Empty" text.
    void takeKeys();

    KanbanCard* card(const QString& taskID) const { return m_cards.value(taskID); }
    QStringList cardOrder() const { return m_order; }
    QToolButton* clearButton() const { return m_clearButton; }
    QMessageBox* clearDialog() const { return m_clearDialog; }
    QString countText() const;
    bool showsEmpty() const;
    // Refuses or accepts one drop of dragged tasks; an accepted one moves the first task here.
    bool handleDrop(const QMimeData* mime);

    static QString laneTitle(const QString& status);
    static QColor laneColor(const QString& status, const KavoTheme& theme, KavoAppearance appearance);
    static bool acceptsDrops(const QString& status);
    static bool offersClear(const QString& status);
    static QString clearToolTip(const QString& status);
    static QString clearAccessibleName(const QString& status);
    static QString clearAccessibleHint(const QString& status);
    static QString clearDialogTitle(const QString& status, qsizetype count, bool partial = false);
    static QString clearDialogMessage(const QString& status, bool partial = false);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void restyle();
    void confirmClear();
    void updateDragPermissions();
    KanbanCard* makeCard(const KanbanTask& task, bool arrives);

    QString m_status;
    QPointer<KanbanViewModel> m_viewModel;
    QPointer<SubagentTracker> m_tracker;
    QList<KanbanTask> m_tasks;
    QHash<QString, KanbanCard*> m_cards;
    QStringList m_order;
    bool m_flashActive = false;
    bool m_partial = false;
    qreal m_flashOpacity = 0;
    QColor m_backdrop;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_clearButton = nullptr;
    KanbanRollingCount* m_count = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_cardHost = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QVariantAnimation* m_flashAnimation = nullptr;
    QPointer<QMessageBox> m_clearDialog;
};
