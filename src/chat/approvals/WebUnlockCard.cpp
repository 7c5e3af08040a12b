#include "chat/approvals/WebUnlockCard.h"

#include "chat/approvals/WebUnlockCardModel.h"
#include "design/BusyBar.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSize>
#include <QVBoxLayout>

WebUnlockCard::WebUnlockCard(WebUnlockCardModel* model, QWidget* parent) : OfferCardFrame(1.0, parent), m_model(model)
{
    if (!m_model->parent())
        m_model->setParent(this);
    const QString host = m_model->offer().host;
    addTitle(m_model->titleText());
    m_status = addCaption(QString());
    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(captionFont(font()));
    column()->addWidget(m_error);

    auto* controls = new QWidget(this);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_waiting = new QWidget(controls);
    auto* waitingLayout = new QHBoxLayout(m_waiting);
    waitingLayout->setContentsMargins(0, 0, 0, 0);
    waitingLayout->setSpacing(6);
    auto* spinner = makeBusyBar(QSize(32, 8), m_waiting);
    waitingLayout->addWidget(spinner);
    auto* waitingText = new QLabel(QStringLiteral("Waiting…"), m_waiting);
    waitingText->setFont(captionFont(font()));
    waitingText->setProperty("kavoSecondary", true);
    waitingLayout->addWidget(waitingText);
    m_waiting->setAccessibleName(QStringLiteral("Waiting for unlock of ") + host);
    row->addWidget(m_waiting);

    m_unlock = smallButton(QStringLiteral("Unlock in browser"), true, controls);
    m_unlock->setAccessibleName(QStringLiteral("Unlock ") + host + QStringLiteral(" in browser"));
    row->addWidget(m_unlock);
    m_skip = smallButton(QStringLiteral("Skip"), false, controls);
    m_skip->setAccessibleName(QStringLiteral("Skip unlock for ") + host);
    row->addWidget(m_skip);
    m_dismiss = smallButton(QStringLiteral("Dismiss"), false, controls);
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss unlock of ") + host);
    row->addWidget(m_dismiss);
    m_open = smallButton(QStringLiteral("Open in your browser"), false, controls);
    m_open->setFlat(true);
    m_open->setAccessibleName(QStringLiteral("Open ") + host + QStringLiteral(" in your browser"));
    row->addWidget(m_open);
    row->addStretch(1);
    column()->addWidget(controls);

    setAccessibleName(m_model->titleText());
    connect(m_unlock, &QPushButton::clicked, m_model, &WebUnlockCardModel::startUnlock);
    connect(m_skip, &QPushButton::clicked, m_model, &WebUnlockCardModel::skipUnlock);
    connect(m_dismiss, &QPushButton::clicked, m_model, &WebUnlockCardModel::dismiss);
    connect(m_open, &QPushButton::clicked, m_model, &WebUnlockCardModel::openInBrowser);
    connect(m_model, &WebUnlockCardModel::changed, this, &WebUnlockCard::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        QPalette palette = m_error->palette();
        palette.setColor(QPalette::WindowText, theme.status.block);
        m_error->setPalette(palette);
    });
    refresh();
}

void WebUnlockCard::showEvent(QShowEvent* event)
{
    OfferCardFrame::showEvent(event);
    m_model->appeared();
}

void WebUnlockCard::refresh()
{
    const QString status = WebUnlockCardModel::statusText(m_model->state());
    m_status->setText(status);
    setAccessibleDescription(status);
    const std::optional<QString>& error = m_model->localError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error && !error->isEmpty());
    m_waiting->setVisible(m_model->showsWaiting());
    m_unlock->setVisible(m_model->showsUnlock());
    m_skip->setVisible(m_model->showsSkip());
    m_dismiss->setVisible(m_model->showsDismiss() && !m_model->isDismissed());
    if (m_model->isDismissed())
        hide();
}
