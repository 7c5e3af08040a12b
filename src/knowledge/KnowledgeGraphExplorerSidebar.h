#pragma once

#include "knowledge/KnowledgeGraphStats.h"

#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class KnowledgeLibraryViewModel;
class QPushButton;
class QTabBar;
class QVBoxLayout;

// The review column of the graph explorer: the library's name and link counts, the layer
// picker, the bulk suggestion operations, the focus node's neighbours and the pending link
// suggestions, each confirmed or dismissed on its own. Everything comes from the view model.
class KnowledgeGraphExplorerSidebar : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeGraphExplorerSidebar(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    // "12 links · 3 to review · 40 excerpts indexed · 5 concepts".
    static QString countLine(const KnowledgeGraphStats& stats);
    static QString emptyTitle(const std::optional<KnowledgeGraphStats>& stats);
    static QString emptyDescription(const std::optional<KnowledgeGraphStats>& stats, const QString& layer);
    static QString dismissAllMessage(qint64 pending, const std::optional<QString>& folderLabel);

    QTabBar* layerPicker() const { return m_layers; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* approveButton() const { return m_approve; }
    QPushButton* dismissAllButton() const { return m_dismissAll; }
    QWidget* listArea() const { return m_list; }
    // The dismiss-all confirmation while it is up.
    QMessageBox* dismissAllConfirmation() const { return m_confirm; }
    bool edgeRequestRunning(const QString& edgeID) const { return m_edgesInFlight.contains(edgeID); }

private:
    void rebuild();
    void buildHeader(QVBoxLayout* header);
    void buildList(QVBoxLayout* list);
    void reactToModelChanges();
    void chooseLayer(int index);
    void askDismissAll();
    void startEdgeRequest(const QString& edgeID, bool confirm);
    void finishEdgeRequest(const QString& edgeID);
    void focusNode(const QString& nodeID);

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    QWidget* m_header = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_list = nullptr;
    QTabBar* m_layers = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_approve = nullptr;
    QPushButton* m_dismissAll = nullptr;
    QPointer<QMessageBox> m_confirm;
    QSet<QString> m_edgesInFlight;
    QString m_lastLayer;
    bool m_lastShowAll = false;
    bool m_rebuilding = false;
};
