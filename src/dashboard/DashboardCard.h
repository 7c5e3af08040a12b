#pragma once

#include "dashboard/DashboardLayerCache.h"
#include "design/KavoTheme.h"

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QEvent;
class QLabel;
class QPainter;
class QProgressBar;
class QResizeEvent;
class QPushButton;
class QVBoxLayout;

// The frame of every dashboard tile: title line with optional subtitle and "Retry" link, then
// exactly one of the error text (with an optional permission button), a small progress bar, or
// the tile's own content. It knows nothing of tiles; the caller decides every text and action.
class DashboardCard : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardCard(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const std::optional<QString>& subtitle);
    void setLoading(bool loading);
    void setErrorMessage(const std::optional<QString>& message);
    void setRetryAction(std::function<void()> action);
    void setPermissionAction(const std::optional<QString>& title, std::function<void()> action);
    void setAccent(const std::optional<QColor>& accent);
    void setReduceTransparency(bool reduce);
    // The tile's body; the card takes ownership.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // What the state area shows, for tests.
    enum class StateArea { Error, Loading, Content };
    StateArea stateArea() const;
    bool showsRetry() const;
    bool showsPermissionButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The "Retry" link's name with the tile's title.
    void nameRetryFor(const QString& title);
    // What the card's layer shows, held by value so that it can be painted off the GUI thread.
    struct DashboardCardLook
    {
        QRectF rect;
        KavoTheme theme;
        bool dark = false;
        bool reduceTransparency = false;
        std::optional<QColor> accent;
        QColor base;
    };
    DashboardLayerCache::Paint layerPaint() const;
    static void paintBackground(QPainter& painter, const DashboardCardLook& look);
    void restyle(const KavoTheme& theme);
    void updateStateArea();

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_permission = nullptr;
    QProgressBar* m_progress = nullptr;
    QVBoxLayout* m_stack = nullptr;
    QPointer<QWidget> m_content;
    bool m_loading = false;
    std::optional<QString> m_errorMessage;
    std::function<void()> m_retryAction;
    std::function<void()> m_permissionAction;
    std::optional<QString> m_permissionTitle;
    std::optional<QColor> m_accent;
    bool m_reduceTransparency = false;
    KavoTheme m_theme;
    DashboardLayerCache m_background;
};
