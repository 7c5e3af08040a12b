#include "chat/approvals/CouncilOfferCard.h"

#include "chat/approvals/OfferCardFrame.h"
#include "chat/engine/ChatThreadActivity.h"
#include "chat/engine/ChatViewModel.h"
#include "chat/transcript/ChatStripController.h"
#include "design/ThemeLookup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CouncilOfferCard::CouncilOfferCard(ChatStripController* controller, QWidget* parent)
    : StatusStripFrame(12, 8, 8, parent)
    , m_controller(controller)
    , m_theme(ThemeLookup::currentTheme())
{
    setObjectName(QStringLiteral("CouncilOfferCard"));
    setAccessibleName(QStringLiteral("Council offer. Approve to convene experts, or skip for a direct answer."));
    m_symbol = new QLabel(this);
    m_title = new QLabel(QStringLiteral("Convene council for this question?"), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(captionFont(font(), true));
    m_rationale = new QLabel(this);
    m_rationale->setTextFormat(Qt::PlainText);
    m_rationale->setWordWrap(true);
    m_rationale->setFont(caption2Font(font()));
    // At most two lines of rationale.
    m_rationale->setMaximumHeight(QFontMetrics(m_rationale->font()).lineSpacing() * 2 + 2);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(m_title);
    column->addWidget(m_rationale);
    m_approve = OfferCardFrame::smallButton(QStringLiteral("Approve"), true, this);
    m_skip = OfferCardFrame::smallButton(QStringLiteral("Skip"), false, this);
    row()->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row()->addLayout(column, 1);
    row()->addSpacing(4);
    row()->addWidget(m_approve, 0, Qt::AlignVCenter);
    row()->addWidget(m_skip, 0, Qt::AlignVCenter);

    connect(m_approve, &QPushButton::clicked, controller, &ChatStripController::approveCouncilOffer);
    connect(m_skip, &QPushButton::clicked, controller, &ChatStripController::skipCouncilOffer);
    if (ChatViewModel* model = controller->viewModel()) {
        connect(model, &ChatViewModel::councilPendingOfferIDChanged, this, &CouncilOfferCard::refresh);
        connect(model, &ChatViewModel::councilPendingOfferRationaleChanged, this, &CouncilOfferCard::refresh);
        connect(model, &ChatViewModel::councilActiveChanged, this, &CouncilOfferCard::refresh);
        connect(model, &ChatViewModel::sendButtonStateChanged, this, &CouncilOfferCard::refresh);
    }
    connect(controller, &ChatStripController::councilActionInFlightChanged, this, &CouncilOfferCard::refresh);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) {
        m_theme = theme;
        restyle();
    });
    refresh();
}

bool CouncilOfferCard::isShownFor(const ChatViewModel& viewModel)
{
    return !viewModel.threadActivity()->councilPendingOfferID().isEmpty() && !viewModel.threadActivity()->councilActive();
}

void CouncilOfferCard::refresh()
{
    ChatViewModel* model = m_controller ? m_controller->viewModel() : nullptr;
    if (!model)
        return;
    const bool inFlight = m_controller->councilActionInFlight();
    m_rationale->setText(model->threadActivity()->councilPendingOfferRationale());
    m_rationale->setVisible(!model->threadActivity()->councilPendingOfferRationale().isEmpty());
    m_approve->setEnabled(!inFlight && model->sendButtonState() != QLatin1String("stop"));
    m_skip->setEnabled(!inFlight);
    present(isShownFor(*model));
}

void CouncilOfferCard::restyle()
{
    setFill(m_theme.status.info, 0.15);
    setSymbol(m_symbol, QStringLiteral("info.circle.fill"), m_theme.status.info, captionFont(font(), true));
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, m_theme.ink.primary);
    m_title->setPalette(title);
    QPalette rationale = m_rationale->palette();
    rationale.setColor(QPalette::WindowText, m_theme.ink.secondary);
    m_rationale->setPalette(rationale);
}
