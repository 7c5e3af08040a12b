#include "knowledge/KnowledgeReaderLoadMoreRow.h"
#include "knowledge/KnowledgeLibraryReader.h"

#include "chat/bubbles/InlineSpinner.h"
#include "design/KavoFonts.h"
#include "design/WidgetPalette.h"
#include "knowledge/KnowledgeLibraryViewModel.h"
#include "knowledge/KnowledgeReaderPaneRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

KnowledgeReaderLoadMoreRow::KnowledgeReaderLoadMoreRow(KnowledgeLibraryViewModel* viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_paging(new QWidget(this))
    , m_pagingText(new QLabel(tr("Loading more of this document…"), m_paging))
    , m_more(new QWidget(this))
    , m_capNotice(new QLabel(tr("Showing first 400,000 characters"), m_more))
    , m_button(new QPushButton(m_more))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* paging = new QHBoxLayout(m_paging);
    paging->setContentsMargins(12, 6, 12, 0);
    paging->setSpacing(8);
    paging->addWidget(new InlineSpinner(m_paging));
    paging->addWidget(m_pagingText);
    paging->addStretch(1);

    auto* more = new QHBoxLayout(m_more);
    more->setContentsMargins(12, 8, 12, 8);
    more->setSpacing(8);
    more->addWidget(m_capNotice);
    more->addWidget(m_button);
    more->addStretch(1);
    for (QLabel* label : {m_pagingText, m_capNotice})
        label->setFont(KavoFonts::caption(font()));
    m_button->setFont(KavoFonts::caption(font(), true));
    layout->addWidget(m_paging);
    layout->addWidget(m_more);

    connect(m_button, &QPushButton::clicked, this, [this] {
        if (QPointer<KnowledgeLibraryViewModel> model = m_viewModel)
            model->startOperation([model](CancelToken token) { return model->reader()->loadMoreReaderText(token); });
    });
    connect(viewModel, &KnowledgeLibraryViewModel::readerChanged, this, &KnowledgeReaderLoadMoreRow::refresh);
    refresh();
}

void KnowledgeReaderLoadMoreRow::refresh()
{
    if (!m_viewModel)
        return;
    const KnowledgeReaderPaneRules::LoadMoreRow row = KnowledgeReaderPaneRules::loadMoreRow(*m_viewModel);
    m_paging->setVisible(row.showsPaging);
    m_more->setVisible(row.showsButton);
    m_capNotice->setVisible(row.showsCapNotice);
    m_button->setText(row.buttonTitle);
    m_button->setAccessibleName(row.accessibleName);
    setVisible(row.showsPaging || row.showsButton);
}

void KnowledgeReaderLoadMoreRow::setTheme(const KavoTheme& theme)
{
    setTextColor(m_pagingText, theme.ink.secondary);
    setTextColor(m_capNotice, theme.ink.secondary);
}
