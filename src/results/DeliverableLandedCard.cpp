#include "results/DeliverableLandedCard.h"

#include "app/BackendEndpointCalls.h"
#include "app/BackendReply.h"
#include "app/BackendRequest.h"
#include "app/PythonBackend.h"
#include "chat/bubbles/ToolCardRegistry.h"
#include "chat/bubbles/ToolOutputPreview.h"
#include "chat/engine/ToolCatalogue.h"
#include "design/BusyBar.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/MotionAnimation.h"
#include "design/MotionContextProvider.h"
#include "design/MotionPreference.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/FileReveal.h"
#include "results/DeliverableThumbnailTile.h"
#include "results/DeliverableVaultRun.h"
#include "results/QuickLookFilePreviewView.h"

#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSize>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

constexpr int kDeliverableKindSymbolSize = 12;

QPushButton* deliverableLinkButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(KavoFonts::caption2(parent->font()));
    return button;
}

QLabel* deliverableCaptionLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(KavoFonts::caption2(parent->font()));
    return label;
}

QColor deliverableTertiary(const KavoTheme& theme)
{
    return withScaledAlpha(theme.ink.secondary, 0.6);
}

} // namespace

QWidget* DeliverableLandedCard::forToolOutput(const std::optional<QString>& toolName, const QString& rawText,
                                              bool isFailure, QWidget* parent)
{
    const std::optional<DeliverableCardModel> model = DeliverableCardModel::parse(toolName, rawText, isFailure);
    if (!model)
        return nullptr;
    // The chat's frame: a hairline rounded box on a faint fill, 10 points inside.
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("deliverableCardFrame"));
    frame->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(new DeliverableLandedCard(*model, nullptr, frame));
    ThemeLookup::bindTheme(frame, [frame](const KavoTheme& theme) {
        frame->setStyleSheet(QStringLiteral("#deliverableCardFrame { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                 .arg(withAlpha(theme.ink.secondary, 0.06).name(QColor::HexArgb),
                                      theme.surface.separator.name(QColor::HexArgb)));
    });
    return frame;
}

bool DeliverableLandedCard::landsDeliverable(const std::optional<QString>& toolName, const QString& rawText,
                                             bool isFailure)
{
    return DeliverableCardModel::parse(toolName, rawText, isFailure).has_value();
}

void DeliverableLandedCard::plugIntoChat()
{
    ToolCardProvider card;
    card.tools = {ToolGroup::fileProducing};
    card.role = ToolCardRole::outcome;
    card.shows = [](const ToolOutputPreview& inputs) {
        return landsDeliverable(inputs.toolName, inputs.rawText, inputs.isFailure);
    };
    card.make = [](const ToolOutputPreview& inputs, QWidget* parent) {
        return forToolOutput(inputs.toolName, inputs.rawText, inputs.isFailure, parent);
    };
    ToolCardRegistry::add(toolCardName(), std::move(card));
}

DeliverableLandedCard::DeliverableLandedCard(const DeliverableCardModel& model, BackendEndpoint* backend, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_backend(backend)
    , m_captureTimeout(DeliverableVaultRun::captureTimeout)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop);

    if (hasDeliverableThumbnailExtension(m_model.revealPath)) {
        m_tile = new DeliverableThumbnailTile(this);
        m_tile->setAccessibleName(QString());
        row->addWidget(m_tile, 0, Qt::AlignTop);
        connect(m_tile, &DeliverableThumbnailTile::revealFinished, this, &DeliverableLandedCard::thumbnailShown);
    }

    auto* details = new QVBoxLayout;
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(4);
    row->addLayout(details, 1);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_kindSymbol = new QLabel(this);
    header->addWidget(m_kindSymbol, 0, Qt::AlignVCenter);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(KavoFonts::caption(font(), true));
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_status->setMinimumWidth(40);
    header->addWidget(m_status, 1, Qt::AlignVCenter);
    details->addLayout(header);

    m_success = deliverableCaptionLabel(this);
    details->addWidget(m_success);
    m_error = deliverableCaptionLabel(this);
    m_error->setWordWrap(true);
    details->addWidget(m_error);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_reveal = deliverableLinkButton(tr("Show in File Manager"), this);
    actions->addWidget(m_reveal, 0, Qt::AlignVCenter);
    m_missing = deliverableCaptionLabel(this);
    m_missing->setText(tr("File not found"));
    actions->addWidget(m_missing, 0, Qt::AlignVCenter);
    m_progress = makeBusyBar(QSize(32, 8), this);
    actions->addWidget(m_progress, 0, Qt::AlignVCenter);
    m_addToVault = deliverableLinkButton(tr("Add to Vault"), this);
    actions->addWidget(m_addToVault, 0, Qt::AlignVCenter);
    m_vaultNote = deliverableCaptionLabel(this);
    actions->addWidget(m_vaultNote, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    details->addLayout(actions);
    details->addStretch(1);

    connect(m_reveal, &QPushButton::clicked, this, &DeliverableLandedCard::revealInFinder);
    connect(m_addToVault, &QPushButton::clicked, this, &DeliverableLandedCard::addToVault);
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { restyle(); });
    refresh();
}

QString DeliverableLandedCard::statusLine(const DeliverableCardModel& model)
{
    const QString prefix = model.kind == DeliverableCardKind::Saved ? QStringLiteral("Saved · ")
                                                                    : QStringLiteral("Downloaded · ");
    return prefix + model.title;
}

bool DeliverableLandedCard::filePresent() const
{
    return !m_model.revealPath.isEmpty() && QFileInfo::exists(m_model.revealPath);
}

QWidget* DeliverableLandedCard::thumbnailTile() const
{
    return m_tile;
}

void DeliverableLandedCard::refresh()
{
    const bool present = filePresent();
    m_success->setText(m_vaultSuccess.value_or(QString()));
    m_success->setVisible(m_vaultSuccess.has_value());
    m_error->setText(m_vaultError.value_or(QString()));
    m_error->setVisible(m_vaultError.has_value());

    m_reveal->setVisible(present);
    m_missing->setVisible(!present);

    // The second slot: downloads whose file is there.
    bool progress = false;
    bool button = false;
    QString note;
    if (m_model.kind == DeliverableCardKind::Download && present) {
        if (m_vaultInProgress) {
            progress = true;
        } else if (!m_vaultSuccess) {
            const std::optional<QUrl> fileURL = resolveDeliverableFileURL(m_model.revealPath);
            if (!fileURL)
                note = tr("No file to add");
            else if (isWithinVaultUploadLimit(*fileURL))
                button = true;
            else
                note = tr("File too large for Vault");
        }
    }
    m_progress->setVisible(progress);
    m_addToVault->setVisible(button);
    m_addToVault->setEnabled(!m_vaultInProgress);
    m_vaultNote->setText(note);
    m_vaultNote->setVisible(!note.isEmpty());

    const QString status = statusLine();
    if (present) {
        setAccessibleName(status);
        setAccessibleDescription(tr("Reveals the file in the file manager"));
    } else {
        setAccessibleName(status + tr(", file not found"));
        setAccessibleDescription(tr("File is missing on disk"));
    }
    m_status->setToolTip(status);
    elideStatus();
}

void DeliverableLandedCard::restyle()
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance appearance = ThemeLookup::currentAppearance();
    const QColor tertiary = deliverableTertiary(theme);
    const QString symbol = m_model.kind == DeliverableCardKind::Saved ? QStringLiteral("folder")
                                                                      : QStringLiteral("arrow.down.circle");
    m_kindSymbol->setPixmap(SymbolIcon::pixmap(symbol, theme.ink.secondary, kDeliverableKindSymbolSize, devicePixelRatioF()));
    setTextColor(m_status, theme.ink.secondary);
    setTextColor(m_success, theme.ink.secondary);
    setTextColor(m_error, KavoSystemColors::red(appearance));
    setTextColor(m_missing, tertiary);
    setTextColor(m_vaultNote, tertiary);
    const QString link = QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; color: %1; }"
                                        "QPushButton:disabled { color: %2; }")
                             .arg(theme.accent.base.name(QColor::HexArgb), tertiary.name(QColor::HexArgb));
    m_reveal->setStyleSheet(link);
    m_addToVault->setStyleSheet(link);
    if (m_tile)
        m_tile->setColors(withAlpha(theme.ink.secondary, 0.12), tertiary);
}

void DeliverableLandedCard::elideStatus()
{
    const int width = m_status->width();
    const QString status = statusLine();
    m_status->setText(width > 0 ? m_status->fontMetrics().elidedText(status, Qt::ElideMiddle, width) : status);
}

void DeliverableLandedCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
    if (!m_thumbnailRequested) {
        m_thumbnailRequested = true;
        loadThumbnail();
    }
}

void DeliverableLandedCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideStatus();
}

void DeliverableLandedCard::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // The file may have been moved or removed since the card was last drawn.
    refresh();
}

void DeliverableLandedCard::revealInFinder()
{
    FileReveal::reveal(QFileInfo(m_model.revealPath).absoluteFilePath());
}

void DeliverableLandedCard::setVaultState(bool inProgress, const std::optional<QString>& error,
                                          const std::optional<QString>& success)
{
    m_vaultInProgress = inProgress;
    m_vaultError = error;
    m_vaultSuccess = success;
    refresh();
    emit vaultStateChanged();
}

void DeliverableLandedCard::addToVault()
{
    if (m_vaultInProgress)
        return;
    BackendEndpoint* backend = m_backend ? m_backend.data() : endpointOf(PythonBackend::current());
    const std::optional<BackendConnection> connection = connectionNow(backend);
    const std::optional<QUrl> fileURL = connection ? resolveDeliverableFileURL(m_model.revealPath) : std::nullopt;
    if (!connection || !fileURL) {
        setVaultState(m_vaultInProgress, backendUnavailableText(), m_vaultSuccess);
        return;
    }
    setVaultState(true, std::nullopt, m_vaultSuccess);

    DeliverableVaultRun::Options options;
    options.captureTimeout = m_captureTimeout;
    options.session = m_session;
    DeliverableVaultRun* run = DeliverableVaultRun::start(*connection, m_model.revealPath, *fileURL, options);
    connect(run, &DeliverableVaultRun::added, this,
            [this] { setVaultState(true, std::nullopt, QStringLiteral("Added to Vault")); });
    connect(run, &DeliverableVaultRun::finished, this,
            [this](const std::optional<QString>& error, const std::optional<QString>& success) {
                setVaultState(false, error, success);
            });
}

void DeliverableLandedCard::loadThumbnail()
{
    const QString path = m_model.revealPath;
    if (!m_tile || !QFileInfo::exists(path))
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal scale = screen ? screen->devicePixelRatio() : 2.0;
    const int pixels = qRound(thumbnailRequestPoints * scale);
    const qreal ratio = devicePixelRatioF();
    const QColor ink = ThemeLookup::currentTheme().ink.secondary;
    m_thumbnailTask.start([this, path, pixels, ratio, ink](CancelToken token) -> QCoro::Task<> {
        QFuture<QImage> making = QtConcurrent::run(&makeDeliverableThumbnail, path, pixels);
        QImage image = co_await token.future(std::move(making));
        if (image.isNull())
            image = fileTypeIconPixmap(path, ink, thumbnailPoints, ratio).toImage();
        showThumbnail(image);
    });
}

void DeliverableLandedCard::showThumbnail(const QImage& image)
{
    if (!m_tile)
        return;
    m_thumbImage = image;
    const MotionContextProvider& motion = MotionContextProvider::shared();
    const MotionPreference level = MotionPreferenceStorage::preferenceFromStoredText(motion.rawPreference());
    m_thumbVisible = true;
    m_tile->showImage(image, MotionFade::easeOut(motion.reduceMotion(), level));
}
