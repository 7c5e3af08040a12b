#include "knowledge/KnowledgeReaderTypographyControls.h"

#include "design/ColorAlpha.h"
#include "design/PopupPlacement.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "platform/UserDefaults.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kTypographyPanelWidth = 288;
constexpr double kPreviewPointSize = 28;
constexpr double kFontRowPointSize = 15;

QString typographyKey(const char* key)
{
    return QString::fromLatin1(key);
}

QFont typographyChoiceFont(KnowledgeReaderFontChoice choice, double size)
{
    return knowledgeReaderFont(choice, false, size);
}

// Three capsules 28 × 2 with the spacing's gap between them.
QIcon lineSpacingGlyph(KnowledgeReaderLineSpacing spacing, const QColor& color)
{
    const int gap = spacing == KnowledgeReaderLineSpacing::compact ? 3 : spacing == KnowledgeReaderLineSpacing::standard ? 5 : 8;
    QPixmap pixmap(QSize(44, 36) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double top = (36 - (3 * 2 + 2 * gap)) / 2.0;
    for (int i = 0; i < 3; ++i)
        painter.drawRoundedRect(QRectF(8, top + i * (2 + gap), 28, 2), 1, 1);
    return QIcon(pixmap);
}

} // namespace

KnowledgeReaderTypographyPanel::KnowledgeReaderTypographyPanel(QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_preview(new QLabel(tr("Reading"), this))
    , m_slider(new QSlider(Qt::Horizontal, this))
{
    setFixedWidth(kTypographyPanelWidth);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);

    m_preview->setContentsMargins(20, 22, 20, 22);
    layout->addWidget(m_preview);
    const auto addDivider = [this, layout] {
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        layout->addWidget(divider);
    };
    addDivider();

    auto* settings = new QVBoxLayout;
    settings->setContentsMargins(18, 14, 18, 14);
    settings->setSpacing(14);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(10);
    auto* smallA = new QLabel(QStringLiteral("A"), this);
    auto* largeA = new QLabel(QStringLiteral("A"), this);
    for (auto [label, size] : {std::pair{smallA, 12.0}, std::pair{largeA, 20.0}}) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(size);
        font.setWeight(QFont::Medium);
        label->setFont(font);
        label->setAccessibleName(QString());
    }
    m_slider->setRange(-1, 2); // steps of 2 points: -2, 0, 2, 4
    m_slider->setPageStep(1);
    m_slider->setAccessibleName(tr("Text size"));
    sizeRow->addWidget(smallA);
    sizeRow->addWidget(m_slider, 1);
    sizeRow->addWidget(largeA);
    settings->addLayout(sizeRow);
    m_preview->setMinimumHeight(QFontMetrics(typographyChoiceFont(KnowledgeReaderFontChoice::system, 36)).height() + 44);
    connect(m_slider, &QSlider::valueChanged, this, [](int value) {
        UserDefaults::standard().setValue(typographyKey(kKnowledgeReaderTextScaleKey), double(value * 2));
    });

    auto* spacingRow = new QHBoxLayout;
    spacingRow->setSpacing(0);
    for (KnowledgeReaderLineSpacing spacing :
         {KnowledgeReaderLineSpacing::compact, KnowledgeReaderLineSpacing::standard, KnowledgeReaderLineSpacing::relaxed}) {
        if (!m_spacingButtons.isEmpty())
            spacingRow->addStretch(1);
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setFixedSize(44, 36);
        button->setIconSize(QSize(44, 36));
        button->setToolTip(knowledgeReaderLineSpacingLabel(spacing));
        button->setAccessibleName(knowledgeReaderLineSpacingLabel(spacing));
        connect(button, &QToolButton::clicked, this, [spacing] {
            UserDefaults::standard().setValue(typographyKey(kKnowledgeReaderLineSpacingKey),
                                              knowledgeReaderLineSpacingRawValue(spacing));
        });
        spacingRow->addWidget(button);
        m_spacingButtons.append(button);
    }
    settings->addLayout(spacingRow);
    layout->addLayout(settings);
    addDivider();

    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(248);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 10);
    rows->setSpacing(0);
    for (KnowledgeReaderFontCategory category : {KnowledgeReaderFontCategory::system, KnowledgeReaderFontCategory::serif,
                                                 KnowledgeReaderFontCategory::sans, KnowledgeReaderFontCategory::mono}) {
        if (category != KnowledgeReaderFontCategory::system) {
            auto* header = new QLabel(knowledgeReaderFontCategoryTitle(category).toUpper(), list);
            QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            font.setPointSizeF(10);
            font.setWeight(QFont::DemiBold);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
            header->setFont(font);
            header->setContentsMargins(18, 12, 18, 4);
            header->setObjectName(QStringLiteral("fontCategoryHeader"));
            rows->addWidget(header);
        }
        for (KnowledgeReaderFontChoice choice : knowledgeReaderFontChoices()) {
            if (knowledgeReaderFontCategory(choice) != category)
                continue;
            auto* row = new QPushButton(list);
            row->setFlat(true);
            row->setCheckable(true);
            row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            row->setText(knowledgeReaderFontDisplayName(choice));
            row->setFont(typographyChoiceFont(choice, kFontRowPointSize));
            row->setAccessibleName(knowledgeReaderFontDisplayName(choice));
            connect(row, &QToolButton::clicked, this, [choice] {
                UserDefaults::standard().setValue(typographyKey(kKnowledgeReaderFontKey), knowledgeReaderFontRawValue(choice));
            });
            rows->addWidget(row);
            m_fontRows.append(row);
        }
    }
    scroll->setWidget(list);
    layout->addWidget(scroll);

    for (const char* key : {kKnowledgeReaderFontKey, kKnowledgeReaderTextScaleKey, kKnowledgeReaderLineSpacingKey})
        UserDefaults::standard().observe(typographyKey(key), this, [this] { refresh(); });
    ThemeLookup::bindTheme(this, [this](const KavoTheme&) { refresh(); });
    refresh();
}

QToolButton* KnowledgeReaderTypographyPanel::spacingButton(KnowledgeReaderLineSpacing spacing) const
{
    return m_spacingButtons.at(int(spacing));
}

QPushButton* KnowledgeReaderTypographyPanel::fontRow(KnowledgeReaderFontChoice choice) const
{
    return m_fontRows.at(int(choice));
}

void KnowledgeReaderTypographyPanel::refresh()
{
    const KnowledgeReaderTypography typography = KnowledgeReaderTypographyControls::storedTypography();
    const KavoTheme theme = ThemeLookup::currentTheme();
    m_preview->setFont(typographyChoiceFont(typography.fontChoice, kPreviewPointSize + typography.textScale));
    m_preview->setAccessibleName(tr("Preview of ") + knowledgeReaderFontDisplayName(typography.fontChoice));
    {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(int(std::lround(std::clamp(typography.textScale, -2.0, 4.0) / 2)));
    }
    for (KnowledgeReaderLineSpacing spacing :
         {KnowledgeReaderLineSpacing::compact, KnowledgeReaderLineSpacing::standard, KnowledgeReaderLineSpacing::relaxed}) {
        const bool current = spacing == typography.lineSpacing;
        QToolButton* button = spacingButton(spacing);
        button->setChecked(current);
        button->setIcon(lineSpacingGlyph(spacing, current ? theme.ink.primary : withScaledAlpha(theme.ink.secondary, 0.55)));
    }
    for (KnowledgeReaderFontChoice choice : knowledgeReaderFontChoices()) {
        QPushButton* row = fontRow(choice);
        const bool current = choice == typography.fontChoice;
        row->setChecked(current);
        row->setText(knowledgeReaderFontDisplayName(choice) + (current ? QStringLiteral("  \u2713") : QString()));
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 8px; padding: 9px 10px;"
                                          " margin: 0 8px; color: %1; background: %2; }")
                               .arg(theme.ink.primary.name(QColor::HexArgb),
                                    current ? withAlpha(theme.ink.primary, 0.06).name(QColor::HexArgb)
                                            : QStringLiteral("transparent")));
    }
    setPaletteColor(this, QPalette::Window, theme.surface.raised);
    setTextColor(this, theme.ink.primary);
    for (QLabel* header : findChildren<QLabel*>(QStringLiteral("fontCategoryHeader")))
        setTextColor(header, withScaledAlpha(theme.ink.secondary, 0.7));
}

KnowledgeReaderTypographyControls::KnowledgeReaderTypographyControls(QWidget* parent)
    : QToolButton(parent)
    , m_panel(new KnowledgeReaderTypographyPanel(this))
{
    setText(tr("Typography"));
    setIcon(SymbolIcon::icon(QStringLiteral("textformat.size")));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
    setToolTip(tr("Reading typography"));
    setAccessibleName(tr("Reading typography"));
    connect(this, &QToolButton::clicked, this, [this] { setPresented(!isPresented()); });
}

bool KnowledgeReaderTypographyControls::isPresented() const
{
    return m_panel->isVisible();
}

void KnowledgeReaderTypographyControls::setPresented(bool presented)
{
    if (!presented) {
        m_panel->hide();
        return;
    }
    m_panel->refresh();
    m_panel->adjustSize();
    m_panel->move(PopupPlacement::under(this, m_panel->size(), PopupAlignment::centred));
    m_panel->show();
}

KnowledgeReaderTypography KnowledgeReaderTypographyControls::storedTypography()
{
    const UserDefaults& defaults = UserDefaults::standard();
    KnowledgeReaderTypography typography;
    typography.fontChoice =
        knowledgeReaderStoredFontChoice(defaults.stringValue(typographyKey(kKnowledgeReaderFontKey), QStringLiteral("system")));
    typography.textScale = defaults.doubleValue(typographyKey(kKnowledgeReaderTextScaleKey), 0);
    typography.lineSpacing = knowledgeReaderStoredLineSpacing(
        defaults.stringValue(typographyKey(kKnowledgeReaderLineSpacingKey), QStringLiteral("standard")));
    return typography;
}

KnowledgeOriginalZoomControls::KnowledgeOriginalZoomControls(QWidget* parent)
    : QWidget(parent)
    , m_zoomOut(new QToolButton(this))
    , m_label(new QLabel(this))
    , m_zoomIn(new QToolButton(this))
{
    setToolTip(tr("Original page size. Word files keep print-page width; this zooms that page."));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addStretch(1);
    for (auto [button, symbol, text, key, delta] :
         {std::tuple{m_zoomOut, "minus", tr("Zoom out"), QKeySequence(Qt::CTRL | Qt::Key_Minus), -kZoomStep},
          std::tuple{m_zoomIn, "plus", tr("Zoom in"), QKeySequence(Qt::CTRL | Qt::Key_Equal), kZoomStep}}) {
        button->setIcon(SymbolIcon::icon(QString::fromLatin1(symbol)));
        button->setAutoRaise(true);
        button->setToolTip(text);
        button->setAccessibleName(text);
        button->setShortcut(key);
        connect(button, &QToolButton::clicked, this, [this, by = delta] { step(by); });
    }
    QFont caption = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    caption.setStyleHint(QFont::Monospace);
    m_label->setFont(caption);
    m_label->setMinimumWidth(36);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_zoomOut);
    layout->addWidget(m_label);
    layout->addWidget(m_zoomIn);
    layout->addStretch(1);
    UserDefaults::standard().observe(QStringLiteral("kavo_knowledge_original_zoom"), this, [this] { refresh(); });
    refresh();
}

QString KnowledgeOriginalZoomControls::zoomPercentText(double zoom)
{
    return QString::number(std::lround(zoom * 100)) + u'%';
}

double KnowledgeOriginalZoomControls::storedZoom()
{
    return UserDefaults::standard().doubleValue(QStringLiteral("kavo_knowledge_original_zoom"), 1.0);
}

void KnowledgeOriginalZoomControls::refresh()
{
    const double zoom = storedZoom();
    m_zoomOut->setEnabled(zoom > kMinimumZoom);
    m_zoomIn->setEnabled(zoom < kMaximumZoom);
    m_label->setText(zoomPercentText(zoom));
    m_label->setAccessibleName(tr("Zoom ") + zoomPercentText(zoom));
}

void KnowledgeOriginalZoomControls::step(double delta)
{
    const double zoom = std::min(kMaximumZoom, std::max(kMinimumZoom, storedZoom() + delta));
    UserDefaults::standard().setValue(QStringLiteral("kavo_knowledge_original_zoom"), zoom);
}
