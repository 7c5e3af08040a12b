#pragma once

#include "knowledge/KnowledgeReaderTypography.h"

#include <QFrame>
#include <QToolButton>

class QLabel;
class QPushButton;
class QSlider;

// The panel the typography button opens: a live preview, the text-size slider, the three line
// spacings and the reading fonts by category. Every choice is stored at once.
class KnowledgeReaderTypographyPanel : public QFrame
{
    Q_OBJECT
public:
    explicit KnowledgeReaderTypographyPanel(QWidget* parent = nullptr);

    void refresh();
    QLabel* preview() const { return m_preview; }
    QSlider* textSizeSlider() const { return m_slider; }
    QToolButton* spacingButton(KnowledgeReaderLineSpacing spacing) const;
    QPushButton* fontRow(KnowledgeReaderFontChoice choice) const;

private:
    QLabel* m_preview;
    QSlider* m_slider;
    QList<QToolButton*> m_spacingButtons;
    QList<QPushButton*> m_fontRows;
};

// The reader's typography button; it toggles the panel below it.
class KnowledgeReaderTypographyControls : public QToolButton
{
    Q_OBJECT
public:
    explicit KnowledgeReaderTypographyControls(QWidget* parent = nullptr);

    KnowledgeReaderTypographyPanel* panel() const { return m_panel; }
    bool isPresented() const;
    void setPresented(bool presented);

    // The stored settings, defaults for absent keys.
    static KnowledgeReaderTypography storedTypography();

private:
    KnowledgeReaderTypographyPanel* m_panel;
};

// Zoom out, the zoom in per cent and zoom in for the Original tab, in steps of 0.25 within 0.5
// to 3.0, stored in "kavo_knowledge_original_zoom"; Ctrl+- and Ctrl+= while on screen.
class KnowledgeOriginalZoomControls : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kMinimumZoom = 0.5;
    static constexpr double kMaximumZoom = 3.0;
    static constexpr double kZoomStep = 0.25;

    explicit KnowledgeOriginalZoomControls(QWidget* parent = nullptr);

    // "100%" for 1.0.
    static QString zoomPercentText(double zoom);
    static double storedZoom();
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QLabel* zoomLabel() const { return m_label; }

private:
    void refresh();
    void step(double delta);

    QToolButton* m_zoomOut;
    QLabel* m_label;
    QToolButton* m_zoomIn;
};
