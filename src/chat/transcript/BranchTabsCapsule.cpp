#include "chat/transcript/BranchTabsCapsule.h"

#include "design/KavoFonts.h"
#include "design/MotionContextProvider.h"
#include "design/SymbolIcon.h"
#include "design/ThemeLookup.h"
#include "platform/AccessibleRole.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVariantAnimation>

namespace {

constexpr int kTitlePaddingLeft = 10;
constexpr int kMainPaddingRight = 10;
constexpr int kBranchPaddingRight = 4;
constexpr int kTitlePaddingV = 6;
constexpr int kCloseSide = 16;
constexpr int kCloseTrailing = 6;
constexpr int kCloseGlyph = 9;
constexpr int kPlusSide = 26;
constexpr int kPlusGlyph = 12;

// The title of one tab, as a plain button.
class TabTitleButton : public QAbstractButton
{
public:
    TabTitleButton(const BranchTabsCapsule::Item& item, QWidget* parent) : QAbstractButton(parent), m_item(item)
    {
        setFont(KavoFonts::withPixelSize(QFont(), KavoFonts::kCalloutPixelSize));
        setText(BranchTabsCapsule::displayedTitle(item.title));
        setCheckable(true);
        setChecked(item.isActive);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(item.isMain ? BranchTabsCapsule::tr("Conversation %1").arg(item.title)
                                      : BranchTabsCapsule::tr("Branch %1").arg(item.title));
        setAccessibleDescription(item.isActive ? BranchTabsCapsule::tr("Currently selected")
                                               : BranchTabsCapsule::tr("Switch to this tab"));
        AccessibleRole::showAs(this, QAccessible::PageTab);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setInk(const QColor& primary, const QColor& secondary)
    {
        m_primary = primary;
        m_secondary = secondary;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int right = m_item.isMain ? kMainPaddingRight : kBranchPaddingRight;
        return QSize(kTitlePaddingLeft + metrics.horizontalAdvance(text()) + right,
                     metrics.height() + 2 * kTitlePaddingV);
    }

protected:
    void nextCheckState() override {} // the main window decides which tab is active

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor ink = m_item.isActive ? m_primary : m_secondary;
        if (!ink.isValid())
            ink = palette().color(QPalette::WindowText);
        painter.setPen(ink);
        painter.setFont(font());
        const int right = m_item.isMain ? kMainPaddingRight : kBranchPaddingRight;
        painter.drawText(rect().adjusted(kTitlePaddingLeft, 0, -right, 0),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
        if (hasFocus()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(ink, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
    }

private:
    BranchTabsCapsule::Item m_item;
    QColor m_primary;
    QColor m_secondary;
};

// A symbol in a square frame whose hit area is the inscribed circle.
class RoundSymbolButton : public QAbstractButton
{
public:
    RoundSymbolButton(const QString& symbol, int side, int glyph, QWidget* parent)
        : QAbstractButton(parent), m_symbol(symbol), m_glyph(glyph)
    {
        setFixedSize(side, side);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }

    void setInk(const QColor& ink)
    {
        m_ink = ink;
        update();
    }

protected:
    bool hitButton(const QPoint& pos) const override
    {
        const QPointF centre = QRectF(rect()).center();
        const qreal radius = width() / 2.0;
        const QPointF delta = QPointF(pos) + QPointF(0.5, 0.5) - centre;
        return delta.x() * delta.x() + delta.y() * delta.y() <= radius * radius;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = m_ink.isValid() ? m_ink : palette().color(QPalette::WindowText);
        if (isDown()) {
            QColor pressed = ink;
            pressed.setAlphaF(0.15);
            painter.setPen(Qt::NoPen);
            painter.setBrush(pressed);
            painter.drawEllipse(QRectF(rect()));
        }
        const QPixmap glyph = SymbolIcon::pixmap(m_symbol, ink, m_glyph, devicePixelRatioF());
        const QSizeF size = glyph.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), glyph);
        if (hasFocus()) {
            painter.setPen(QPen(ink, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    QString m_symbol;
    int m_glyph;
    QColor m_ink;
};

// One tab: the title button and, for a branch, its close button, on a capsule filled with the
// accent colour when active.
class TabView : public QWidget
{
public:
    TabView(const BranchTabsCapsule::Item& item, QWidget* parent) : QWidget(parent), m_item(item)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        m_title = new TabTitleButton(item, this);
        layout->addWidget(m_title, 0, Qt::AlignVCenter);
        if (!item.isMain) {
            m_close = new RoundSymbolButton(QStringLiteral("xmark"), kCloseSide, kCloseGlyph, this);
            m_close->setToolTip(BranchTabsCapsule::tr("Close this branch"));
            m_close->setAccessibleName(BranchTabsCapsule::tr("Close branch %1").arg(item.title));
            layout->addWidget(m_close, 0, Qt::AlignVCenter);
            layout->addSpacing(kCloseTrailing);
        }
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    const BranchTabsCapsule::Item& item() const { return m_item; }
    TabTitleButton* title() const { return m_title; }
    RoundSymbolButton* close() const { return m_close; }

    void setFill(const QColor& accent, qreal progress)
    {
        m_accent = accent;
        m_progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_item.isActive || !m_accent.isValid())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_accent;
        fill.setAlphaF(0.22 * m_progress);
        QPainterPath capsule;
        const QRectF box = QRectF(rect());
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(capsule, fill);
    }

private:
    BranchTabsCapsule::Item m_item;
    TabTitleButton* m_title = nullptr;
    RoundSymbolButton* m_close = nullptr;
    QColor m_accent;
    qreal m_progress = 1.0;
};

} // namespace

BranchTabsCapsule::BranchTabsCapsule(QWidget* parent)
    : QWidget(parent), m_row(new QHBoxLayout(this)), m_highlight(new QVariantAnimation(this))
{
    m_row->setContentsMargins(8, 6, 8, 6);
    m_row->setSpacing(4);
    auto* plus = new RoundSymbolButton(QStringLiteral("plus"), kPlusSide, kPlusGlyph, this);
    const QString shortcut = QKeySequence(Qt::META | Qt::CTRL | Qt::Key_D).toString(QKeySequence::NativeText);
    plus->setToolTip(tr("New branch (%1)").arg(shortcut));
    plus->setAccessibleName(tr("New branch"));
    connect(plus, &QAbstractButton::clicked, this, [this] {
        if (onNewBranch)
            onNewBranch();
    });
    m_plus = plus;
    m_row->addWidget(m_plus, 0, Qt::AlignVCenter);
    m_row->addStretch(1);
    setAccessibleName(tr("Conversation tabs"));
    AccessibleRole::showAs(this, QAccessible::PageTabList);
    m_highlight->setStartValue(0.0);
    m_highlight->setEndValue(1.0);
    connect(m_highlight, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        for (QWidget* tab : std::as_const(m_tabs))
            static_cast<TabView*>(tab)->setFill(m_theme.accent.base, value.toReal());
    });
    m_theme = ThemeLookup::currentTheme();
    ThemeLookup::bindTheme(this, [this](const KavoTheme& theme) { applyTheme(theme); });
}

std::optional<QString> BranchTabsCapsule::animationKey(const QList<Item>& items)
{
    for (const Item& item : items) {
        if (item.isActive)
            return item.threadID;
    }
    return std::nullopt;
}

MotionAnimation BranchTabsCapsule::changeAnimation(bool reduceMotion, const QString& rawMotionPreference)
{
    if (reduceMotion || rawMotionPreference == QLatin1String("calm"))
        return reducedMotionFallbackAnimation();
    return MotionAnimation::spring(0.22, 0.8);
}

QString BranchTabsCapsule::displayedTitle(const QString& title)
{
    QString line = title;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetrics(KavoFonts::withPixelSize(QFont(), KavoFonts::kCalloutPixelSize)).elidedText(line, Qt::ElideRight, kMaxTitleWidth);
}

void BranchTabsCapsule::setItems(const QList<Item>& items)
{
    if (items == m_items && !m_tabs.isEmpty())
        return;
    m_items = items;
    rebuild();
}

void BranchTabsCapsule::rebuild()
{
    for (QWidget* tab : std::as_const(m_tabs))
        delete tab;
    m_tabs.clear();
    int index = 0;
    for (const Item& item : std::as_const(m_items)) {
        auto* tab = new TabView(item, this);
        const QString threadID = item.threadID;
        connect(tab->title(), &QAbstractButton::clicked, this, [this, threadID] {
            if (onSelect)
                onSelect(threadID);
        });
        if (tab->close()) {
            connect(tab->close(), &QAbstractButton::clicked, this, [this, threadID] {
                if (onClose)
                    onClose(threadID);
            });
        }
        m_row->insertWidget(index++, tab, 0, Qt::AlignVCenter);
        m_tabs << tab;
    }
    applyTheme(m_theme);
    animateActiveChange();
}

void BranchTabsCapsule::animateActiveChange()
{
    const std::optional<QString> key = animationKey(m_items);
    if (key == m_lastKey)
        return;
    const bool hadKey = m_lastKey.has_value();
    m_lastKey = key;
    if (!hadKey || !key)
        return;
    const MotionContextProvider& motion = MotionContextProvider::shared();
    const MotionAnimation animation = changeAnimation(motion.reduceMotion(), motion.rawPreference());
    m_highlight->stop();
    animation.apply(m_highlight);
    m_highlight->start();
}

QList<QAbstractButton*> BranchTabsCapsule::tabButtons() const
{
    QList<QAbstractButton*> buttons;
    for (QWidget* tab : m_tabs)
        buttons << static_cast<TabView*>(tab)->title();
    return buttons;
}

QAbstractButton* BranchTabsCapsule::closeButton(const QString& threadID) const
{
    for (QWidget* tab : m_tabs) {
        auto* view = static_cast<TabView*>(tab);
        if (view->item().threadID == threadID)
            return view->close();
    }
    return nullptr;
}

void BranchTabsCapsule::applyTheme(const KavoTheme& theme)
{
    m_theme = theme;
    const qreal progress = m_highlight->state() == QAbstractAnimation::Running ? m_highlight->currentValue().toReal() : 1.0;
    for (QWidget* tab : std::as_const(m_tabs)) {
        auto* view = static_cast<TabView*>(tab);
        view->setFill(theme.accent.base, progress);
        view->title()->setInk(theme.ink.primary, theme.ink.secondary);
        if (view->close())
            view->close()->setInk(theme.ink.secondary);
    }
    static_cast<RoundSymbolButton*>(m_plus)->setInk(theme.ink.secondary);
}
