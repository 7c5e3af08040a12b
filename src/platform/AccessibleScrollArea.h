#pragma once

// Scroll areas whose parts a screen reader asks for by an index it counted a moment before.
// Qt's element for a plain scroll area lists its viewport, its scroll bars while shown and its
// corner while shown, and takes the index it is asked for unchecked: asked for a scroll bar that
// hid since it was counted (a reply growing, a page switched), it reads past its list and the
// application ends. Here the same parts in the same order, and an index out of range has none.
namespace AccessibleScrollArea {

// Installs the element for every plain scroll area, once.
void install();

} // namespace AccessibleScrollArea
