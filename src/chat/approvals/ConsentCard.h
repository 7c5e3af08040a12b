#pragma once

#include "design/KavoTheme.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

// The framed, glowing card in which the main window shows a pending shell confirmation above its
// panes: the content at most 520 wide, on the window background with a material layer, a
// warning-coloured border and glow, a drop shadow, and 28 of padding around it all.
class ConsentCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPadding = 28;
    static constexpr int kMaximumContentWidth = 520;
    static constexpr qreal kBorderWidth = 1.5;
    static constexpr double kBorderOpacity = 0.85;
    static constexpr double kGlowOpacity = 0.3;
    static constexpr qreal kGlowRadius = 28;
    static constexpr double kShadowOpacity = 0.28;
    static constexpr qreal kShadowRadius = 18;
    static constexpr qreal kShadowOffsetY = 10;
    static constexpr qreal kEntranceScale = 0.96;

    // Takes ownership of `content`.
    explicit ConsentCard(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }

    bool reduceTransparency() const { return m_reduceTransparency; }
    void setReduceTransparency(bool reduce);
    void applyTheme(const KavoTheme& theme, KavoAppearance appearance);

    // Where the card's frame lies: around the content, inside the padding.
    QRect frameRect() const;
    qreal cornerRadius() const { return m_theme.radius.lg; }
    QColor borderColor() const;
    // Transparent when reduce transparency is on.
    QColor glowColor() const;
    // The material layer is left out when reduce transparency is on.
    bool drawsMaterial() const { return !m_reduceTransparency; }

    // Whether the card's entrance and exit scale from 0.96 as well as fade: not when motion is
    // reduced or the stored level is "calm".
    static bool scalesOnTransition(bool reduceMotion, const QString& rawMotionPreference);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int contentWidthFor(int cardWidth) const;
    int contentHeightFor(int contentWidth) const;
    void layoutContent();
    QPixmap shadowPixmap(const QSize& frame, qreal blur, const QColor& color) const;

    QPointer<QWidget> m_content;
    // Draws the border above the content; clicks pass through it.
    QWidget* m_borderOverlay = nullptr;
    KavoTheme m_theme;
    KavoAppearance m_appearance = KavoAppearance::Light;
    bool m_reduceTransparency = false;
};
