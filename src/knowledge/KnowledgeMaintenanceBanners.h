#pragma once

#include "design/KavoTheme.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class CancelToken;
class KnowledgeLibraryViewModel;
class QLabel;
class QPushButton;

// Under the reading progress, up to four fixable conditions of the selected folder, in this
// order: documents changed on disk, an interrupted import, search and graph out of step, and a
// search setup that gave up. Each offers the model operation that fixes it.
class KnowledgeMaintenanceBanners : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeMaintenanceBanners(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    QWidget* changedOnDisk() const { return m_changed; }
    QLabel* changedText() const { return m_changedText; }
    QWidget* interruptedImport() const { return m_interrupted; }
    QLabel* interruptedText() const { return m_interruptedText; }
    QWidget* reconcile() const { return m_reconcile; }
    QLabel* reconcileText() const { return m_reconcileText; }
    QWidget* searchSetup() const { return m_searchSetup; }
    QPushButton* settingsButton() const { return m_settings; }
    QPushButton* retryButton() const { return m_retry; }
    void setTheme(const KavoTheme& theme);

private:
    void refresh();
    QWidget* bannerRow(const QString& symbol, QLabel* text, const QList<QPushButton*>& buttons, bool buttonsBelow);

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    QLabel* m_changedText;
    QWidget* m_changed;
    QLabel* m_interruptedText;
    QWidget* m_interrupted;
    QLabel* m_reconcileText;
    QWidget* m_reconcile;
    QLabel* m_searchSetupText;
    QPushButton* m_retry;
    QPushButton* m_settings;
    QWidget* m_searchSetup;
};
