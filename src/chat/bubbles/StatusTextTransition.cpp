#include "chat/bubbles/StatusTextTransition.h"

#include "text/GraphemeText.h"

namespace {

bool isNumericText(const QString& text)
{
    for (const char32_t scalar : text.toUcs4()) {
        if (QChar::category(scalar) == QChar::Number_DecimalDigit)
            continue;
        if (scalar == U'.' || scalar == U',' || scalar == U'%' || scalar == U'+' || scalar == U'-')
            continue;
        return false;
    }
    return true;
}

bool hasLetter(const QString& text)
{
    for (const char32_t scalar : text.toUcs4()) {
        if (QChar::isLetter(scalar))
            return true;
    }
    return false;
}

} // namespace

StatusTextTransition statusTextTransition(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return StatusTextTransition::text;
    if (isNumericText(trimmed))
        return StatusTextTransition::numeric;
    if (GraphemeText::count(trimmed) <= 2 && !hasLetter(trimmed))
        return StatusTextTransition::symbol;
    if (trimmed.startsWith(QLatin1String("checkmark")) || trimmed.startsWith(QLatin1String("xmark"))
        || trimmed.startsWith(QLatin1String("arrow")))
        return StatusTextTransition::symbol;
    return StatusTextTransition::text;
}
