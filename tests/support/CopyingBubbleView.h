#pragma once

#include "text/BubbleTextView.h"

// A message text view whose copy of its selection a test can take without the clipboard.
class CopyingBubbleView : public BubbleTextView
{
public:
    using BubbleTextView::createMimeDataFromSelection;
};
