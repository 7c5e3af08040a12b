#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

// A titled group of the mesh sheets and pane: a symbol and a title above a rounded panel whose
// column the caller fills.
class MeshSectionBox : public QFrame
{
    Q_OBJECT
public:
    MeshSectionBox(const QString& title, const QString& symbol, QWidget* parent = nullptr, int spacing = 8);

    QVBoxLayout* content() const { return m_content; }
    QString title() const;

private:
    QLabel* m_title;
    QFrame* m_panel;
    QVBoxLayout* m_content;
};

// A label in one of the mesh views' text styles, restyled with the theme.
enum class MeshTextStyle { Body, Headline, Subheadline, Callout, Caption, Caption2 };
enum class MeshTextTone { Primary, Secondary, Tertiary };
QLabel* makeMeshLabel(const QString& text, MeshTextStyle style, MeshTextTone tone, QWidget* parent);

// A byte count as the file manager writes it ("1.2 kB", "0 bytes").
QString meshByteCountText(qint64 bytes);
