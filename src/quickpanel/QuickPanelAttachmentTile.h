#pragma once

#include <QColor>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include <functional>

// One pending file under the transcript: a 56-point square picture (the image itself, else a
// waveform, film or document symbol) with a context menu to remove it.
class QuickPanelAttachmentTile : public QWidget
{
    Q_OBJECT
public:
    QuickPanelAttachmentTile(const QUrl& url, const QColor& borderColor, std::function<void()> onRemove,
                             QWidget* parent = nullptr);

    const QUrl& url() const { return m_url; }
    // The symbol shown instead of a picture; empty when the image itself is shown.
    const QString& symbolName() const { return m_symbol; }
    void remove();

    // "waveform", "film" or "doc.fill" by extension; empty for image extensions.
    static QString symbolForExtension(const QString& extension);

    QSize sizeHint() const override { return QSize(56, 56); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QUrl m_url;
    QColor m_borderColor;
    std::function<void()> m_onRemove;
    QPixmap m_picture;
    QString m_symbol;
};
