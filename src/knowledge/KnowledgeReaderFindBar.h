#pragma once

#include "design/KavoTheme.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class QPushButton;

// The reader's find bar: the query, "3 of 12" (with "in loaded text" while more of the document
// is to come), previous and next match and "Done". Matching and stepping are the model's.
class KnowledgeReaderFindBar : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeReaderFindBar(QWidget* parent = nullptr);

    // The status: the active position of the matches, "No matches" once two characters are typed.
    static QString statusText(const QString& typedQuery, qsizetype matchCount, std::optional<qsizetype> activeIndex,
                              bool moreToLoad);

    void setState(const QString& query, qsizetype matchCount, std::optional<qsizetype> activeIndex, bool moreToLoad);
    void focusField();
    QLineEdit* field() const { return m_field; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QPushButton* doneButton() const { return m_done; }
    QString status() const;
    void setTheme(const KavoTheme& theme);

signals:
    void queryEdited(const QString& query);
    void stepRequested(bool forward);
    void closeRequested();

private:
    QLineEdit* m_field;
    QLabel* m_status;
    QToolButton* m_previous;
    QToolButton* m_next;
    QPushButton* m_done;
};
