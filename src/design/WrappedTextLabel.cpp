#include "design/WrappedTextLabel.h"

WrappedTextLabel::WrappedTextLabel(QWidget* parent) : KeptTextLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

int WrappedTextLabel::heightForWidth(int width) const
{
    Inputs inputs{text(), font(), contentsMargins(), margin(), indent()};
    if (!(inputs == m_measuredFor)) {
        m_measuredFor = std::move(inputs);
        m_heights.clear();
    }
    for (const QPair<int, int>& known : std::as_const(m_heights)) {
        if (known.first == width)
            return known.second;
    }
    ++m_measureCount;
    const int height = QLabel::heightForWidth(width);
    if (m_heights.size() == kRememberedWidths)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}
