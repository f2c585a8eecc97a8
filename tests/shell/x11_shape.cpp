// Prints the bounding shape of an X11 window, one rectangle "x y width height" a line in
// the window's own coordinates, or "unshaped" for a window without a shape of its own
// (xwininfo only tells the extents). For the real-window tests.
//
// Usage: qv_x11_shape WINDOW_ID
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_x11_shape WINDOW_ID\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    int eventBase = 0, errorBase = 0;
    if (!display || !XShapeQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "qv_x11_shape: no display with the Shape extension\n");
        return 1;
    }
    const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    Bool shaped = False, clipShaped = False;
    int x, y, cx, cy;
    unsigned w, h, cw, ch;
    XShapeQueryExtents(display, window, &shaped, &x, &y, &w, &h, &clipShaped, &cx, &cy, &cw, &ch);
    if (!shaped) {
        std::printf("unshaped\n");
    } else {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
        for (int i = 0; i < count; ++i)
            std::printf("%d %d %u %u\n", rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        if (rects) XFree(rects);
    }
    XCloseDisplay(display);
    return 0;
}
