#pragma once

#include "app/TrustSeverity.h"

#include <QColor>
#include <QLabel>
#include <QMargins>
#include <QPixmap>
#include <QString>
#include <QWidget>

struct KavoTheme;
class QToolButton;
class QVBoxLayout;

// The symbol a severity is drawn with ("checkmark.circle.fill" ... "xmark.octagon.fill").
QString trustSeveritySymbol(TrustSeverity severity);
// The theme's status colour of the same name.
QColor trustSeverityColor(TrustSeverity severity, const KavoTheme& theme);

// The widget's palette in the theme's colours (window, text, fields and buttons), so that
// child widgets without colours of their own follow light and dark looks.
void applyTrustPalette(QWidget* widget, const KavoTheme& theme);

// A plain-text label (backend text is never read as HTML).
QLabel* makeTrustLabel(const QString& text, const QFont& font, QWidget* parent);

// A rounded plate filled with one colour, for the trust panels and cards.
class TrustPlate : public QWidget
{
    Q_OBJECT
public:
    explicit TrustPlate(qreal radius, QWidget* parent = nullptr);
    void setFill(const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    QColor m_fill;
};

// Text, optionally after a small symbol, on a capsule of a translucent colour (badges).
class TrustCapsuleLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TrustCapsuleLabel(QWidget* parent = nullptr);
    void setCapsuleColor(const QColor& color);
    // Margins around the text, not counting the symbol.
    void setInsets(const QMargins& insets);
    void setIcon(const QPixmap& icon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyMargins();

    QColor m_capsule;
    QMargins m_insets;
    QPixmap m_icon;
};

// A titled group that opens and closes its content; it starts closed.
class TrustDisclosureGroup : public QWidget
{
    Q_OBJECT
public:
    TrustDisclosureGroup(const QString& title, QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_contentLayout; }
    QWidget* content() const { return m_content; }
    QToolButton* button() const { return m_button; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

private:
    QToolButton* m_button;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
    bool m_expanded = false;
};
