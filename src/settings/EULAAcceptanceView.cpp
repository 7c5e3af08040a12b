#include "settings/EULAAcceptanceView.h"

#include "app/BundledLegalDocuments.h"
#include "design/FirstRunChrome.h"
#include "design/KeyboardFocusRing.h"
#include "design/FirstRunReturnKey.h"
#include "design/KavoFonts.h"
#include "design/ScreenRoom.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "platform/UserDefaults.h"
#include "settings/EULAAcceptance.h"
#include "text/DesktopLinks.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QMouseEvent>
#include <QTextEdit>
#include <QUrl>
#include <QSize>
#include <QVBoxLayout>

namespace {

QFrame* agreementDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The agreement as a read-only text: a screen reader hears a text view it reads with the caret (a
// text browser is heard as a label), and a click on a link opens it as a browser's would.
class AgreementTextView : public QTextEdit
{
public:
    using QTextEdit::QTextEdit;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QString anchor = event->button() == Qt::LeftButton && !textCursor().hasSelection()
                                   ? anchorAt(event->position().toPoint())
                                   : QString();
        QTextEdit::mouseReleaseEvent(event);
        if (anchor.isEmpty())
            return;
        const QUrl url(anchor);
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
            DesktopLinks::open(url);
    }
};

QLabel* agreementLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

EULAAcceptanceView::EULAAcceptanceView(std::function<void()> onAccepted, std::function<void()> onDecline, QWidget* parent)
    : QWidget(parent)
    , m_onAccepted(std::move(onAccepted))
    , m_onDecline(std::move(onDecline))
    , m_folder(BundledLegalDocuments::defaultFolder)
{
    setObjectName(QStringLiteral("EULAAcceptanceView"));
    // Its own size where the screen has room, the screen's room where it has not.
    new ScreenFittedMinimum(this, QSize(680, 780));

    auto* header = new QVBoxLayout;
    header->setContentsMargins(40, 32, 40, 20);
    header->setSpacing(8);
    auto* title = agreementLabel(tr("License Agreement"), this);
    title->setFont(KavoFonts::withPixelSize(font(), 28, true));
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    header->addWidget(title);
    auto* lead = agreementLabel(tr("You must read and accept this agreement before using Kavo. It covers the MIT-licensed "
                                   "app and separately licensed open source components (see Open Source "
                                   "Acknowledgements in About Kavo)."),
                                this);
    lead->setForegroundRole(QPalette::PlaceholderText);
    lead->setFixedWidth(520);
    lead->setMinimumHeight(lead->heightForWidth(520)); // wrapped in full, whatever the layout offers
    header->addWidget(lead, 0, Qt::AlignHCenter);

    m_area = new QStackedWidget(this);
    m_document = new AgreementTextView(m_area);
    m_document->setFrameShape(QFrame::NoFrame);
    m_document->setReadOnly(true);
    // A tab stop of its own (the keys scroll it): it shows when it holds the focus. A screen
    // reader hears it by its heading and reads it line by line with the caret.
    KeyboardFocusRing::attach(m_document, 4);
    m_document->setAccessibleName(title->text());
    m_document->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                        | Qt::LinksAccessibleByMouse);
    auto* documentPage = new QWidget(m_area);
    auto* documentLayout = new QVBoxLayout(documentPage);
    documentLayout->setContentsMargins(40, 16, 40, 16);
    documentLayout->addWidget(m_document);
    m_area->addWidget(documentPage);

    m_failure = new QWidget(m_area);
    auto* failureLayout = new QVBoxLayout(m_failure);
    failureLayout->setContentsMargins(40, 40, 40, 40);
    failureLayout->setSpacing(12);
    failureLayout->addStretch(1);
    auto* symbol = new QLabel(m_failure);
    symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle"), QColor(255, 149, 0), 40, devicePixelRatioF()));
    failureLayout->addWidget(symbol, 0, Qt::AlignHCenter);
    failureLayout->addWidget(agreementLabel(tr("The license agreement could not be loaded from the app bundle."), m_failure));
    auto* caption = agreementLabel(tr("Reinstall Kavo or contact support.") + QLatin1Char(' ')
                                       + tr("The agreement is also available at") + QLatin1Char(' ')
                                       + BundledLegalDocuments::agreementURL().toString() + QLatin1Char('.'),
                                   m_failure);
    caption->setFont(KavoFonts::caption(font()));
    caption->setForegroundRole(QPalette::PlaceholderText);
    caption->setFixedWidth(440);
    caption->setMinimumHeight(caption->heightForWidth(440));
    failureLayout->addWidget(caption, 0, Qt::AlignHCenter);
    failureLayout->addStretch(1);
    m_area->addWidget(m_failure);

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(40, 24, 40, 24);
    footer->setSpacing(16);
    m_agree = new QCheckBox(tr("I have read and agree to the End User License Agreement"), this);
    footer->addWidget(m_agree, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_decline = new QPushButton(tr("Decline and Quit"), this);
    m_accept = new QPushButton(tr("Accept and Continue"), this);
    m_accept->setDefault(true);
    m_accept->setMinimumHeight(32);
    ThemeLookup::bindTheme(m_accept, [accept = m_accept](const KavoTheme& theme) {
        FirstRunChrome::styleProminentButton(accept, theme);
    });
    // The style's own focus mark reads like the default button's outline: a ring on whichever
    // holds the focus tells them apart.
    KeyboardFocusRing::attach(m_decline, 4);
    KeyboardFocusRing::attach(m_accept, 7);
    buttons->addWidget(m_decline);
    buttons->addWidget(m_accept);
    buttons->addStretch(1);
    footer->addLayout(buttons);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addLayout(header);
    stack->addWidget(agreementDivider(this));
    stack->addWidget(m_area, 1);
    stack->addWidget(agreementDivider(this));
    stack->addLayout(footer);

    // Return presses a focused button, else "Accept and Continue" when it is enabled.
    FirstRunReturnKey::install(this);
    connect(m_agree, &QCheckBox::toggled, this, &EULAAcceptanceView::refreshControls);
    connect(m_accept, &QPushButton::clicked, this, &EULAAcceptanceView::accept);
    connect(m_decline, &QPushButton::clicked, this, &EULAAcceptanceView::declineAndQuit);
    refreshControls();
}

void EULAAcceptanceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadAgreement();
}

void EULAAcceptanceView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        declineAndQuit();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void EULAAcceptanceView::loadAgreement()
{
    const std::optional<QString> text = BundledLegalDocuments::contents(BundledLegalDocuments::Document::Eula, m_folder);
    m_loadFailed = !text || text->isEmpty();
    m_agreementText = m_loadFailed ? QString() : *text;
    if (!m_loadFailed && m_document->toMarkdown() != m_agreementText)
        m_document->setMarkdown(m_agreementText);
    m_area->setCurrentWidget(m_loadFailed ? m_failure : m_document->parentWidget());
    refreshControls();
}

void EULAAcceptanceView::refreshControls()
{
    m_agree->setEnabled(!m_loadFailed);
    m_accept->setEnabled(m_agree->isChecked() && !m_loadFailed);
}

void EULAAcceptanceView::accept()
{
    if (!m_accept->isEnabled())
        return;
    EULAAcceptance::recordAcceptance(QString::fromLatin1(EULAAcceptance::currentVersion));
    UserDefaults::standard().setValue(QString::fromLatin1(EULAAcceptance::kDefaultsKey),
                                      QString::fromLatin1(EULAAcceptance::currentVersion));
    if (m_onAccepted)
        m_onAccepted();
}

void EULAAcceptanceView::declineAndQuit()
{
    if (m_onDecline)
        m_onDecline();
    else
        QCoreApplication::quit();
}
