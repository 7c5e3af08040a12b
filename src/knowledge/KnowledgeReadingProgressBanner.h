#pragma once

#include "design/KavoTheme.h"

#include <QPointer>
#include <QWidget>

class InlineSpinner;
class KnowledgeLibraryViewModel;
class QLabel;
class QProgressBar;
class QPushButton;

// While the selected folder is being read: what is read, the current file, the progress, a
// hint of what to expect and Pause (Stop for a summary regeneration); the first add greets.
class KnowledgeReadingProgressBanner : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeReadingProgressBanner(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    // The hint under the bar for a job labelled `label`.
    static QString progressHint(const QString& label, bool summaryJob, bool backendOutdated, const QString& backendRev);

    QLabel* greetingTitle() const { return m_greetingTitle; }
    QLabel* label() const { return m_label; }
    QLabel* currentFile() const { return m_currentFile; }
    QPushButton* pauseButton() const { return m_pause; }
    QProgressBar* progressBar() const { return m_bar; }
    QLabel* caption() const { return m_caption; }
    void setTheme(const KavoTheme& theme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    KavoTheme m_theme = KavoTheme::standard();
    bool m_intro = false;
    QLabel* m_greetingTitle;
    QLabel* m_greetingText;
    InlineSpinner* m_spinner;
    QLabel* m_label;
    QLabel* m_currentFile;
    QPushButton* m_pause;
    QProgressBar* m_bar;
    QLabel* m_caption;
};
