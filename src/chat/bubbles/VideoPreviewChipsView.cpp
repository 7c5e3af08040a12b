#include "chat/bubbles/VideoPreviewChipsView.h"

#include "chat/bubbles/InlineSpinner.h"
#include "chat/bubbles/VideoPreviewChipsModel.h"
#include "design/KavoFonts.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "text/GraphemeText.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kSpacing = 6;
constexpr int kIconTextSpacing = 4;
constexpr int kPaddingH = 8;
constexpr int kPaddingV = 4;

QFont chipFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

// One chip: the play symbol (a spinner while its request runs) and the label on an accent
// capsule.
class VideoChip : public QAbstractButton
{
public:
    VideoChip(const VideoPreviewLink& link, QWidget* parent) : QAbstractButton(parent), m_spinner(new InlineSpinner(this))
    {
        setText(videoChipLabel(link));
        setFont(chipFont(KavoFonts::kCaption2PixelSize));
        setCursor(Qt::PointingHandCursor);
        setToolTip(VideoPreviewChipsView::tr("Preview this video in a window", "video chip help"));
        setAccessibleName(VideoPreviewChipsView::tr("Preview video on %1", "VO video chip")
                              .arg(videoPlatformDisplayName(link.platform)));
        m_spinner->hide();
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setInFlight(bool inFlight)
    {
        m_spinner->setVisible(inFlight);
        update();
    }
    bool showsSpinner() const { return !m_spinner->isHidden(); }

    void setColors(const QColor& accent, const QColor& ink)
    {
        m_accent = accent;
        m_ink = ink;
        m_spinner->setColor(ink);
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text());
        const int height = qMax(metrics.height(), iconSide()) + 2 * kPaddingV;
        return QSize(kPaddingH + iconSide() + kIconTextSpacing + textWidth + kPaddingH, height);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractButton::resizeEvent(event);
        m_spinner->setFixedSize(iconSide(), iconSide());
        m_spinner->move(kPaddingH, (height() - iconSide()) / 2);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.5);
        QPainterPath capsule;
        const QRectF box = QRectF(rect());
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        QColor fill = m_accent.isValid() ? m_accent : palette().color(QPalette::Highlight);
        fill.setAlphaF(0.12);
        painter.fillPath(capsule, fill);
        painter.setClipPath(capsule);
        const QColor ink = m_ink.isValid() ? m_ink : palette().color(QPalette::WindowText);
        if (m_spinner->isHidden()) {
            const QPixmap icon = SymbolIcon::pixmap(QStringLiteral("play.circle"), ink, iconSide(), devicePixelRatioF());
            painter.drawPixmap(QPointF(kPaddingH, (height() - iconSide()) / 2.0), icon);
        }
        painter.setPen(ink);
        painter.setFont(font());
        const QRect textRect(kPaddingH + iconSide() + kIconTextSpacing, 0,
                             width() - (kPaddingH + iconSide() + kIconTextSpacing) - kPaddingH, height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    }

private:
    static int iconSide() { return KavoFonts::kCaption2PixelSize + 3; }

    InlineSpinner* m_spinner;
    QColor m_accent;
    QColor m_ink;
};

} // namespace

QString videoChipLabel(const VideoPreviewLink& link)
{
    if (link.title && !link.title->isEmpty()) {
        const QString& title = *link.title;
        if (GraphemeText::count(title) <= VideoPreviewChipsView::kTitleLimit)
            return title;
        return GraphemeText::left(title, VideoPreviewChipsView::kTitleLimit).trimmed() + QStringLiteral("\u2026");
    }
    return QStringLiteral("Preview \u00b7 ") + videoPlatformDisplayName(link.platform);
}

VideoPreviewChipsView::VideoPreviewChipsView(const QList<VideoPreviewLink>& links, const QString& threadID,
                                             BackendEndpoint* backend,
                                             std::function<void(const VideoPreviewLink&)> onPreview, QWidget* parent)
    : QWidget(parent), m_links(links), m_model(new VideoPreviewChipsModel(backend, this))
{
    m_model->threadID = threadID;
    m_model->onPreview = std::move(onPreview);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    if (m_links.isEmpty()) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFixedHeight(0);
        return;
    }
    m_header = new QLabel(tr("Videos"), this);
    m_header->setTextFormat(Qt::PlainText);
    m_header->setFont(chipFont(KavoFonts::kCaptionPixelSize));
    layout->addWidget(m_header);

    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(kSpacing);
    for (const VideoPreviewLink& link : std::as_const(m_links)) {
        auto* chip = new VideoChip(link, row);
        chip->setObjectName(link.id());
        connect(chip, &QAbstractButton::clicked, this, [this, link] { m_model->tap(link); });
        rowLayout->addWidget(chip, 0, Qt::AlignVCenter);
        m_chips << chip;
    }
    rowLayout->addStretch(1);

    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setWidget(row);
    scroller->viewport()->setAutoFillBackground(false);
    row->setAutoFillBackground(false);
    scroller->setFixedHeight(row->sizeHint().height());
    layout->addWidget(scroller);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(m_model, &VideoPreviewChipsModel::inFlightChanged, this, &VideoPreviewChipsView::refreshChips);
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { applyTheme(theme); });
    refreshChips();
}

void VideoPreviewChipsView::applyTheme(const KavoTheme& theme)
{
    if (m_header) {
        QPalette pal = m_header->palette();
        pal.setColor(QPalette::WindowText, theme.ink.secondary);
        m_header->setPalette(pal);
    }
    for (QAbstractButton* chip : std::as_const(m_chips))
        static_cast<VideoChip*>(chip)->setColors(theme.accent.base, theme.ink.primary);
}

void VideoPreviewChipsView::refreshChips()
{
    const bool busy = m_model->inFlightID().has_value();
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        auto* chip = static_cast<VideoChip*>(m_chips[i]);
        chip->setInFlight(m_model->isInFlight(m_links[i]));
        chip->setEnabled(!busy);
    }
}
