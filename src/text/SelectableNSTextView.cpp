#include "text/SelectableNSTextView.h"

#include "text/BubbleTextView.h"
#include "text/SelectableTextHost.h"

SelectableTextHost* SelectableNSTextView::create(QWidget* parent) const
{
    auto* host = new SelectableTextHost(parent);
    apply(*host);
    return host;
}

void SelectableNSTextView::apply(SelectableTextHost& host) const
{
    if (attributedString)
        host.setDocument(attributedString);
    host.setLinkColor(linkColor);
    host.textView()->onEditRequested = onEditRequested;
    host.textView()->onLinkTap = onLinkTap;
    host.onHoverChange = onHoverChange;
    if (host.measurementWidth != measurementWidth) {
        host.measurementWidth = measurementWidth;
        host.updateGeometry();
    }
}
