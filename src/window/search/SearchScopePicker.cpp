#include "window/search/SearchScopePicker.h"

#include "design/ColorAlpha.h"
#include "design/SegmentedTabStop.h"
#include "window/search/SearchAllPresentation.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace {

constexpr int kScopeTrackInset = 2;
constexpr qreal kScopeTrackRadius = 7;
constexpr qreal kScopeSegmentRadius = 5;
constexpr std::array<SearchAllScope, 2> kPickerScopes{SearchAllScope::conversations, SearchAllScope::memory};

// One segment: the label, on a raised fill while it is the chosen scope.
class SearchScopeSegmentButton : public QAbstractButton
{
public:
    explicit SearchScopeSegmentButton(const QString& label, QWidget* parent) : QAbstractButton(parent)
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setColors(const QColor& raised, const QColor& primary, const QColor& secondary)
    {
        m_raised = raised;
        m_primary = primary;
        m_secondary = secondary;
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 28, metrics.height() + 8);
    }
    QSize minimumSizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 12, metrics.height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), kScopeSegmentRadius, kScopeSegmentRadius);
            painter.fillPath(shape, m_raised);
            painter.setPen(QPen(withScaledAlpha(m_secondary, 0.25), 0.5));
            painter.drawPath(shape);
        } else if (underMouse()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), kScopeSegmentRadius, kScopeSegmentRadius);
            painter.fillPath(shape, withScaledAlpha(m_secondary, 0.08));
        }
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kScopeSegmentRadius, kScopeSegmentRadius);
        }
        painter.setPen(isChecked() ? m_primary : m_secondary);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    QColor m_raised;
    QColor m_primary;
    QColor m_secondary;
};

} // namespace

SearchScopePicker::SearchScopePicker(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Scope"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kScopeTrackInset, kScopeTrackInset, kScopeTrackInset, kScopeTrackInset);
    row->setSpacing(kScopeTrackInset);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (SearchAllScope scope : kPickerScopes) {
        auto* segment = new SearchScopeSegmentButton(SearchAllPresentation::segmentLabel(scope), this);
        segment->setObjectName(QStringLiteral("scope-") + SearchAllNames::rawValue(scope));
        segment->setAttribute(Qt::WA_Hover);
        group->addButton(segment);
        connect(segment, &QAbstractButton::clicked, this, [this, scope] { emit scopeChosen(scope); });
        row->addWidget(segment);
        m_segments.append(segment);
    }
    SegmentedTabStop::keep(group);
}

QAbstractButton* SearchScopePicker::segment(SearchAllScope scope) const
{
    return m_segments.value(scope == SearchAllScope::memory ? 1 : 0);
}

void SearchScopePicker::setScope(SearchAllScope scope)
{
    segment(scope)->setChecked(true);
}

void SearchScopePicker::setColors(const QColor& track, const QColor& raised, const QColor& primary,
                                  const QColor& secondary)
{
    m_track = track;
    for (QAbstractButton* button : std::as_const(m_segments))
        static_cast<SearchScopeSegmentButton*>(button)->setColors(raised, primary, secondary);
    update();
}

void SearchScopePicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), kScopeTrackRadius, kScopeTrackRadius);
    painter.fillPath(track, m_track);
}
