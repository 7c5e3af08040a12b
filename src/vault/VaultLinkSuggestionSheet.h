#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class VaultGraphNoteList;
class VaultGraphSheetModel;

// The link suggestion sheet: notes not linked to the open note that share its words, most
// shared first; a click on one opens it through the column.
class VaultLinkSuggestionSheet : public QDialog
{
    Q_OBJECT
public:
    VaultLinkSuggestionSheet(VaultGraphSheetModel* model, QString noteTitle,
                             std::function<void(const QString&)> openNote, QWidget* parent = nullptr);

    void setNoteTitle(const QString& title);
    QLabel* statusLabel() const { return m_status; }
    VaultGraphNoteList* list() const { return m_list; }

private:
    void refresh();

    QPointer<VaultGraphSheetModel> m_model;
    QLabel* m_noteTitle = nullptr;
    QLabel* m_status = nullptr;
    VaultGraphNoteList* m_list = nullptr;
};
