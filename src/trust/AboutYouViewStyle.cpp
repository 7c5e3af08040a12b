#include "trust/AboutYouViewStyle.h"

#include "design/KavoFonts.h"
#include "design/KavoTheme.h"
#include "design/ThemeLookup.h"
#include "design/WidgetPalette.h"
#include "trust/TrustWidgets.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTextDocument>

namespace AboutYouStyle {

namespace {
constexpr char kSecondaryRole[] = "aboutYouSecondary";
}

QColor cardFill(const KavoTheme& theme)
{
    if (theme.usesSurfaceTokens)
        return theme.surface.raised;
    return KavoSystemColors::controlBackground(ThemeLookup::currentAppearance());
}

QColor windowFill(const KavoTheme& theme)
{
    if (theme.usesSurfaceTokens)
        return theme.surface.panel;
    return KavoSystemColors::windowBackground(ThemeLookup::currentAppearance());
}

QColor secondaryText(const KavoTheme& theme)
{
    return theme.ink.secondary;
}

QFont headline(const QFont& body)
{
    QFont font = body;
    font.setBold(true);
    return font;
}

QFont title3(const QFont& body)
{
    QFont font = body;
    font.setPointSizeF(body.pointSizeF() > 0 ? body.pointSizeF() * 1.4 : 15);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont subheadlineSemibold(const QFont& body)
{
    QFont font = body;
    font.setPointSizeF(body.pointSizeF() > 0 ? body.pointSizeF() * 0.92 : 11);
    font.setWeight(QFont::DemiBold);
    return font;
}

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    QLabel* label = makeTrustLabel(text, font, parent);
    label->setWordWrap(true);
    label->setProperty(kSecondaryRole, true);
    setTextColor(label, secondaryText(ThemeLookup::currentTheme()));
    return label;
}

void restyleSecondary(QWidget* root, const KavoTheme& theme)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->property(kSecondaryRole).toBool())
            setTextColor(label, secondaryText(theme));
    }
}

} // namespace AboutYouStyle

AboutYouLineField::AboutYouLineField(const QString& text, QWidget* parent)
    : QPlainTextEdit(text, parent)
{
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        emit edited(toPlainText());
    });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF&) { fitHeight(); });
    fitHeight();
}

QSize AboutYouLineField::sizeHint() const
{
    return {240, height()};
}

QSize AboutYouLineField::minimumSizeHint() const
{
    return {80, height()};
}

void AboutYouLineField::fitHeight()
{
    const int lines = qMax(1, int(document()->size().height()));
    const int lineHeight = fontMetrics().lineSpacing();
    const QMargins margins = contentsMargins();
    const int height = lines * lineHeight + int(2 * document()->documentMargin()) + margins.top() + margins.bottom()
                       + 2 * frameWidth();
    if (height != this->height()) {
        setFixedHeight(height);
        updateGeometry();
    }
}

void AboutYouLineField::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        emit submitted();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
