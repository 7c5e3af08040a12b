#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;
class VaultEditorFindModel;

// The find row above the note body: the "Find" field, "n of m" or "No matches", Previous, Next
// and Done. It shows the model and reports the user's actions through its callbacks.
class VaultEditorFindBar : public QWidget
{
    Q_OBJECT
public:
    VaultEditorFindBar(VaultEditorFindModel* model, std::function<void(const QString&)> onQueryChange,
                       std::function<void(bool forward)> onNext, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* doneButton() const { return m_done; }

    void focusField();
    // Done and Escape: clears the search and reports the empty query.
    void dismiss();

private:
    void refresh();
    void restyle();

    QPointer<VaultEditorFindModel> m_model;
    std::function<void(const QString&)> m_onQueryChange;
    std::function<void(bool)> m_onNext;
    QLineEdit* m_field = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_done = nullptr;
};
