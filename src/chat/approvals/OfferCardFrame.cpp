#include "chat/approvals/OfferCardFrame.h"

#include "design/KavoFonts.h"

#include "design/KavoTheme.h"
#include "design/ThemeController.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

OfferCardFrame::OfferCardFrame(double fillOpacity, QWidget* parent) : QWidget(parent), m_fillOpacity(fillOpacity)
{
    setAttribute(Qt::WA_StyledBackground, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(10, 10, 10, 10);
    m_column->setSpacing(8);
    m_column->setAlignment(Qt::AlignTop); // items stretch, so wrapped text gets the full width
    ThemeController::bindTheme(this, [this](const KavoTheme& theme) {
        const ThemeController* controller = ThemeController::current();
        const KavoAppearance appearance = controller ? controller->appearance() : KavoAppearance::Light;
        m_fill = KavoSystemColors::controlBackground(appearance);
        m_fill.setAlphaF(m_fillOpacity);
        m_secondaryInk = theme.ink.secondary;
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, theme.ink.primary);
        setPalette(palette);
        for (QLabel* label : findChildren<QLabel*>()) {
            if (label->property("kavoSecondary").toBool()) {
                QPalette secondary = label->palette();
                secondary.setColor(QPalette::WindowText, m_secondaryInk);
                label->setPalette(secondary);
            }
        }
        update();
    });
}

QFont OfferCardFrame::calloutFont(const QFont& base, bool semibold)
{
    return KavoFonts::callout(base, semibold);
}

QFont OfferCardFrame::captionFont(const QFont& base)
{
    return KavoFonts::caption(base);
}

QLabel* OfferCardFrame::addTitle(const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(calloutFont(font(), true));
    m_column->addWidget(label);
    return label;
}

QLabel* OfferCardFrame::addCaption(const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(captionFont(font()));
    label->setProperty("kavoSecondary", true);
    QPalette secondary = label->palette();
    secondary.setColor(QPalette::WindowText, m_secondaryInk);
    label->setPalette(secondary);
    m_column->addWidget(label);
    return label;
}

QPushButton* OfferCardFrame::smallButton(const QString& text, bool prominent, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setFont(calloutFont(parent->font(), false));
    if (prominent) {
        ThemeController::bindTheme(button, [button](const KavoTheme& theme) {
            QPalette palette = button->palette();
            palette.setColor(QPalette::Button, theme.accent.base);
            palette.setColor(QPalette::ButtonText, theme.accent.onAccent);
            button->setPalette(palette);
        });
    }
    return button;
}

void OfferCardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, m_fill);
}
