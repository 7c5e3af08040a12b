#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QPaintEvent;
class QPainter;

// Paints a plain-text label from a picture of its text kept between paints: QLabel lays its text
// out again on every paint, and a board of cards repaints its labels by the hundred. Only a label
// that paints nothing but its text is kept (plain text, no frame, image, style sheet, buddy or
// selectable text); the picture is painted by the label's style exactly as QLabel paints it. A
// label whose style sheet paints its background (a chip) is kept too when it hands over its
// frame's painting, which only it may call.
class KeptLabelText
{
public:
    using FramePainter = std::function<void(QPainter&)>;

    // Paints `label` as its paint event would; false when it is not a label this keeps.
    bool paint(QLabel* label, const FramePainter& drawFrame = {});
    // The picture `label` paints at its top left, brought up to date: nothing when it is not a
    // label this keeps, a null pixmap when it paints nothing.
    std::optional<QPixmap> picture(QLabel* label, const FramePainter& drawFrame = {});
    // The same with `text` painted in place of the label's own.
    std::optional<QPixmap> picture(QLabel* label, const QString& text, const FramePainter& drawFrame = {});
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
        QString styleSheet;
        bool underMouse = false;
        bool activeWindow = false;
        bool operator==(const Look&) const = default;
    };

    static bool keeps(const QLabel* label, bool framePainted);

    std::optional<Look> m_look;
    QPixmap m_picture;
    int m_renderCount = 0;
};

// A label that paints its text through KeptLabelText, and QLabel's own way when it cannot.
// `keepsFrame`: its style sheet's frame (a chip's capsule) goes into the picture too.
class KeptTextLabel : public QLabel
{
public:
    explicit KeptTextLabel(QWidget* parent = nullptr, bool keepsFrame = false);
    KeptTextLabel(const QString& text, QWidget* parent, bool keepsFrame = false);

    const KeptLabelText& keptText() const { return m_keptText; }
    // What its paint event paints, when that comes from the kept picture (see KeptLabelText::picture).
    std::optional<QPixmap> keptPicture();

protected:
    void paintEvent(QPaintEvent* event) override;
    // The text its paint event paints: its own, unless a subclass shows it otherwise.
    virtual QString paintedText() const { return text(); }

private:
    KeptLabelText m_keptText;
    bool m_keepsFrame = false;
};
