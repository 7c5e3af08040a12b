#include "dashboard/DashboardCard.h"

#include "dashboard/DashboardCardShadow.h"
#include "dashboard/DashboardLinkButton.h"
#include "dashboard/DashboardReadableTile.h"
#include "design/AccessibleNameFallback.h"
#include "design/BusyBar.h"
#include "design/ColorAlpha.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr qreal kDashboardCardRadius = 16;

} // namespace

DashboardCard::DashboardCard(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(title);
    DashboardReadableTile::attach(this, int(kDashboardCardRadius));
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(16, 16, 16, 16);
    m_stack->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle = new QLabel(this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_subtitle->hide();
    m_retry = makeDashboardLinkButton(tr("Retry"), this);
    m_retry->hide();
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_retryAction)
            m_retryAction();
    });
    nameRetryFor(title);
    header->addWidget(m_title, 0, Qt::AlignBaseline);
    header->addWidget(m_subtitle, 1, Qt::AlignBaseline);
    header->addStretch(0);
    header->addWidget(m_retry, 0, Qt::AlignBaseline);
    m_stack->addLayout(header);

    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_stack->addWidget(m_error);
    m_permission = new QPushButton(this);
    m_permission->setDefault(true);
    connect(m_permission, &QPushButton::clicked, this, [this] {
        if (m_permissionAction)
            m_permissionAction();
    });
    m_stack->addWidget(m_permission, 0, Qt::AlignLeft);
    m_progress = makeBusyBar(this);
    m_progress->setMaximumHeight(6);
    m_progress->setContentsMargins(0, 8, 0, 8);
    m_stack->addWidget(m_progress);

    auto* shadow = new DashboardCardShadow(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 5);
    shadow->setCardShape(kDashboardCardRadius, [this] { return m_background.centreOpacity(); });
    setGraphicsEffect(shadow);

    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { restyle(theme); });
    updateStateArea();
}

void DashboardCard::restyle(const KavoTheme& theme)
{
    m_theme = theme;
    const bool dark = ThemeLookup::currentAppearance() == KavoAppearance::Dark;
    const QFont base = font();
    m_title->setFont(KavoFonts::withPixelSize(base, KavoFonts::kSubheadlinePixelSize + 1, true));
    setTextColor(m_title, theme.ink.primary);
    m_subtitle->setFont(KavoFonts::caption(base));
    setTextColor(m_subtitle, withScaledAlpha(theme.ink.secondary, 0.7));
    styleDashboardLinkButton(m_retry, KavoFonts::caption(base), theme.ink.secondary);
    m_error->setFont(KavoFonts::caption(base));
    setTextColor(m_error, theme.status.warn);
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect()))
        shadow->setColor(withAlpha(Qt::black, dark ? 0.25 : 0.06));
    m_background.invalidate();
    update();
}

void DashboardCard::setTitle(const QString& title)
{
    m_title->setText(title);
    setAccessibleNameOnChange(this, title);
    nameRetryFor(title);
}

void DashboardCard::nameRetryFor(const QString& title)
{
    // Several tiles can fail at once: a screen reader tells their "Retry" links apart by the tile.
    setAccessibleNameOnChange(m_retry, title.isEmpty() ? tr("Retry") : tr("Retry %1").arg(title));
}

void DashboardCard::setSubtitle(const std::optional<QString>& subtitle)
{
    const bool shown = subtitle && !subtitle->isEmpty();
    m_subtitle->setText(shown ? *subtitle : QString());
    m_subtitle->setVisible(shown);
}

void DashboardCard::setLoading(bool loading)
{
    m_loading = loading;
    updateStateArea();
}

void DashboardCard::setErrorMessage(const std::optional<QString>& message)
{
    m_errorMessage = message;
    updateStateArea();
}

void DashboardCard::setRetryAction(std::function<void()> action)
{
    m_retryAction = std::move(action);
    m_retry->setVisible(bool(m_retryAction));
}

void DashboardCard::setPermissionAction(const std::optional<QString>& title, std::function<void()> action)
{
    m_permissionTitle = title;
    m_permissionAction = std::move(action);
    m_permission->setText(title.value_or(QString()));
    updateStateArea();
}

void DashboardCard::setAccent(const std::optional<QColor>& accent)
{
    if (m_accent == accent)
        return;
    m_accent = accent;
    m_background.invalidate();
    update();
}

void DashboardCard::setReduceTransparency(bool reduce)
{
    if (m_reduceTransparency == reduce)
        return;
    m_reduceTransparency = reduce;
    m_background.invalidate();
    update();
}

void DashboardCard::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    if (content) {
        content->setParent(this);
        m_stack->addWidget(content);
    }
    updateStateArea();
}

DashboardCard::StateArea DashboardCard::stateArea() const
{
    if (m_errorMessage && !m_errorMessage->isEmpty())
        return StateArea::Error;
    if (m_loading)
        return StateArea::Loading;
    return StateArea::Content;
}

bool DashboardCard::showsRetry() const
{
    return bool(m_retryAction);
}

bool DashboardCard::showsPermissionButton() const
{
    return stateArea() == StateArea::Error && m_permissionTitle && bool(m_permissionAction);
}

void DashboardCard::updateStateArea()
{
    const StateArea area = stateArea();
    m_error->setVisible(area == StateArea::Error);
    if (area == StateArea::Error)
        m_error->setText(*m_errorMessage);
    m_permission->setVisible(showsPermissionButton());
    m_progress->setVisible(area == StateArea::Loading);
    if (m_content)
        m_content->setVisible(area == StateArea::Content);
    updateGeometry();
}

void DashboardCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        m_background.invalidate();
}

void DashboardCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new card's layer is painted ahead while the rest of its first showing runs.
    m_background.prepare(size(), devicePixelRatioF(), layerPaint());
}

void DashboardCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The look is read only when the layer is painted here, not on every paint.
    m_background.draw(painter, this, [this](QPainter& layer) { layerPaint()(layer); });
}

DashboardLayerCache::Paint DashboardCard::layerPaint() const
{
    const DashboardCardLook look{QRectF(rect()),
                                 m_theme,
                                 ThemeLookup::currentAppearance() == KavoAppearance::Dark,
                                 m_reduceTransparency,
                                 m_accent,
                                 palette().color(QPalette::Base)};
    return [look](QPainter& painter) { paintBackground(painter, look); };
}

void DashboardCard::paintBackground(QPainter& painter, const DashboardCardLook& look)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = look.dark;
    const QRectF bounds = look.rect.adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(bounds, kDashboardCardRadius, kDashboardCardRadius);
    painter.setClipPath(shape);

    if (look.theme.usesSurfaceTokens) {
        painter.fillPath(shape, look.theme.surface.raised);
    } else if (!look.reduceTransparency) {
        // The thin material: the panel colour let through partly, under a faint tint.
        painter.fillPath(shape, withAlpha(look.theme.surface.panel, 0.72));
        painter.fillPath(shape, dark ? withAlpha(Qt::white, 0.03) : withAlpha(Qt::black, 0.02));
    } else {
        painter.fillPath(shape, look.base);
    }

    if (look.accent && !look.reduceTransparency) {
        QLinearGradient bar(0, 0, 0, look.rect.height());
        bar.setColorAt(0, withAlpha(*look.accent, 0.45));
        bar.setColorAt(1, withAlpha(*look.accent, 0.08));
        painter.fillRect(QRectF(0, 0, 2, look.rect.height()), bar);
    }

    const QColor hairline = dark ? withAlpha(Qt::white, 0.08) : withAlpha(Qt::black, 0.06);
    QLinearGradient stroke(bounds.topLeft(), bounds.bottomRight());
    stroke.setColorAt(0, hairline);
    stroke.setColorAt(1, withScaledAlpha(hairline, 0.45));
    painter.setClipping(false);
    painter.setPen(QPen(QBrush(stroke), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}
