// The icon resources of vantrel.exe. The program file's icon is the first,
// as Explorer shows the lowest ID.
#pragma once

#define VANTREL_ICON_PROGRAM 1
#define VANTREL_ICON_VANTREL 2 /* the window's, vantrel.ico */
#define VANTREL_ICON_ABOUT 3   /* the About window's picture, about.ico */
