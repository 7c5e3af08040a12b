#pragma once

#include "design/KavoTheme.h"

#include <QWidget>

class QLabel;

// The onboarding's dashed drop box: accent border and a faint accent fill while files hover.
class KnowledgeLibraryDropBox : public QWidget
{
    Q_OBJECT
public:
    explicit KnowledgeLibraryDropBox(QWidget* parent = nullptr);

    bool isTargeted() const { return m_targeted; }
    void setTargeted(bool targeted);
    void setTheme(const KavoTheme& theme);

    // The border's width and colour for the hover state.
    static qreal borderWidth(bool targeted) { return targeted ? 2.5 : 1.5; }
    static QColor borderColor(const KavoTheme& theme, bool targeted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    QLabel* m_symbol;
    QLabel* m_text;
    KavoTheme m_theme = KavoTheme::standard();
    bool m_targeted = false;
};
