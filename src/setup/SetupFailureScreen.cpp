#include "setup/SetupFailureScreen.h"

#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleAnnouncement.h"
#include "setup/SetupLog.h"
#include "setup/SetupScreenParts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

SetupFailureScreen::SetupFailureScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SetupFailureScreen"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setSpacing(20);
    column->addStretch(1);
    column->addWidget(makeSetupLogo(body, 360), 0, Qt::AlignHCenter);
    auto* symbol = new QLabel(body);
    symbol->setObjectName(QStringLiteral("SetupFailureSymbol"));
    ThemeLookup::bindTheme(symbol, [symbol](const KavoTheme&) {
        QPixmap pixmap = SymbolIcon::icon(QStringLiteral("exclamationmark.triangle")).pixmap(40, 40);
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), setupInkColor(SetupInk::red));
        painter.end();
        symbol->setPixmap(pixmap);
    });
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    QLabel* title = makeSetupLabel(body, tr("Setup failed"), "SetupFailedTitle", SetupFontSize::title, true);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    m_message = makeSetupLabel(body, QString(), "SetupFailureMessage", SetupFontSize::title3, false, SetupInk::secondary);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setContentsMargins(40, 0, 40, 0);
    column->addWidget(m_message);

    m_errorBox = new QWidget(body);
    m_errorBox->setObjectName(QStringLiteral("SetupErrorBox"));
    m_errorBox->setAttribute(Qt::WA_StyledBackground);
    m_errorBox->setStyleSheet(QStringLiteral("#SetupErrorBox { background: rgba(0,0,0,51); border-radius: 10px; }"));
    auto* box = new QVBoxLayout(m_errorBox);
    box->setContentsMargins(16, 16, 16, 16);
    box->setSpacing(8);
    m_stderr = new QPlainTextEdit(m_errorBox);
    m_stderr->setObjectName(QStringLiteral("SetupErrorOutput"));
    m_stderr->setReadOnly(true);
    m_stderr->setFrameShape(QFrame::NoFrame);
    m_stderr->setMaximumHeight(140);
    m_stderr->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stderr->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_stderr->setFont(KavoFonts::withPixelSize(KavoFonts::monospaced(), SetupFontSize::callout));
    ThemeLookup::bindTheme(m_stderr, [this](const KavoTheme&) {
        m_stderr->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                                    .arg(setupInkColor(SetupInk::tertiary).name(QColor::HexArgb)));
    });
    box->addWidget(m_stderr);
    m_copyError = new QPushButton(tr("Copy error"), m_errorBox);
    m_copyError->setFlat(true);
    setSetupInk(m_copyError, SetupInk::accent);
    box->addWidget(m_copyError, 0, Qt::AlignLeft);
    auto* boxMargin = new QHBoxLayout;
    boxMargin->setContentsMargins(40, 0, 40, 0);
    boxMargin->addWidget(m_errorBox);
    column->addLayout(boxMargin);

    auto* footer = new SetupLogFooter(body);
    connect(footer->addButton(tr("Reveal Setup Log")), &QPushButton::clicked, this, [] { revealSetupLog(); });
    connect(footer->addButton(tr("Copy Setup Log")), &QPushButton::clicked, this, [this] { copySetupLog(m_lastStderr); });
    column->addWidget(footer, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    m_retry = new QPushButton(tr("Retry"), this);
    m_retry->setObjectName(QStringLiteral("SetupRetry"));
    m_quit = new QPushButton(tr("Quit"), this);
    m_quit->setObjectName(QStringLiteral("SetupQuit"));
    row->addStretch(1);
    row->addWidget(m_retry);
    row->addWidget(m_quit);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);

    connect(m_copyError, &QPushButton::clicked, this, [this] {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(m_lastStderr);
        }
    });
    connect(m_retry, &QPushButton::clicked, this, &SetupFailureScreen::retryRequested);
    connect(m_quit, &QPushButton::clicked, this, &SetupFailureScreen::quitRequested);
    setFailure(QString(), QString());
    fillSetupScreenScrolling(this, body);
    // The failure is told once it is known, as the wizard hands it over; a new message again.
    m_failureAlert = new AccessibleAnnouncement(this, AccessibleAnnouncement::Kind::Alert);
}

void SetupFailureScreen::setFailure(const QString& message, const QString& lastStderr)
{
    m_message->setText(message);
    if (m_failureAlert) {
        const QString told = message.isEmpty()
                                 ? tr("Setup failed")
                                 : tr("%1 %2", "setup failure title, then its message").arg(tr("Setup failed"), message);
        if (told != m_failureAlert->text())
            m_failureAlert->announce(told);
    }
    if (m_lastStderr != lastStderr || m_stderr->toPlainText().isEmpty()) {
        m_lastStderr = lastStderr;
        m_stderr->setPlainText(lastStderr);
    }
    m_errorBox->setVisible(!lastStderr.isEmpty());
}

QString SetupFailureScreen::message() const
{
    return m_message->text();
}

bool SetupFailureScreen::showsErrorBox() const
{
    return !m_errorBox->isHidden();
}
