#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QString>

// A one-line plain-text label that, given less width than its text needs, shows the text cut
// at the end with "…" rather than clipped mid-letter, and the whole text as its tooltip while
// cut (unless it has a tooltip of its own). It asks for its whole text's width and may be laid
// out as narrow as the ellipsis. With word wrap set, it wraps its whole text as a QLabel does
// instead (for a text its owner would rather show whole on more lines than cut).
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    // The text as painted at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // How many times the text was laid out to answer a size (tests).
    int measureCount() const { return m_measureCount; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the one line's size reads.
    struct Inputs
    {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int alignment = 0;
        QSize minimum;
        bool operator==(const Inputs&) const = default;
    };
    // QLabel lays a text out three times for its two hints; one line needs it once.
    bool measuresItself() const;
    QSize wholeLineSize() const;
    // What QLabel would ask for at least, the whole text shown.
    QSize wholeMinimumSize() const;

    mutable Inputs m_measuredFor;
    mutable QSize m_measured;
    mutable int m_measureCount = 0;
};
