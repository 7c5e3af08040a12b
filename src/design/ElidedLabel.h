#pragma once

#include <QLabel>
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
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
