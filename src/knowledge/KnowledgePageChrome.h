#pragma once

#include "design/KavoTheme.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

// The original view's page bar: previous, the page number field, "Page x of y", next. It keeps
// no page of its own: requests go out through pageChangeRequested and come back by setPage.
class KnowledgePageChrome : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgePageChrome(QWidget* parent = nullptr);

    void setPage(qint64 currentPage, qint64 pageCount);
    void setTheme(const KavoTheme& theme);
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QLineEdit* pageField() const { return m_field; }
    QString pageText() const;

signals:
    void pageChangeRequested(qint64 page);

private:
    qint64 m_page = 1;
    qint64 m_count = 0;
    QToolButton* m_previous;
    QLineEdit* m_field;
    QLabel* m_text;
    QToolButton* m_next;
};
