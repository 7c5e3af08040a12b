#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

// A short status text over which a soft band of white light sweeps left to right while the work
// runs. The band follows the wall clock (1.92 s per sweep), so every sheen on screen is in step;
// without motion (inactive, reduce motion, calm) the text stands alone in its base colour.
// Also serves as the plain, elided one- or few-line label of the tool views.
class VerbSheenText : public QWidget
{
    Q_OBJECT
public:
    enum class Truncation { Head, Middle, Tail };

    static constexpr double kSweepSeconds = 1.92;

    explicit VerbSheenText(QWidget* parent = nullptr);

    // A new text replaces the old at once, never animated.
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setTextFont(const QFont& font);
    QFont textFont() const { return m_font; }
    void setLineLimit(int lines);
    void setTruncation(Truncation mode);
    // One line cut by its owner's rule instead of the truncation: `text` shortened to `width`
    // pixels in `font`. Empty: the truncation again.
    using Elider = std::function<QString(const QString& text, const QFont& font, int width)>;
    void setElider(Elider elider);
    // None: the activity text colour of the appearance.
    void setBaseColor(const std::optional<QColor>& color);
    void setSheenPeakOpacity(double opacity);

    QColor resolvedBaseColor() const;
    bool shouldAnimate() const;
    // The lines drawn at `width`, cut as set.
    QStringList displayLines(int width) const;

    // The band's left and right edge, as fractions of the width, at `seconds` since 2001.
    static std::pair<double, double> bandAt(double seconds);
    // Grey 0.39 in light appearance, the secondary label colour in dark.
    static QColor activityTextColor(bool dark);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_lineLimit != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshAnimation();
    void drawLines(QPainter& painter, const QStringList& lines) const;

    QString m_text;
    bool m_active = false;
    QFont m_font;
    int m_lineLimit = 1;
    Truncation m_truncation = Truncation::Tail;
    Elider m_elider;
    // The elider's last line and the width it was cut for.
    mutable QString m_elidedLine;
    mutable int m_elidedWidth = -1;
    std::optional<QColor> m_baseColor;
    double m_peakOpacity = 0.62;
    bool m_dark = false;
    // Reused from frame to frame while the sheen runs.
    QImage m_glyphs;
};
