#include "chat/transcript/BackgroundAgentLogView.h"

#include "chat/bubbles/LogTextView.h"
#include "chat/engine/BackgroundAgentLogModel.h"
#include "design/BusyBar.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {


QLabel* makePlainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString colorRule(const QColor& color)
{
    return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
}

} // namespace

BackgroundAgentLogView::BackgroundAgentLogView(BackgroundAgentLogModel* model, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_onClose(std::move(onClose))
    , m_truncatedNote(makePlainLabel(this))
    , m_refreshButton(new QPushButton(tr("Refresh"), this))
    , m_closeButton(new QPushButton(tr("Close"), this))
    , m_mainArea(new QStackedWidget(this))
    , m_loadingPage(new QWidget(m_mainArea))
    , m_errorLabel(makePlainLabel(m_mainArea))
    , m_logText(new LogTextView(m_mainArea))
    , m_emptyLabel(makePlainLabel(m_mainArea))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 8, 8, 8);
    QFont caption = m_truncatedNote->font();
    caption.setPixelSize(KavoFonts::kCaptionPixelSize);
    m_truncatedNote->setFont(caption);
    headerRow->addWidget(m_truncatedNote);
    headerRow->addStretch(1);
    headerRow->addWidget(m_refreshButton);
    headerRow->addWidget(m_closeButton);
    layout->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setObjectName(QStringLiteral("divider"));
    layout->addWidget(divider);

    auto* loadingLayout = new QVBoxLayout(m_loadingPage);
    auto* spinner = makeBusyBar(m_loadingPage);
    spinner->setFixedWidth(120);
    auto* loadingLabel = makePlainLabel(m_loadingPage);
    loadingLabel->setText(tr("Loading log…"));
    loadingLabel->setAlignment(Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(loadingLabel, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);

    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(16, 16, 16, 16);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_emptyLabel->setText(QString::fromUtf8(emptyLogText));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setContentsMargins(24, 24, 24, 24);
    QFont body = m_emptyLabel->font();
    body.setPixelSize(KavoFonts::kBodyPixelSize);
    m_emptyLabel->setFont(body);

    m_mainArea->addWidget(m_loadingPage);
    m_mainArea->addWidget(m_errorLabel);
    m_mainArea->addWidget(m_logText);
    m_mainArea->addWidget(m_emptyLabel);
    layout->addWidget(m_mainArea, 1);

    connect(m_refreshButton, &QPushButton::clicked, this, &BackgroundAgentLogView::load);
    connect(m_closeButton, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    if (m_model)
        connect(m_model, &BackgroundAgentLogModel::changed, this, &BackgroundAgentLogView::refreshFromModel);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { applyTheme(theme); });
    refreshFromModel();
}

void BackgroundAgentLogView::load()
{
    if (m_model)
        m_model->load();
}

void BackgroundAgentLogView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_startedFirstLoad)
        return;
    m_startedFirstLoad = true;
    load();
}

BackgroundAgentLogView::MainArea BackgroundAgentLogView::mainArea() const
{
    if (!m_model || m_model->isLoading())
        return MainArea::loading;
    if (m_model->errorMessage())
        return MainArea::error;
    if (!m_model->logContent().isEmpty())
        return MainArea::log;
    return MainArea::empty;
}

void BackgroundAgentLogView::refreshFromModel()
{
    const bool loading = !m_model || m_model->isLoading();
    const QString note = m_model ? m_model->truncatedNote() : QString();
    m_truncatedNote->setText(note);
    m_truncatedNote->setVisible(!note.isEmpty());
    m_refreshButton->setEnabled(!loading && m_model && m_model->hasBackend());

    switch (mainArea()) {
    case MainArea::loading:
        m_mainArea->setCurrentWidget(m_loadingPage);
        break;
    case MainArea::error:
        m_errorLabel->setText(*m_model->errorMessage());
        m_mainArea->setCurrentWidget(m_errorLabel);
        break;
    case MainArea::log:
        m_logText->setText(m_model->logContent());
        m_mainArea->setCurrentWidget(m_logText);
        break;
    case MainArea::empty:
        m_mainArea->setCurrentWidget(m_emptyLabel);
        break;
    }
}

void BackgroundAgentLogView::applyTheme(const KavoTheme& theme)
{
    m_truncatedNote->setStyleSheet(colorRule(theme.ink.secondary));
    m_emptyLabel->setStyleSheet(colorRule(theme.ink.secondary));
    m_errorLabel->setStyleSheet(colorRule(theme.status.block));
    if (auto* divider = findChild<QFrame*>(QStringLiteral("divider"))) {
        QPalette palette = divider->palette();
        palette.setColor(QPalette::WindowText, theme.surface.separator);
        divider->setPalette(palette);
    }
}
