#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

// The end of the Results header in edit mode: "Unsaved changes", Cancel and Save (Ctrl+S).
class ResultsEditingControls : public QWidget
{
    Q_OBJECT
public:
    explicit ResultsEditingControls(QWidget* parent = nullptr);

    void setState(bool editing, bool unsavedChanges, bool saving);

    QLabel* unsavedLabel() const { return m_unsaved; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }

signals:
    void cancelRequested();
    void saveRequested();

private:
    QLabel* m_unsaved = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

// The end of the Results header outside edit mode: Edit (when the item can be edited), Copy,
// Export… with its Word entry, and the More actions menu, which the column fills as it opens.
class ResultsActionButtons : public QWidget
{
    Q_OBJECT
public:
    explicit ResultsActionButtons(QWidget* parent = nullptr);

    void setState(bool editOffered, bool wordEnabled, bool saving);

    QPushButton* editButton() const { return m_edit; }
    QToolButton* copyButton() const { return m_copy; }
    QToolButton* exportButton() const { return m_export; }
    QAction* wordAction() const { return m_word; }
    QToolButton* moreButton() const { return m_more; }
    QMenu* moreMenu() const { return m_moreMenu; }

signals:
    void editRequested();
    void copyRequested();
    void exportRequested();
    void wordRequested();
    // The More menu is about to open: the column fills it as things stand now.
    void moreMenuAboutToShow(QMenu* menu);

private:
    QPushButton* m_edit = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_export = nullptr;
    QAction* m_word = nullptr;
    QToolButton* m_more = nullptr;
    QMenu* m_moreMenu = nullptr;
};
