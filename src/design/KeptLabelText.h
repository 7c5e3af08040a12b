#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QLabel;

// Paints a plain-text label from a picture of its text kept between paints: QLabel lays its text
// out again on every paint, and a board of cards repaints its labels by the hundred. Only a label
// that paints nothing but its text is kept (plain text, no frame, image, style sheet, buddy or
// selectable text); the picture is painted by the label's style exactly as QLabel paints it.
class KeptLabelText
{
public:
    // Paints `label` as its paint event would; false when it is not a label this keeps.
    bool paint(QLabel* label);
    // How often the text was painted into a picture (tests count the work).
    int renderCount() const { return m_renderCount; }

private:
    // What the picture reads of the label.
    struct Look
    {
        QString text;
        QFont font;
        QRect textRect;
        QSize size;
        int flags = 0;
        QRgb color = 0;
        int brushStyle = 0;
        bool enabled = true;
        int dpi = 0;
        qreal devicePixelRatio = 1;
        const void* style = nullptr;
        bool operator==(const Look&) const = default;
    };

    static bool keeps(const QLabel* label);

    std::optional<Look> m_look;
    QPixmap m_picture;
    int m_renderCount = 0;
};
