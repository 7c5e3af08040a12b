#include "settings/SegmentedPicker.h"

#include "design/SegmentedTabStop.h"
#include "platform/AccessibleRole.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace {

// One segment: the chosen one is filled with the highlight and its text is the highlight's text,
// so it stands out in either look; the row's outer corners are rounded.
class SegmentedPickerSegment : public QToolButton
{
public:
    enum class Place { only, first, middle, last };
    SegmentedPickerSegment(Place place, QWidget* parent) : QToolButton(parent), m_place(place)
    {
        setAttribute(Qt::WA_Hover);
    }
    void setPlace(Place place)
    {
        if (place == m_place)
            return;
        m_place = place;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colours = palette();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        constexpr qreal radius = 6;
        QPainterPath outline;
        outline.addRoundedRect(box, radius, radius);
        // Square off the sides that touch a neighbour.
        QPainterPath square;
        if (m_place == Place::first || m_place == Place::middle)
            square.addRect(QRectF(box.center().x(), box.top(), box.width() / 2, box.height()));
        if (m_place == Place::last || m_place == Place::middle)
            square.addRect(QRectF(box.left(), box.top(), box.width() / 2, box.height()));
        outline = outline.united(square);

        const bool chosen = isChecked();
        QColor fill = chosen ? colours.color(QPalette::Highlight) : colours.color(QPalette::Button);
        if (!chosen && underMouse() && isEnabled())
            fill = fill.lightness() < 128 ? fill.lighter(120) : fill.darker(106);
        if (!isEnabled())
            fill.setAlphaF(0.5f);
        painter.fillPath(outline, fill);
        QColor border = colours.color(QPalette::WindowText);
        border.setAlphaF(0.25f);
        painter.setPen(QPen(hasFocus() ? colours.color(QPalette::Highlight) : border, hasFocus() ? 2 : 1));
        painter.drawPath(outline);
        if (chosen && hasFocus()) {
            // The edge above is the fill's own colour here; the mark goes inside.
            painter.setPen(QPen(colours.color(QPalette::HighlightedText), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(3, 3, -3, -3), radius - 2, radius - 2);
        }

        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        painter.setPen(chosen ? colours.color(group, QPalette::HighlightedText) : colours.color(group, QPalette::ButtonText));
        QFont font = this->font();
        if (chosen)
            font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }

    QSize sizeHint() const override
    {
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(bold);
        return QSize(metrics.horizontalAdvance(text()) + 24, std::max(metrics.height() + 10, 26));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    Place m_place;
};

} // namespace

SegmentedPicker::SegmentedPicker(const QList<QPair<QString, QString>>& options, QWidget* parent)
    : QWidget(parent), m_options(options), m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (qsizetype i = 0; i < options.size(); ++i) {
        const auto& option = options.at(i);
        using Place = SegmentedPickerSegment::Place;
        const Place place = options.size() == 1 ? Place::only
            : i == 0                            ? Place::first
            : i == options.size() - 1           ? Place::last
                                                : Place::middle;
        auto* segment = new SegmentedPickerSegment(place, this);
        segment->setText(option.second);
        segment->setCheckable(true);
        segment->setMinimumWidth(72);
        segment->setAccessibleName(option.second);
        m_group->addButton(segment);
        m_buttons.append(segment);
        row->addWidget(segment);
        const QString value = option.first;
        connect(segment, &QToolButton::clicked, this, [this, value] {
            const QString previous = m_value;
            if (value == previous)
                return;
            m_value = value;
            emit picked(value, previous);
        });
    }
    row->addStretch(1);
    SegmentedTabStop::keep(m_group);
}

void SegmentedPicker::setOffered(const QStringList& values)
{
    QList<SegmentedPickerSegment*> shown;
    for (int i = 0; i < m_buttons.size(); ++i) {
        const bool offered = values.contains(m_options[i].first);
        m_buttons[i]->setVisible(offered);
        if (offered)
            shown.append(static_cast<SegmentedPickerSegment*>(m_buttons[i]));
    }
    // The ends of the row that shows are the rounded ones.
    using Place = SegmentedPickerSegment::Place;
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown[i]->setPlace(shown.size() == 1 ? Place::only
                : i == 0                     ? Place::first
                : i == shown.size() - 1      ? Place::last
                                             : Place::middle);
}

void SegmentedPicker::setValue(const QString& value)
{
    m_value = value;
    m_group->setExclusive(false);
    for (int i = 0; i < m_buttons.size(); ++i) {
        const QSignalBlocker block(m_buttons[i]);
        m_buttons[i]->setChecked(m_options[i].first == value);
    }
    m_group->setExclusive(true);
}

void SegmentedPicker::showAsPageTabs()
{
    AccessibleRole::showAs(this, QAccessible::PageTabList);
    for (QAbstractButton* segment : std::as_const(m_buttons))
        AccessibleRole::showAs(segment, QAccessible::PageTab);
}

QAbstractButton* SegmentedPicker::button(const QString& value) const
{
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options[i].first == value)
            return m_buttons[i];
    return nullptr;
}
