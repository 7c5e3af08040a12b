#include "setup/SetupScreenParts.h"

#include "design/ColorAlpha.h"
#include "design/ColorContrast.h"
#include "design/FirstRunChrome.h"
#include "design/KeyboardFocusRing.h"
#include "design/FirstRunMark.h"
#include "design/FocusInView.h"
#include "design/KavoFonts.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "setup/SetupScrollKeys.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
QColor setupInkHue(SetupInk ink, const KavoTheme& theme, KavoAppearance look)
{
    switch (ink) {
    case SetupInk::primary: return theme.ink.primary;
    case SetupInk::secondary: return theme.ink.secondary;
    case SetupInk::tertiary: return withScaledAlpha(theme.ink.secondary, 0.7);
    case SetupInk::orange: return KavoSystemColors::orange(look);
    case SetupInk::red: return KavoSystemColors::red(look);
    case SetupInk::green: return KavoSystemColors::green(look);
    case SetupInk::accent: return theme.accent.base;
    }
    return theme.ink.primary;
}
} // namespace

QColor setupInkColor(SetupInk ink)
{
    const KavoTheme theme = ThemeLookup::currentTheme();
    const KavoAppearance look = ThemeLookup::currentAppearance();
    const QColor hue = setupInkHue(ink, theme, look);
    // The theme's own inks are the theme's; the fainter grey and the status colours are ours, and
    // keep their hue, deepened (or lightened) only as far as it takes to read as text on the
    // first-run paper: a faint grey or a bright orange alone falls short in one look or the other.
    if (ink == SetupInk::primary || ink == SetupInk::secondary || ink == SetupInk::accent)
        return hue;
    // A little beyond the least, since the paper's grain lightens and darkens it here and there.
    const QColor paper = ColorContrast::over(theme.surface.canvas, KavoSystemColors::windowBackground(look));
    return ColorContrast::readableOn(ColorContrast::over(hue, paper), paper, ColorContrast::kBodyText + 0.3);
}

void setSetupInk(QWidget* widget, SetupInk ink)
{
    ThemeLookup::bindTheme(widget, [widget, ink](const KavoTheme&) {
        const QColor color = setupInkColor(ink);
        setTextColor(widget, color);
        // One ink for every state would draw a button that cannot be pressed as one that can.
        if (qobject_cast<QAbstractButton*>(widget)) {
            const QColor faint = withAlpha(color, 0.4);
            QPalette palette = widget->palette();
            for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(QPalette::Disabled, role, faint);
            widget->setPalette(palette);
        }
    });
}

QLabel* makeSetupLabel(QWidget* parent, const QString& text, const char* objectName, int pixelSize, bool bold, SetupInk ink)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(KavoFonts::withPixelSize(parent ? parent->font() : label->font(), pixelSize, bold));
    setSetupInk(label, ink);
    return label;
}

QLabel* makeSetupLogo(QWidget* parent, int side)
{
    auto* logo = new QLabel(parent);
    logo->setObjectName(QStringLiteral("SetupLogo"));
    logo->setFixedSize(side, side);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(kavoLogoPixmap(side, parent ? parent->devicePixelRatioF() : 1.0));
    return logo;
}

void fillSetupScreenScrolling(QWidget* screen, QWidget* content, QLayout* pinned)
{
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(screen);
    scroll->setObjectName(QStringLiteral("SetupScreenScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keepSetupScrollReadableByKeys(scroll);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#SetupScreenScroll { background: transparent; }"));
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on
    scroll->viewport()->setAutoFillBackground(false);
    if (!pinned) {
        outer->addWidget(scroll, 1);
        return;
    }
    // While the content scrolls, its scroll bar ends at a line above the pinned part rather
    // than in the middle of the screen.
    auto* divider = new QFrame(screen);
    divider->setObjectName(QStringLiteral("SetupScreenPinnedDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->hide();
    QScrollBar* bar = scroll->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::rangeChanged, divider,
                     [divider](int minimum, int maximum) { divider->setVisible(maximum > minimum); });
    auto* body = new QVBoxLayout;
    body->setSpacing(0);
    body->addWidget(scroll, 1);
    body->addWidget(divider);
    outer->addLayout(body, 1);
    outer->addLayout(pinned);
}

void pinSetupLabelHeight(QLabel* label, int width)
{
    label->setMinimumHeight(label->heightForWidth(width - label->contentsMargins().left() - label->contentsMargins().right())
                            + label->contentsMargins().top() + label->contentsMargins().bottom());
}

void setSetupButtonTitle(QAbstractButton* button, const QString& title)
{
    button->setText(QString(title).replace(u'&', QStringLiteral("&&")));
}

void keepSetupScrollReadableByKeys(QScrollArea* scroll)
{
    keepFocusInView(scroll);
    SetupScrollKeys::attach(scroll);
}

void makeSetupQuiet(QAbstractButton* button)
{
    KeyboardFocusRing::attach(button, 6);
}

void makeSetupProminent(QAbstractButton* button)
{
    KeyboardFocusRing::attach(button, 7);
    ThemeLookup::bindTheme(button, [button](const KavoTheme& theme) { FirstRunChrome::styleProminentButton(button, theme); });
}

SetupScreenHeader::SetupScreenHeader(const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SetupScreenHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    row->addWidget(makeSetupLogo(this, 100), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(makeSetupLabel(this, title, "SetupHeaderTitle", SetupFontSize::title, true));
    column->addWidget(makeSetupLabel(this, text, "SetupHeaderText", SetupFontSize::body, false, SetupInk::secondary));
    row->addLayout(column, 1);
}
