#pragma once

#include "design/KavoTheme.h"

#include <QWidget>

class KnowledgeLibraryDropBox;
class QLabel;
class QPushButton;
class QScrollArea;

// The empty library's welcome: what the library is, "Add Documents" and the drop box.
class KnowledgeLibraryOnboardingView : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeLibraryOnboardingView(QWidget* parent = nullptr);

    KnowledgeLibraryDropBox* dropBox() const { return m_dropBox; }
    QPushButton* addButton() const { return m_addButton; }
    void setTheme(const KavoTheme& theme);

    // What the welcome needs uncovered: the part a floating chat pane covers is no part of it.
    QSize minimumSizeHint() const override;

signals:
    void addDocumentsRequested();

protected:
    bool event(QEvent* event) override;

private:
    // Centres the welcome in the part of the column a floating chat pane leaves free.
    void keepClearOfInspector();

    QScrollArea* m_scroll;
    QLabel* m_symbol;
    QLabel* m_headline;
    QLabel* m_privacyIcon;
    QLabel* m_privacy;
    QPushButton* m_addButton;
    KnowledgeLibraryDropBox* m_dropBox;
    QLabel* m_note;
};
