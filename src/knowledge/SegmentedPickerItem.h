#pragma once

#include <QComboBox>
#include <QTabBar>
#include <QVariant>

#include <concepts>
#include <optional>
#include <type_traits>

// The one way pickers over a small enumeration are filled: one item per case, showing the
// caller's title as it stands and selecting by the case's value.
template<typename T>
    requires std::is_enum_v<T>
QVariant segmentedPickerTag(T value)
{
    return QVariant::fromValue(static_cast<int>(value));
}

template<typename T, typename Title>
    requires std::is_enum_v<T> && std::invocable<Title, T>
void segmentedPickerItem(QComboBox* picker, T value, Title title)
{
    picker->addItem(title(value), segmentedPickerTag(value));
}

template<typename T, typename Title>
    requires std::is_enum_v<T> && std::invocable<Title, T>
void segmentedPickerItem(QTabBar* picker, T value, Title title)
{
    const int index = picker->addTab(title(value));
    picker->setTabData(index, segmentedPickerTag(value));
}

// The case a picker item stands for.
template<typename T>
    requires std::is_enum_v<T>
std::optional<T> segmentedPickerValue(const QVariant& tag)
{
    bool ok = false;
    const int raw = tag.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<T>(raw);
}

// Selects the item of `value`; none when the selection is empty (or no item has that case).
template<typename T>
    requires std::is_enum_v<T>
void selectSegmentedPickerValue(QComboBox* picker, const std::optional<T>& value)
{
    picker->setCurrentIndex(value ? picker->findData(segmentedPickerTag(*value)) : -1);
}

template<typename T>
    requires std::is_enum_v<T>
void selectSegmentedPickerValue(QTabBar* picker, const std::optional<T>& value)
{
    for (int index = 0; index < picker->count(); ++index) {
        if (value && picker->tabData(index) == segmentedPickerTag(*value)) {
            picker->setCurrentIndex(index);
            return;
        }
    }
}
