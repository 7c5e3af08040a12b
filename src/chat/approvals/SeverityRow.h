#pragma once

#include "app/TrustSeverity.h"
#include "design/KavoTheme.h"

#include <QWidget>

class QLabel;

// The icon-plus-text line of the toned strips: the severity's symbol in its status colour, the
// text in the caption font and primary ink, then a spacer so the row fills its width.
class SeverityRow : public QWidget
{
    Q_OBJECT
public:
    SeverityRow(TrustSeverity severity, const QString& text, QWidget* parent = nullptr);

    void setContent(TrustSeverity severity, const QString& text);
    TrustSeverity severity() const { return m_severity; }
    QString text() const;
    QLabel* symbolLabel() const { return m_symbol; }
    QLabel* textLabel() const { return m_text; }
    void setTheme(const KavoTheme& theme);

private:
    void restyle();

    TrustSeverity m_severity;
    KavoTheme m_theme;
    QLabel* m_symbol = nullptr;
    QLabel* m_text = nullptr;
};
