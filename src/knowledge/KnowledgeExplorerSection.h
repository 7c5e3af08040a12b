#pragma once

#include "design/KavoTheme.h"
#include "knowledge/KnowledgeExplorerRowList.h"

#include <QWidget>

class InlineSpinner;
class QLabel;
class QVBoxLayout;

// One section of the explorer's sidebar: an optional header, then a loading row or an empty
// text, the rows, an optional hint after them, and an optional footer.
class KnowledgeExplorerSection : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeExplorerSection(const QString& header, const QString& footer, QWidget* parent = nullptr);

    KnowledgeExplorerRowList* rows() const { return m_rows; }
    QVBoxLayout* extraLayout() const { return m_extra; }
    // Shows the loading row with `text`, else the empty text when non-empty, else neither.
    void setBodyState(const QString& loadingText, const QString& emptyText);
    void setHint(const QString& hint);
    void setTheme(const KavoTheme& theme);

    QString headerText() const;
    QString footerText() const;
    bool isLoadingShown() const;
    QString loadingText() const;
    QString emptyText() const;
    QString hintText() const;

private:
    QLabel* m_header = nullptr;
    QWidget* m_loading = nullptr;
    InlineSpinner* m_spinner = nullptr;
    QLabel* m_loadingText = nullptr;
    QLabel* m_empty = nullptr;
    KnowledgeExplorerRowList* m_rows = nullptr;
    QVBoxLayout* m_extra = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_footer = nullptr;
};
