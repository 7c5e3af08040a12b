#pragma once

#include "design/KavoTheme.h"

#include <QWidget>

class InlineSpinner;
class QHBoxLayout;
class QLabel;
class QPushButton;

// A centred, content-unavailable style state of the library's main area: an optional symbol or
// spinner, a label, a description and an optional button.
class KnowledgeLibraryStateView : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        QString symbol;      // none when empty
        QString label;       // none when empty
        QString description; // none when empty
        QString buttonTitle; // no button when empty
        bool spinner = false;
    };

    explicit KnowledgeLibraryStateView(const Content& content, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setDescription(const QString& description);
    QString labelText() const;
    QString descriptionText() const;
    QPushButton* button() const { return m_button; }
    void setTheme(const KavoTheme& theme);
    // A wrapping text (or a box of one) centred in its row, as wide as the row allows up to its
    // own maximum, and as high as its lines need at that width.
    static QHBoxLayout* centredTextRow(QWidget* text);

    // What the state needs uncovered: the part a floating chat pane covers is no part of it.
    QSize minimumSizeHint() const override;

signals:
    void buttonClicked();

protected:
    // Centres the state in the part of the column a floating chat pane leaves free.
    bool event(QEvent* event) override;

private:
    Content m_content;
    QLabel* m_symbol = nullptr;
    InlineSpinner* m_spinner = nullptr;
    QLabel* m_label;
    QLabel* m_description;
    QPushButton* m_button = nullptr;
};
