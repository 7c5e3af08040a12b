#include "chat/approvals/GrantFolderCard.h"

#include "chat/approvals/GrantFolderCardModel.h"
#include "design/BusyBar.h"
#include "design/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QVBoxLayout>

GrantFolderCard::GrantFolderCard(GrantFolderCardModel* model, QWidget* parent) : OfferCardFrame(0.85, parent), m_model(model)
{
    if (!m_model->parent())
        m_model->setParent(this);
    addTitle(m_model->offer().title);
    m_body = addCaption(m_model->offer().body);
    m_body->setVisible(!m_model->offer().body.isEmpty());

    m_grantedRow = new QWidget(this);
    auto* grantedLayout = new QHBoxLayout(m_grantedRow);
    grantedLayout->setContentsMargins(0, 0, 0, 0);
    grantedLayout->setSpacing(4);
    m_grantedIcon = new QLabel(m_grantedRow);
    grantedLayout->addWidget(m_grantedIcon, 0, Qt::AlignTop);
    m_grantedText = new QLabel(m_grantedRow);
    m_grantedText->setTextFormat(Qt::PlainText);
    m_grantedText->setWordWrap(true);
    m_grantedText->setFont(captionFont(font()));
    m_grantedText->setProperty("kavoSecondary", true);
    grantedLayout->addWidget(m_grantedText, 1);
    column()->addWidget(m_grantedRow);

    m_declinedText = addCaption(QStringLiteral("Left unchanged. You can grant it any time from Settings → Access."));

    m_buttons = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_progress = makeBusyBar(QSize(32, 8), m_buttons);
    row->addWidget(m_progress);
    m_grant = smallButton(QStringLiteral("Grant Access…"), true, m_buttons);
    row->addWidget(m_grant);
    m_settings = smallButton(QStringLiteral("Open Access settings"), false, m_buttons);
    row->addWidget(m_settings);
    row->addStretch(1);
    column()->addWidget(m_buttons);

    connect(m_grant, &QPushButton::clicked, m_model, &GrantFolderCardModel::grant);
    connect(m_settings, &QPushButton::clicked, m_model, &GrantFolderCardModel::openAccessSettings);
    connect(m_model, &GrantFolderCardModel::changed, this, &GrantFolderCard::refresh);
    refresh();
}

void GrantFolderCard::showEvent(QShowEvent* event)
{
    OfferCardFrame::showEvent(event);
    // A card that comes (back) on screen offers the grant afresh.
    m_model->resetState();
}

void GrantFolderCard::refresh()
{
    const bool granted = m_model->grantedPath().has_value();
    m_grantedRow->setVisible(granted);
    if (granted) {
        m_grantedText->setText(m_model->grantedText());
        m_grantedIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("checkmark.circle.fill"), m_secondaryInk, 12, devicePixelRatioF()));
        QPalette palette = m_grantedText->palette();
        palette.setColor(QPalette::WindowText, m_secondaryInk);
        m_grantedText->setPalette(palette);
    }
    m_declinedText->setVisible(!granted && m_model->declined());
    m_buttons->setVisible(!granted);
    m_progress->setVisible(m_model->inProgress());
    m_grant->setEnabled(!m_model->inProgress());
}
