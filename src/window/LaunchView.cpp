#include "window/LaunchView.h"

#include "app/BackendEndpointCalls.h"
#include "app/BootProgressModel.h"
#include "app/PythonBackend.h"
#include "chat/approvals/WebUnlockCard.h"
#include "chat/approvals/WebUnlockCardModel.h"
#include "chat/engine/WebUnlockStateStore.h"
#include "design/ColorAlpha.h"
#include "design/MotionContextProvider.h"
#include "design/SymbolIcon.h"
#include "design/ThemeController.h"
#include "design/WidgetPalette.h"
#include "platform/Log.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSvgRenderer>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

KAVO_LOGGING_CATEGORY(lcLaunchView, "LaunchView")

namespace {

constexpr int kLaunchColumnSpacing = 20;
constexpr int kLaunchColumnMaxWidth = 360;
constexpr int kLaunchSideInset = 28;
constexpr int kLaunchLogoSide = 200;
constexpr int kLaunchProgressMaxWidth = 320;
constexpr int kLaunchProgressSteps = 1000;

QPixmap launchLogoPixmap(qreal devicePixelRatio)
{
    QSvgRenderer renderer(QStringLiteral(":/images/KavoLogo.svg"));
    const int side = int(std::ceil(kLaunchLogoSide * devicePixelRatio));
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        QSizeF size = renderer.defaultSize();
        size.scale(side, side, Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF(QPointF((side - size.width()) / 2, (side - size.height()) / 2), size));
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QLabel* launchLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QFont launchSemibold(const QFont& base, int pointSize)
{
    QFont font = base;
    font.setPointSize(pointSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

QColor LaunchPalette::background() const
{
    return dark ? QColor::fromRgbF(0.11f, 0.11f, 0.12f) : QColor::fromRgbF(0.97f, 0.97f, 0.96f);
}

QColor LaunchPalette::primaryText() const
{
    return dark ? QColor::fromRgbF(1, 1, 1, 0.92f) : QColor::fromRgbF(0, 0, 0, 0.85f);
}

QColor LaunchPalette::secondaryText() const
{
    return dark ? QColor::fromRgbF(1, 1, 1, 0.55f) : QColor::fromRgbF(0, 0, 0, 0.45f);
}

QColor LaunchPalette::accent() const
{
    return QColor::fromRgbF(0.2f, 0.55f, 0.55f);
}

LaunchView::LaunchView(BootProgressModel* bootProgress, PythonBackend* backend, WebUnlockStateStore* unlockStore,
                       QWidget* parent)
    : QWidget(parent)
    , m_bootProgress(bootProgress)
    , m_backend(backend)
    , m_unlockStore(unlockStore ? unlockStore : &WebUnlockStateStore::shared())
    , m_progressAnimation(new QVariantAnimation(this))
{
    setObjectName("LaunchView");
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("Kavo is starting"));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(kLaunchSideInset, 0, kLaunchSideInset, 0);
    auto* columnHost = new QWidget(this);
    columnHost->setMaximumWidth(kLaunchColumnMaxWidth);
    outer->addWidget(columnHost);
    auto* column = new QVBoxLayout(columnHost);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kLaunchColumnSpacing);
    column->addSpacing(16);
    column->addStretch(1);

    auto* logo = new QLabel(columnHost);
    logo->setObjectName("LaunchLogo");
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(launchLogoPixmap(devicePixelRatioF()));
    logo->setFixedSize(kLaunchLogoSide, kLaunchLogoSide);
    column->addWidget(logo, 0, Qt::AlignHCenter);

    // Failure: symbol, title, message, Retry and Continue anyway.
    m_failureSection = new QWidget(columnHost);
    m_failureSection->setObjectName("LaunchFailure");
    auto* failure = new QVBoxLayout(m_failureSection);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(kLaunchColumnSpacing);
    m_failureSymbol = launchLabel(m_failureSection, "LaunchFailureSymbol");
    m_failureSymbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QColor(0xFF, 0x95, 0x00), 32,
                                                  devicePixelRatioF()));
    m_failureTitle = launchLabel(m_failureSection, "LaunchFailureTitle");
    m_failureTitle->setText(QStringLiteral("Couldn't start Kavo"));
    m_failureTitle->setFont(launchSemibold(font(), 20));
    m_failureMessage = launchLabel(m_failureSection, "LaunchFailureMessage");
    m_failureMessage->setContentsMargins(8, 0, 8, 0);
    m_retry = new QPushButton(QStringLiteral("Retry"), m_failureSection);
    m_retry->setObjectName("LaunchRetry");
    m_retry->setDefault(true);
    m_retry->setAutoDefault(true);
    m_continue = new QPushButton(QStringLiteral("Continue anyway"), m_failureSection);
    m_continue->setObjectName("LaunchContinue");
    m_continue->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_continue);
    buttons->addStretch(1);
    failure->addWidget(m_failureSymbol);
    failure->addWidget(m_failureTitle);
    failure->addWidget(m_failureMessage);
    failure->addSpacing(8);
    failure->addLayout(buttons);
    column->addWidget(m_failureSection);

    // Progress: bar, status, detail.
    m_progressSection = new QWidget(columnHost);
    m_progressSection->setObjectName("LaunchProgressSection");
    auto* progress = new QVBoxLayout(m_progressSection);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(kLaunchColumnSpacing);
    m_progress = new QProgressBar(m_progressSection);
    m_progress->setObjectName("LaunchProgress");
    m_progress->setRange(0, kLaunchProgressSteps);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setFixedWidth(kLaunchProgressMaxWidth);
    m_progress->setAccessibleName(QStringLiteral("Startup progress"));
    m_status = launchLabel(m_progressSection, "LaunchStatus");
    m_status->setFont(launchSemibold(font(), 20));
    m_detail = launchLabel(m_progressSection, "LaunchDetail");
    QFont detailFont = font();
    detailFont.setPointSizeF(font().pointSizeF() * 1.3);
    m_detail->setFont(detailFont);
    m_detail->setContentsMargins(8, 0, 8, 0);
    progress->addWidget(m_progress, 0, Qt::AlignHCenter);
    progress->addWidget(m_status);
    progress->addWidget(m_detail);
    column->addWidget(m_progressSection);

    // Sites waiting for a human check.
    m_unlockSection = new QWidget(columnHost);
    m_unlockSection->setObjectName("LaunchUnlockSection");
    m_unlockSection->setMaximumWidth(kLaunchProgressMaxWidth);
    auto* unlock = new QVBoxLayout(m_unlockSection);
    unlock->setContentsMargins(0, 0, 0, 0);
    unlock->setSpacing(10);
    m_unlockHeading = new QLabel(QStringLiteral("A site needs unlock before Kavo can continue"), m_unlockSection);
    m_unlockHeading->setObjectName("LaunchUnlockHeading");
    m_unlockHeading->setTextFormat(Qt::PlainText);
    m_unlockHeading->setWordWrap(true);
    QFont heading = font();
    heading.setPointSizeF(font().pointSizeF() * 0.83);
    heading.setWeight(QFont::DemiBold);
    m_unlockHeading->setFont(heading);
    unlock->addWidget(m_unlockHeading);
    m_unlockCards = new QVBoxLayout;
    m_unlockCards->setSpacing(10);
    unlock->addLayout(m_unlockCards);
    column->addWidget(m_unlockSection, 0, Qt::AlignHCenter);

    column->addStretch(1);
    column->addSpacing(16);

    m_progressAnimation->setStartValue(0);
    connect(m_progressAnimation, &QVariantAnimation::valueChanged, m_progress,
            [this](const QVariant& value) { m_progress->setValue(value.toInt()); });

    connect(m_retry, &QPushButton::clicked, this, &LaunchView::retry);
    connect(m_continue, &QPushButton::clicked, this, &LaunchView::continueAnyway);
    if (m_bootProgress) {
        for (auto signal : {&BootProgressModel::progressChanged, &BootProgressModel::statusTextChanged,
                            &BootProgressModel::statusDetailChanged, &BootProgressModel::phaseChanged,
                            &BootProgressModel::failureMessageChanged})
            connect(m_bootProgress, signal, this, &LaunchView::refresh);
        connect(m_bootProgress, &BootProgressModel::statusTextChanged, this, &LaunchView::announceStatus);
        m_lastStatus = m_bootProgress->statusText();
    }
    if (m_unlockStore)
        connect(m_unlockStore, &WebUnlockStateStore::pendingOffersChanged, this, &LaunchView::refreshUnlockSection);
    connect(&MotionContextProvider::shared(), &MotionContextProvider::contextChanged, this, &LaunchView::motionChanged);
    if (ThemeController* themes = ThemeController::current())
        connect(themes, &ThemeController::appearanceChanged, this, &LaunchView::restyle);

    restyle();
    refreshUnlockSection();
    if (m_bootProgress)
        m_progress->setValue(int(std::lround(m_bootProgress->progress() * kLaunchProgressSteps)));
    refresh();
}

bool LaunchView::motionAllowed()
{
    const MotionContextProvider& motion = MotionContextProvider::shared();
    return !motion.reduceMotion() && motion.rawPreference() != QLatin1String("calm");
}

int LaunchView::percent(double progress)
{
    return int(std::round(progress * 100)); // std::round rounds halves away from zero
}

QString LaunchView::accessibilityValueText(const BootProgressModel& model)
{
    if (model.phase() == BootProgressModel::Phase::failed)
        return model.failureMessage().value_or(QStringLiteral("Startup failed"));
    const QString amount = QString::number(percent(model.progress())) + QStringLiteral(" percent");
    if (!model.statusDetail().isEmpty())
        return model.statusText() + QStringLiteral(". ") + model.statusDetail() + QStringLiteral(", ") + amount;
    return model.statusText() + QStringLiteral(", ") + amount;
}

bool LaunchView::isShowingFailure() const
{
    return !m_failureSection->isHidden();
}

bool LaunchView::isShowingUnlockSection() const
{
    return !m_unlockSection->isHidden();
}

void LaunchView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_lastMotionAllowed = motionAllowed();
    if (m_bootProgress) {
        m_bootProgress->setCreepAllowed(m_lastMotionAllowed);
        if (m_backend)
            m_bootProgress->backendStateChanged(m_backend->state(), m_backend->setupPhase());
    }
}

void LaunchView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !property("kavoRestyling").toBool())
        restyle();
}

void LaunchView::motionChanged()
{
    const bool allowed = motionAllowed();
    if (!m_shownOnce || allowed == m_lastMotionAllowed)
        return;
    m_lastMotionAllowed = allowed;
    // Turning motion off also stops a running creep.
    if (m_bootProgress)
        m_bootProgress->setCreepAllowed(allowed);
}

void LaunchView::restyle()
{
    setProperty("kavoRestyling", true);
    const LaunchPalette palette{ThemeController::currentAppearance() == KavoAppearance::Dark};
    setPaletteColor(this, QPalette::Window, palette.background());
    for (QLabel* label : {m_failureTitle, m_status})
        setTextColor(label, palette.primaryText());
    for (QLabel* label : {m_failureMessage, m_detail, m_unlockHeading})
        setTextColor(label, palette.secondaryText());
    setPaletteColor(m_progress, QPalette::Highlight, palette.accent());
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: %1; }"
                                             "QProgressBar::chunk { border-radius: 3px; background: %2; }")
                                  .arg(withAlpha(palette.primaryText(), 0.12).name(QColor::HexArgb),
                                       palette.accent().name(QColor::HexArgb)));
    setProperty("kavoRestyling", false);
}

void LaunchView::refresh()
{
    if (!m_bootProgress)
        return;
    const std::optional<QString> failure = m_bootProgress->failureMessage();
    const bool failed = m_bootProgress->phase() == BootProgressModel::Phase::failed && failure.has_value();
    m_failureSection->setVisible(failed);
    m_progressSection->setVisible(!failed);
    m_failureMessage->setText(failure.value_or(QString()));
    if (failed)
        m_retry->setFocus();

    const int target = int(std::lround(m_bootProgress->progress() * kLaunchProgressSteps));
    if (target != m_progress->value()) {
        const bool allowed = motionAllowed();
        m_progressAnimation->stop();
        m_progressAnimation->setStartValue(m_progress->value());
        m_progressAnimation->setEndValue(target);
        m_progressAnimation->setDuration(allowed ? 340 : 80);
        m_progressAnimation->setEasingCurve(allowed ? QEasingCurve::OutCubic : QEasingCurve::Linear);
        m_progressAnimation->start();
    }
    m_progress->setAccessibleDescription(QString::number(percent(m_bootProgress->progress())) + QStringLiteral(" percent"));
    m_status->setText(m_bootProgress->statusText());
    m_detail->setText(m_bootProgress->statusDetail());
    m_detail->setVisible(!m_bootProgress->statusDetail().isEmpty());
    setAccessibleDescription(accessibilityValueText(*m_bootProgress));
}

void LaunchView::refreshUnlockSection()
{
    while (QLayoutItem* item = m_unlockCards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<WebUnlockStateStore::PendingOffer> offers
        = m_unlockStore ? m_unlockStore->allPendingOffers() : QList<WebUnlockStateStore::PendingOffer>();
    m_unlockSection->setVisible(!offers.isEmpty());
    BackendEndpoint* endpoint = m_backend ? endpointOf(m_backend) : nullptr;
    for (const WebUnlockStateStore::PendingOffer& entry : offers) {
        auto* card = new WebUnlockCard(new WebUnlockCardModel(endpoint, entry.offer, entry.threadID, m_unlockStore), m_unlockSection);
        card->setObjectName(QStringLiteral("LaunchUnlockCard"));
        card->setProperty("kavoPendingOfferKey", entry.key);
        m_unlockCards->addWidget(card);
    }
}

void LaunchView::announceStatus()
{
    if (!m_bootProgress)
        return;
    const QString status = m_bootProgress->statusText();
    if (status == m_lastStatus)
        return;
    m_lastStatus = status;
    if (status.isEmpty())
        return;
    m_announcements << status;
    qCDebug(lcLaunchView) << "announce:" << status;
}

void LaunchView::retry()
{
    if (m_bootProgress)
        m_bootProgress->reset();
    if (m_backend)
        m_backend->start();
}

void LaunchView::continueAnyway()
{
    if (m_bootProgress)
        m_bootProgress->continueAfterFailure();
}
