// The pictures of an image list as the window's menus and toolbars show them: the image
// as it is for an enabled item, and drawn in the list's disabled tones for a disabled one
// (the tones' white leaves what lies below as it is, so it is transparent here).
#pragma once

#include <QIcon>

class TKTBImageList;

// Adds the list's pictures of an index to the icon (nothing for an index it lacks).
void AddImageListPictures(QIcon& icon, const TKTBImageList& list, int index);
// The icon with the pictures of both lists (the menus' size and the toolbars' size).
QIcon ImageListIcon(const TKTBImageList& small, const TKTBImageList& large, int index);
