#include "settings/SegmentedPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

SegmentedPicker::SegmentedPicker(const QList<QPair<QString, QString>>& options, QWidget* parent)
    : QWidget(parent), m_options(options), m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const auto& option : options) {
        auto* segment = new QToolButton(this);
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

QAbstractButton* SegmentedPicker::button(const QString& value) const
{
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options[i].first == value)
            return m_buttons[i];
    return nullptr;
}
