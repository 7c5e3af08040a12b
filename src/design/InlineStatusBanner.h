#pragma once

#include "app/TrustSeverity.h"
#include "design/KavoTheme.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

// A dismissible notice of one short message, tinted by its severity. The hosting window decides
// when it is shown and when it goes; the banner only draws itself, reports a dismiss tap, and is
// heard once by a screen reader when it first shows, as a sighted user sees it come.
class InlineStatusBanner : public QWidget
{
    Q_OBJECT
public:
    struct Status
    {
        QString message;
        TrustSeverity severity = TrustSeverity::info;
        bool operator==(const Status&) const = default;
    };

    enum class Transition { opacity, moveFromTopWithOpacity };

    static constexpr int maximumLines = 3;

    InlineStatusBanner(const Status& status, std::function<void()> onDismiss, QWidget* parent = nullptr);

    Status status() const { return m_status; }
    void setTheme(const KavoTheme& theme);
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }

    // Insertion and removal animations; `done` runs once the banner has gone.
    void animateIn();
    void animateOut(std::function<void()> done);

    // The message as drawn, cut after the last allowed line.
    QString displayedMessage() const;
    int displayedLineCount() const;

    static QString symbolName(TrustSeverity severity);
    static QColor tone(const KavoTheme& theme, TrustSeverity severity);
    static QString accessibilityLabel(const Status& status);
    static Transition transition(bool reduceMotion);

signals:
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restyle();

    Status m_status;
    std::function<void()> m_onDismiss;
    KavoTheme m_theme = KavoTheme::standard();
    bool m_reduceMotion = false;
    QWidget* m_frame = nullptr;
    QLabel* m_icon = nullptr;
    class MessageText;
    MessageText* m_message = nullptr;
    QToolButton* m_dismiss = nullptr;
    bool m_announced = false;
};
