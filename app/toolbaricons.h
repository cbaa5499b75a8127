// The pictures of an image list as the window's menus and toolbars show them: the image
// as it is for an enabled item, and drawn in the list's disabled tones for a disabled one
// (the tones' white leaves what lies below as it is, so it is transparent here).
#pragma once

#include <QIcon>
#include <QPixmap>

class TKTBImageList;

// The picture of an index as it is, with its transparency (none for an index the list
// lacks).
QPixmap ImageListPicture(const TKTBImageList& list, int index);
// Adds the list's pictures of an index to the icon (nothing for an index it lacks).
void AddImageListPictures(QIcon& icon, const TKTBImageList& list, int index);
// The icon with the pictures of both lists (the menus' size and the toolbars' size).
QIcon ImageListIcon(const TKTBImageList& small, const TKTBImageList& large, int index);
