#pragma once

class QWidget;

// A layer laid over the whole of its parent (the kanban board over the main content, Mission
// Control over the columns) hides what lies beneath it from sight only: the widgets beneath stay
// shown to Qt, and a screen reader would still read them, hear them change and reach them. While
// a layer covers, its parent's accessibility element lists none of the children beneath it (the
// layer and what is raised above it stay), a focus report from a control beneath goes unheard,
// and its changes of state, name and description are told once the cover goes (the rule in
// platform/AccessibleFocusHold.h). Tab is kept inside the layer by design/TabStaysWithin.h.
//
// A pane floating over part of its parent (the inspector over the main column in a narrow
// window) hides only the controls that lie wholly under it: those are covered as above, one
// partly seen stays as it is, whatever holds them (a plain widget, a frame, a group box or a
// scroll area's content, each keeping the role Qt gives it). The keys stay the content's beside it.
namespace AccessibleCover {

enum class Extent {
    whole, // covers every child of its parent made or raised before it
    part,  // covers what lies wholly within its frame, beneath it
};

// While `covering` holds and `layer` is shown, it covers the children of its parent made or
// raised before it (all of them, or the parts under its frame). A layer that fades out stops
// covering as its leaving starts, since the keys go back beneath it then; a layer deleted stops
// covering too. The parent's element must be a plain widget's (it is made again as one that leaves
// the covered children out).
void setCovering(QWidget* layer, bool covering, Extent extent = Extent::whole);

// Whether a covering layer lies over `widget` or over one of its ancestors in its window, or a
// pane lies over the whole of what shows of it.
bool isCovered(const QWidget* widget);

// Whether a layer over the whole of its parent lies over `widget` or one of its ancestors: its
// keys are the layer's then, not the content's.
bool isCoveredWhole(const QWidget* widget);

// Whether `widget` is a layer over the whole of its parent that covers now, or lies inside one:
// keys held there are the layer's, not the content's beneath it.
bool isWithinCover(const QWidget* widget);

} // namespace AccessibleCover
