#pragma once

#include "chat/transcript/StatusStripFrame.h"
#include "design/DeferredStyleSheet.h"

class QLabel;
class QPushButton;
class QToolButton;

// A strip of one symbol, a caption of at most two lines, a small action button and a dismiss
// button: the shape the chat's knowledge offers share. Subclasses fill in texts and colours.
class CaptionActionStrip : public StatusStripFrame
{
    Q_OBJECT
public:
    CaptionActionStrip(int horizontalPadding, int verticalPadding, const QString& actionTitle, QWidget* parent = nullptr);

    QLabel* captionLabel() const { return m_caption; }
    QPushButton* actionButton() const { return m_action; }
    QToolButton* closeButton() const { return m_close; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void styleParts(const QString& symbol, const QColor& symbolColor, const QColor& captionColor, const QColor& closeColor);
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_symbol = nullptr;
    QLabel* m_caption = nullptr;
    QPushButton* m_action = nullptr;
    QToolButton* m_close = nullptr;
    // Hidden at start, a strip gives the close button its sheet when first shown or measured.
    DeferredStyleSheet m_closeStyle;
};
