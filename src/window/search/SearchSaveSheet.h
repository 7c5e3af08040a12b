#pragma once

#include "window/SearchAllState.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The "Save Search" sheet: a name field over the query and role filter being saved, with
// Cancel and a default Save that stays disabled while the trimmed name is empty. It lives in a
// dialog, whose Return presses the default button.
class SearchSaveSheet : public QWidget
{
    Q_OBJECT
public:
    explicit SearchSaveSheet(QWidget* parent = nullptr);

    // The state the sheet shows: the name field (left alone while it already holds `name`,
    // so typing keeps its cursor), the query as typed and the role filter's label.
    void setSheetContent(const QString& name, const QString& query, SearchRoleFilter role);
    void setColors(const QColor& primary, const QColor& secondary);

    QLineEdit* nameField() const { return m_name; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString queryText() const;
    QString roleText() const;

signals:
    void nameEdited(const QString& name);
    void cancelled();
    void saveRequested();

private:
    void updateSaveEnabled();

    QLineEdit* m_name = nullptr;
    QLabel* m_query = nullptr;
    QLabel* m_role = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QList<QLabel*> m_secondaryLabels;
    QString m_queryText;
};
