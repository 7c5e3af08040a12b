#pragma once

#include "design/KavoTheme.h"

#include <QColor>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class ChatRemoteImageModel;
class InlineSpinner;
class QVariantAnimation;

// One picture of a chat message, given by a "data:" or http(s) URL: the picture fitted into
// 320 × 240 points with rounded corners, a spinner while it loads, or the "photo" symbol when it
// cannot be shown. It loads each time it is shown and stops loading when hidden; the container
// adds taps and menus.
class ChatRemoteImage : public QWidget
{
    Q_OBJECT
public:
    enum class Branch { Picture, Failure, Loading };

    static constexpr QSize kPlaceholderSize{120, 80};
    static constexpr QSize kMinimumSize{80, 60};
    static constexpr qreal kCornerRadius = 8;

    ChatRemoteImage(const QUrl& url, const QString& authToken, QWidget* parent = nullptr);

    const QUrl& url() const { return m_url; }
    const QString& authToken() const { return m_authToken; }
    // The same view showing another address: a shown view loads it at once.
    void setUrl(const QUrl& url);

    ChatRemoteImageModel* model() const { return m_model; }
    Branch branch() const;
    // Where the picture is drawn inside the view (empty unless a picture is shown).
    QRectF pictureRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return kMinimumSize; }

    void applyTheme(const KavoTheme& theme);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void stateChanged();
    void startLoad();

    QUrl m_url;
    QString m_authToken;
    ChatRemoteImageModel* m_model;
    InlineSpinner* m_spinner;
    QVariantAnimation* m_fade;
    qreal m_pictureOpacity = 1.0;
    bool m_hadPicture = false;
    QColor m_symbolColor;
};
