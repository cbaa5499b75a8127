// The pages of the view's document by index, walked from the view's top page when the
// wanted page lies at or after it (scrolling never walks the document from its start).
#pragma once

class ViewWindow;
class DOCPAGE;

// Null outside the laid-out pages.
DOCPAGE* ViewPageAt(const ViewWindow* view, int index);
