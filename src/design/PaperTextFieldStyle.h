#pragma once

#include "design/KavoTheme.h"

#include <QObject>
#include <QPointer>

class QLineEdit;

// A text-field look drawn with the surface colours: with surface tokens, a plain field padded
// 8 by 5 points on a raised rounded rectangle (radius 7) with a 1-point separator border;
// without them, the desktop's ordinary framed field. Installed on the field it styles.
class PaperTextFieldStyle : public QObject
{
    Q_OBJECT
public:
    static PaperTextFieldStyle* apply(QLineEdit* field, const KavoTheme& theme);

    void setTheme(const KavoTheme& theme);
    const KavoTheme& theme() const { return m_theme; }
    // True while the field is drawn plain on the rounded surface.
    bool drawsSurface() const { return m_theme.usesSurfaceTokens; }

    static constexpr qreal cornerRadius = 7;
    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 5;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PaperTextFieldStyle(QLineEdit* field, const KavoTheme& theme);
    void restyle();

    QPointer<QLineEdit> m_field;
    KavoTheme m_theme;
};
