#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

// One chip of a brief section: a symbol and one line of text (cut at the end when too long) in
// an accent-tinted capsule; the whole capsule is the click target.
class MessageBubbleBriefChip : public QAbstractButton
{
    Q_OBJECT
public:
    MessageBubbleBriefChip(const QString& symbol, const QString& text, QWidget* parent = nullptr);

    QString symbolName() const { return m_symbol; }
    // The line as drawn at the current width.
    QString visibleText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setAccent(const QColor& accent, const QColor& textColor);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString m_symbol;
    QColor m_accent;
    QColor m_textColor;
};
