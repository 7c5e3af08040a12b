#pragma once

#include "design/KavoTheme.h"
#include "knowledge/KnowledgeSearchHitRow.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>

class InlineSpinner;
class KnowledgeLibraryViewModel;
class KnowledgePDFThumbnailRail;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The knowledge workspace's inspector: "Show Graph", why no original was kept, the original's
// page thumbnails, documents related to the selected one and the folders that share a topic.
class KnowledgeLibraryInspector : public QScrollArea
{
    Q_OBJECT
public:
    explicit KnowledgeLibraryInspector(KnowledgeLibraryViewModel* viewModel, int relatedDisplayLimit = 5,
                                       QWidget* parent = nullptr);

    // Asks the model for the related documents of the selection (folder|document); called when
    // the pane comes on screen and whenever that pair changes.
    void setRelatedLoader(std::function<void(const QString& reloadKey)> loader) { m_relatedLoader = std::move(loader); }

    QPushButton* showGraphButton() const { return m_showGraph; }
    QLabel* skipNote() const { return m_skipNote; }
    QWidget* pagesSection() const { return m_pages; }
    KnowledgePDFThumbnailRail* pageRail() const { return m_rail; }
    QString relatedText() const;
    QList<QPushButton*> relatedRows() const { return m_relatedRows; }
    QPushButton* exploreButton() const { return m_explore; }
    QList<QPushButton*> alsoInRows() const { return m_alsoInRows; }
    void setTheme(const KavoTheme& theme);

signals:
    void showGraphRequested();
    void exploreConnectionsRequested();
    void hitActivated(const KnowledgeSearchHitRow& hit);
    void pageSelected(qint64 page);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshRelated();
    void refreshAlsoIn();
    void reloadRelatedIfNeeded(bool force);
    void openFolder(const QString& slug);

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    int m_relatedDisplayLimit;
    std::function<void(const QString&)> m_relatedLoader;
    QString m_reloadKey;
    quint64 m_railGeneration = 0;
    KavoTheme m_theme = KavoTheme::standard();

    QPushButton* m_showGraph;
    QLabel* m_skipNote;
    QWidget* m_pages;
    QLabel* m_pagesHeader;
    KnowledgePDFThumbnailRail* m_rail;
    QWidget* m_related;
    QVBoxLayout* m_relatedLayout;
    QWidget* m_relatedLoading;
    InlineSpinner* m_relatedSpinner;
    QLabel* m_relatedLoadingText;
    QLabel* m_relatedMessage;
    QList<QPushButton*> m_relatedRows;
    QPushButton* m_explore;
    QWidget* m_alsoIn;
    QVBoxLayout* m_alsoInLayout;
    QLabel* m_alsoInHeader;
    QList<QPushButton*> m_alsoInRows;
};
