#include "setup/ScreenRecommendedSetup.h"

#include "app/PythonBackend.h"
#include "design/AccessibleNameFallback.h"
#include "design/BusyBar.h"
#include "design/KeyboardFocusRing.h"
#include "design/RestingOpacityEffect.h"
#include "platform/AccessibleAnnouncement.h"
#include "setup/RecommendedSetupModel.h"
#include "setup/SetupLog.h"
#include "setup/SetupScreenParts.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSize>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

ScreenRecommendedSetup::ScreenRecommendedSetup(RecommendedSetupModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("ScreenRecommendedSetup"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setSpacing(20);
    column->addStretch(1);
    column->addWidget(makeSetupLogo(body, 360), 0, Qt::AlignHCenter);

    m_progressArea = new QWidget(body);
    m_progressOpacity = new RestingOpacityEffect(m_progressArea);
    m_progressArea->setGraphicsEffect(m_progressOpacity);
    auto* progress = new QVBoxLayout(m_progressArea);
    progress->setContentsMargins(0, 8, 0, 0);
    m_spinner = makeBusyBar(QSize(160, 6), m_progressArea);
    m_spinner->setObjectName(QStringLiteral("RecommendedSpinner"));
    progress->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_downloadBlock = new QWidget(m_progressArea);
    auto* download = new QVBoxLayout(m_downloadBlock);
    download->setContentsMargins(24, 0, 24, 0);
    m_bar = new QProgressBar(m_downloadBlock);
    m_bar->setObjectName(QStringLiteral("RecommendedDownloadBar"));
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setMaximumWidth(420);
    m_bar->setFixedHeight(8);
    download->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_bytes = makeSetupLabel(m_downloadBlock, QString(), "RecommendedBytes", SetupFontSize::caption, false, SetupInk::secondary);
    m_bytes->setAlignment(Qt::AlignCenter);
    download->addWidget(m_bytes);
    m_stop = new QPushButton(tr("Stop download"), m_downloadBlock);
    m_stop->setObjectName(QStringLiteral("RecommendedStopDownload"));
    m_stop->setAutoDefault(false);
    download->addSpacing(8);
    download->addWidget(m_stop, 0, Qt::AlignHCenter);
    progress->addWidget(m_downloadBlock);
    column->addWidget(m_progressArea);
    // The run has no control of its own while it installs: its progress is the stop a screen
    // reader reaches, named by the stage and described by its step.
    for (QProgressBar* bar : {m_spinner, m_bar}) {
        bar->setFocusPolicy(Qt::TabFocus);
        KeyboardFocusRing::attach(bar, 3);
    }
    m_statusAnnouncement = new AccessibleAnnouncement(m_progressArea);

    m_title = makeSetupLabel(body, QString(), "RecommendedTitle", SetupFontSize::title, true);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    m_detail = makeSetupLabel(body, QString(), "RecommendedDetail", SetupFontSize::title3, false, SetupInk::secondary);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setContentsMargins(40, 0, 40, 0);
    column->addWidget(m_detail);
    m_warning = makeSetupLabel(body, QString(), "RecommendedToolsWarning", SetupFontSize::body, false, SetupInk::orange);
    m_warning->setAlignment(Qt::AlignCenter);
    m_warning->setContentsMargins(40, 0, 40, 0);
    column->addWidget(m_warning);
    m_error = makeSetupLabel(body, QString(), "RecommendedError", SetupFontSize::body, false, SetupInk::red);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setContentsMargins(40, 0, 40, 0);
    column->addWidget(m_error);
    m_footer = new SetupLogFooter(body);
    connect(m_footer->addButton(tr("Reveal Setup Log")), &QPushButton::clicked, this, [] { revealSetupLog(); });
    connect(m_footer->addButton(tr("Copy Setup Log")), &QPushButton::clicked, this, [] {
        PythonBackend* supervisor = PythonBackend::current();
        copySetupLog(supervisor ? supervisor->lastStderr() : QString());
    });
    column->addWidget(m_footer, 0, Qt::AlignHCenter);
    m_retry = new QPushButton(tr("Retry"), this);
    m_retry->setObjectName(QStringLiteral("RecommendedRetry"));
    column->addSpacing(8);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->stopModelDownload();
    });
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->retry();
    });
    if (m_model)
        connect(m_model, &RecommendedSetupModel::changed, this, &ScreenRecommendedSetup::render);
    render();
    fillSetupScreenScrolling(this, body);
}

void ScreenRecommendedSetup::render()
{
    if (!m_model)
        return;
    // The area keeps its space while hidden, so the texts below do not jump.
    m_progressOpacity->setOpacity(m_model->isRunning() ? 1.0 : 0.0);
    const bool downloading = m_model->showModelDownloadProgress();
    m_spinner->setVisible(!downloading);
    m_downloadBlock->setVisible(downloading);
    m_bar->setValue(int(std::lround(m_model->modelDownloadProgressFraction() * 1000)));
    m_bytes->setText(m_model->modelDownloadBytesLabel());
    m_bytes->setVisible(!m_model->modelDownloadBytesLabel().isEmpty());
    m_stop->setEnabled(!m_model->activeMlxDownloadJobId().isEmpty());
    const QString title = m_model->statusTitle();
    const QString detail = m_model->statusDetail();
    const bool titleChanged = title != m_title->text();
    const bool detailChanged = detail != m_detail->text();
    m_title->setText(title);
    m_detail->setText(detail);
    // Renamed only when the stage moves: Qt tells every naming, and a reader speaks each of the
    // bar holding the keys.
    for (QProgressBar* bar : {m_spinner, m_bar}) {
        setAccessibleNameOnChange(bar, title);
        setAccessibleDescriptionOnChange(bar, detail);
    }
    const bool failed = !m_model->errorMessage().isEmpty();
    m_warning->setText(m_model->optionalToolsWarning());
    m_warning->setVisible(!failed && !m_model->optionalToolsWarning().isEmpty());
    m_error->setText(m_model->errorMessage());
    m_error->setVisible(failed);
    m_footer->setVisible(failed);
    m_retry->setVisible(failed);
    if (titleChanged || detailChanged)
        tellStatus(titleChanged, detailChanged);
}

void ScreenRecommendedSetup::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_settledSinceShown = false;
    QTimer::singleShot(0, this, [this] { m_settledSinceShown = true; });
}

void ScreenRecommendedSetup::tellStatus(bool titleChanged, bool detailChanged)
{
    // The step being run stays in sight, however little of the screen shows.
    if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("SetupScreenScroll"))) {
        scroll->widget()->layout()->activate();
        scroll->ensureWidgetVisible(m_detail, 0, 12);
    }
    const QString title = m_title->text();
    const QString detail = m_detail->text();
    // The status the screen comes in with is heard with its progress taking the keys.
    if (!isVisible() || !m_settledSinceShown)
        return;
    if (titleChanged && detailChanged && !title.isEmpty() && !detail.isEmpty())
        m_statusAnnouncement->announce(tr("%1 %2", "setup stage, then the step it runs").arg(title, detail));
    else if (const QString changed = detailChanged ? detail : title; !changed.isEmpty())
        m_statusAnnouncement->announce(changed);
}
