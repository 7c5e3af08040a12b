#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

struct KavoTheme;

// One muted caption line under a reply: a symbol and up to two lines of text, cut off at the
// end. Linked captions are flat buttons (the whole row is the target); an unlinked one is a
// plain row that takes no clicks and no focus. Base of the memory, knowledge and vault captions.
class InfluenceCaptionRow : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kMaximumLines = 2;
    static constexpr int kSpacing = 5;

    QString captionText() const { return m_text; }
    QString symbolName() const { return m_symbol; }
    bool isLinked() const { return m_linked; }
    // The lines drawn at `width`, the last one cut off with "…" when the text is longer.
    QStringList visibleLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    InfluenceCaptionRow(const QString& symbol, const QString& text, QWidget* parent);

    // Makes the row a button with this tooltip and spoken label, or a plain row (empty tooltip).
    void setLink(bool linked, const QString& toolTip, const QString& accessibleLabel);
    // What a click on a linked row does.
    virtual void activate() = 0;

    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void applyTheme(const KavoTheme& theme);
    int textWidth(int width) const;

    QString m_symbol;
    QString m_text;
    bool m_linked = false;
    QColor m_color;
};
