#pragma once

#include <QProxyStyle>

// The desktop style with indicators that read on a dark window too. Fusion outlines a check box,
// a radio button and a progress bar's groove a shade darker than the window, which vanishes on a
// dark one: an enabled indicator is outlined again in a grey that stands from the window as far
// as text does.
// A scroll bar's thumb, which Fusion fills a shade lighter than its groove (so the groove's bare
// part reads as the thumb), is filled in a grey that stands from the window as glyphs do.
// A disabled indicator gets a fainter outline, and a disabled push button lies flat, so they
// look disabled yet are still seen. Disabled text is plain grey: Fusion's etched copy of it in
// the palette's light shade reads as a blurred double on a dark menu.
// Message boxes show scalable icons, sharp at any scale: the icon theme's where it draws them
// scalable, else the bundled symbols in the look's status colours.
// A control that carries a KeyboardFocusRing gets no focus mark of the style's own: the ring
// is its one mark. Every other button and (non-editable) combo box gets the same ring from the
// style, in place of Fusion's faint accent line, when its focus came by keyboard.
// A menu's item is chosen by Space as well as Return.
class ReadableIndicatorStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    // Makes it the application's style over the current one, once.
    static void install();
    // The outline an enabled indicator gets on `window`.
    static QColor outlineOn(const QColor& window);
    // The fainter outline a disabled indicator gets there.
    static QColor disabledOutlineOn(const QColor& window);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    // The icon a message box shows for `which` (SP_MessageBoxInformation … SP_MessageBoxQuestion)
    // in the look of `widget`'s palette; null for other pixmaps.
    static QIcon messageBoxIcon(StandardPixmap which, const QWidget* widget = nullptr);
    // The tool bars' and menu bar's extension arrows are read when first drawn: reading their
    // files sniffs each one's format, which loads every image-format plug-in at start.
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
