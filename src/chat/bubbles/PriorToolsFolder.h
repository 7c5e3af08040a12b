#pragma once

#include "chat/bubbles/WorkPanelToolItem.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;
class ToolOutputPreviewView;

// The folded list of finished tools before a panel's featured one: closed, one line ("3 prior ·
// 1 failed"); open, a compact row per tool, each opening that tool's full output in place. The
// open states belong to the panel, so they survive hand-offs; the folder only reports toggles.
class PriorToolsFolder : public QWidget
{
    Q_OBJECT
public:
    explicit PriorToolsFolder(QWidget* parent = nullptr);

    void setState(const QList<WorkPanelToolItem>& items, bool expanded, const QSet<QUuid>& expandedPriorIDs,
                  int failureCount, const QString& threadID);

    bool isExpanded() const { return m_expanded; }
    const QSet<QUuid>& expandedPriorIDs() const { return m_expandedIDs; }
    const QList<WorkPanelToolItem>& items() const { return m_items; }

    // "3 prior tools", "3 prior tools, 1 failed", "3 prior tools, 2 failed".
    static QString accessibilityText(qsizetype count, int failureCount);
    // The failure part of the label: "1 failed", "2 failed"; empty for none.
    static QString failureText(int failureCount);

    // Opens or closes one row (asks the panel through expandedPriorIDsChanged).
    void toggleRow(const WorkPanelToolItem& item, bool isOpen);
    // The folder's own disclosure.
    void toggleExpanded();

    QToolButton* disclosureButton() const { return m_disclosure; }
    QLabel* countLabel() const { return m_count; }
    QLabel* failureLabel() const { return m_failure; }
    QWidget* rowsWidget() const { return m_rows; }
    QToolButton* rowButton(const QUuid& id) const;
    ToolOutputPreviewView* rowPreview(const QUuid& id) const;

signals:
    void expandedChanged(bool expanded);
    void expandedPriorIDsChanged(const QSet<QUuid>& ids);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row
    {
        QPointer<QWidget> widget;
        QPointer<QToolButton> button;
        QPointer<QLabel> icon;
        QPointer<QLabel> chevron;
        QPointer<ToolOutputPreviewView> preview;
    };

    void refresh();
    void updateRow(Row& row, const WorkPanelToolItem& item, bool open);

    QList<WorkPanelToolItem> m_items;
    bool m_expanded = false;
    QSet<QUuid> m_expandedIDs;
    int m_failureCount = 0;
    QString m_threadID;

    QWidget* m_label = nullptr;
    QToolButton* m_disclosure;
    QLabel* m_count;
    QLabel* m_prior;
    QLabel* m_dot;
    QLabel* m_failure;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    QHash<QUuid, Row> m_rowWidgets;
};
