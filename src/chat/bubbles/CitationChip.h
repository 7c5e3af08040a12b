#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>

class QLabel;

// One cited source as a small capsule button, tinted with the accent; deeper while pressed
// (and while hovered, where the chip asks for it).
class CitationChip : public QAbstractButton
{
    Q_OBJECT
public:
    CitationChip(const QString& text, const QString& toolTip, const QString& accessibleName, bool hoverTint,
                 QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hoverTint;
};

namespace CitationChipStrip {
// Lays out a citation view: `heading` (none when empty, else in the secondary colour) over one
// row of `chips` that scrolls sideways on the bubble's own surface; the chips move into the row.
// Hides the view when there are no chips.
void layOut(QWidget* view, const QString& heading, const QList<QAbstractButton*>& chips);
} // namespace CitationChipStrip
