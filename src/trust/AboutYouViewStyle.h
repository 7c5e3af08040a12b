#pragma once

#include <QColor>
#include <QFont>
#include <QPlainTextEdit>
#include <QString>

class QLabel;
class QWidget;
struct KavoTheme;

// The About You views' shared look: card fill, text styles and the secondary text colour.
namespace AboutYouStyle {

// The raised surface with surface tokens, else the control background of the appearance.
QColor cardFill(const KavoTheme& theme);
// The window's background: the panel surface with surface tokens, else the window background.
QColor windowFill(const KavoTheme& theme);
QColor secondaryText(const KavoTheme& theme);

QFont headline(const QFont& body);
QFont title3(const QFont& body);
QFont subheadlineSemibold(const QFont& body);

// A plain-text label in the secondary colour (re-coloured by `restyleSecondary`).
QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent);
void restyleSecondary(QWidget* root, const KavoTheme& theme);

} // namespace AboutYouStyle

// A multi-line field that grows with its text. Return submits; Shift+Return starts a new line.
class AboutYouLineField : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit AboutYouLineField(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void edited(const QString& text);
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitHeight();
};
