#include "window/LiveViewWebContent.h"

#include <utility>

namespace {
LiveViewWebContent::Factory& liveViewWebContentFactory()
{
    static LiveViewWebContent::Factory factory;
    return factory;
}

QString& liveViewUnavailableText()
{
    static QString text;
    return text;
}
} // namespace

void LiveViewWebContent::setFactory(Factory factory)
{
    liveViewWebContentFactory() = std::move(factory);
}

bool LiveViewWebContent::hasFactory()
{
    return static_cast<bool>(liveViewWebContentFactory());
}

LiveViewWebContent* LiveViewWebContent::create(const Setup& setup, QWidget* parent)
{
    const Factory& factory = liveViewWebContentFactory();
    return factory ? factory(setup, parent) : nullptr;
}

void LiveViewWebContent::setUnavailableText(const QString& text)
{
    liveViewUnavailableText() = text;
}

QString LiveViewWebContent::unavailableText()
{
    return liveViewUnavailableText();
}
