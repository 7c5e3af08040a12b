#pragma once

#include "design/KavoTheme.h"

#include <QPointer>
#include <QWidget>

class KnowledgeLibraryViewModel;
class QLabel;
class QPushButton;

// Under a long document's text: "Loading more of this document…" while a chunk comes, else
// "Load more" (or, past the automatic cap, "Showing first 400,000 characters" and "Continue").
class KnowledgeReaderLoadMoreRow : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeReaderLoadMoreRow(KnowledgeLibraryViewModel* viewModel, QWidget* parent = nullptr);

    QWidget* pagingRow() const { return m_paging; }
    QLabel* capNotice() const { return m_capNotice; }
    QPushButton* button() const { return m_button; }
    void setTheme(const KavoTheme& theme);

private:
    void refresh();

    QPointer<KnowledgeLibraryViewModel> m_viewModel;
    QWidget* m_paging;
    QLabel* m_pagingText;
    QWidget* m_more;
    QLabel* m_capNotice;
    QPushButton* m_button;
};
