#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QWidget;

// Keeps the transcript's content clear of an always-visible scroll bar: a trailing content
// margin exactly as wide as the style's scroll bar, and none when the style shows transient
// (overlay) scroll bars. It follows every style change of the scroll area.
class TranscriptScrollerGutter : public QObject
{
    Q_OBJECT
public:
    // `content` is the widget whose trailing margin is kept (the transcript's content inside
    // `scrollArea`); both outlive nothing of the gutter, which the scroll area owns.
    TranscriptScrollerGutter(QAbstractScrollArea* scrollArea, QWidget* content);

    // The style shows scroll bars only while scrolling.
    bool isOverlayStyle() const;
    int trailingMargin() const { return m_margin; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QPointer<QAbstractScrollArea> m_scrollArea;
    QPointer<QWidget> m_content;
    int m_margin = 0;
};
