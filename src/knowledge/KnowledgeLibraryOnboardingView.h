#pragma once

#include "design/KavoTheme.h"

#include <QWidget>

class KnowledgeLibraryDropBox;
class QLabel;
class QPushButton;

// The empty library's welcome: what the library is, "Add Documents" and the drop box.
class KnowledgeLibraryOnboardingView : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeLibraryOnboardingView(QWidget* parent = nullptr);

    KnowledgeLibraryDropBox* dropBox() const { return m_dropBox; }
    QPushButton* addButton() const { return m_addButton; }
    void setTheme(const KavoTheme& theme);

signals:
    void addDocumentsRequested();

private:
    QLabel* m_symbol;
    QLabel* m_headline;
    QLabel* m_privacyIcon;
    QLabel* m_privacy;
    QPushButton* m_addButton;
    KnowledgeLibraryDropBox* m_dropBox;
    QLabel* m_note;
};
