#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>

// The quick panel's window: a frameless tool window kept above the others that never becomes the
// application's main window. It draws the frosted, rounded chrome and holds the panel's view 12
// points inside its edges; dragging its background moves it. Without a compositing manager it
// paints its whole rectangle opaque, as what it leaves unpainted would show black.
class QuickPanelWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kChromeInset = 12;
    static constexpr qreal kChromeRadius = 14;

    explicit QuickPanelWindow(QWidget* parent = nullptr);

    // Places `view` inside the chrome.
    void embed(QWidget* view);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QPoint> m_dragOffset;
    bool m_opaque = false;
};
