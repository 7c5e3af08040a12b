#pragma once

#include "vault/VaultInsightsRecords.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class VaultInsightsPanelModel;

// The insights panels: one button per analysis mode (the current one checked and semibold), a
// status line, the trends sentence, and the mode's notes or themes; a click on a note opens it.
class VaultInsightsPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int noteIDRole = Qt::UserRole + 1;
    static constexpr int themeIDRole = Qt::UserRole + 2;

    VaultInsightsPanel(VaultInsightsPanelModel* model, std::function<void(const QString&)> onOpenNote,
                       QWidget* parent = nullptr);

    QToolButton* modeButton(VaultInsightsMode mode) const { return m_modeButtons.value(mode); }
    QLabel* statusLabel() const { return m_status; }
    QLabel* totalsLabel() const { return m_totals; }
    QTreeWidget* rows() const { return m_rows; }

private:
    void refresh();
    void addNotes(QTreeWidgetItem* parent, const QList<VaultAnalysisNoteRow>& notes);
    void addHeader(const QString& title);
    void rowClicked(QTreeWidgetItem* item);

    QPointer<VaultInsightsPanelModel> m_model;
    std::function<void(const QString&)> m_onOpenNote;
    QHash<VaultInsightsMode, QToolButton*> m_modeButtons;
    QLabel* m_status = nullptr;
    QLabel* m_totals = nullptr;
    QTreeWidget* m_rows = nullptr;
};
