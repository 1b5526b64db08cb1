#pragma once

#include <QRect>
#include <QSize>

namespace platform {

// The desktop window's rectangle: the primary screen.
QSize DesktopSize();
// The part of the primary screen that windows may take: the screen less the panels.
QRect AvailableArea();

// True where the compositor alone decides where windows go and which stay above others
// (Wayland): a program can choose neither.
bool CompositorPlacesWindows();

// A w × h rectangle at (x, y) pulled inside the desktop (or the area) with a margin of 50 pixels
// on every side it crosses; a rectangle starting left of or above the margin starts at the
// margin.
QRect ClampToDesktop(int w, int h, int x, int y, QSize desktop);
QRect ClampToDesktop(int w, int h, int x, int y, const QRect& area);
QRect ClampToDesktop(int w, int h, int x, int y);

// `size` made no larger than the desktop (or the area) less that margin on both sides.
QSize FitToDesktop(QSize size, QSize desktop);

} // namespace platform
