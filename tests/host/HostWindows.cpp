/*
 * Talks to the X server directly to photograph a host window, to enlarge the holders of embedded
 * editors and to move the pointer. Each public function opens a connection of its own and closes
 * it on return. Where a window is needed, it is found through the component's peer; without a
 * display or a peer the functions do nothing or return an invalid image.
 */
#include "host/HostWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <memory>

namespace kv::host
{
namespace
{
// std::unique_ptr does not call its deleter on null, so a failed XOpenDisplay needs no special
// case.
struct DisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

::Window windowOf(const juce::Component& component)
{
    const juce::ComponentPeer* peer = component.getPeer();
    return peer != nullptr ? static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()))
                           : 0;
}

// One colour channel of an X pixel, as a byte.
juce::uint8 channel(unsigned long pixel, unsigned long mask)
{
    // An empty mask would make `top` zero and divide by it below.
    if (mask == 0)
        return 0;
    // Shifts the channel down to bit 0 and scales it to 0..255. With the mask 0xf800 the shift is
    // 11 and `top` is 31, so 31 gives 255 and 16 gives 131.
    const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
    const unsigned long top = mask >> std::countr_zero(mask);
    return static_cast<juce::uint8>(value * 255 / top);
}

// Walks the window tree from the top down, resizing a holder before it goes on to the window
// inside.
void unfold(Display* display, ::Window window)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return;
    if (count == 1)
    {
        // A holder of an embedded editor: one pixel, holding a window of an
        // editor's size.
        XWindowAttributes holder {}, held {};
        XGetWindowAttributes(display, window, &holder);
        XGetWindowAttributes(display, children[0], &held);
        if (holder.width <= 1 && holder.height <= 1 && held.width > 10 && held.height > 10)
            XResizeWindow(display, window, static_cast<unsigned int>(held.width),
                          static_cast<unsigned int>(held.height));
    }
    for (unsigned int i = 0; i < count; ++i)
        unfold(display, children[i]);
    // Xlib allocates the list of children and the caller must free it.
    if (children != nullptr)
        XFree(children);
}
} // namespace

juce::Image pictureOf(const juce::Component& component)
{
    const DisplayHandle display(XOpenDisplay(nullptr));
    const ::Window window = windowOf(component);
    if (display == nullptr || window == 0)
        return {};
    XWindowAttributes attributes {};
    // XGetImage on a window that is not viewable raises an X error, which by default ends the
    // process, so the state is checked first.
    if (XGetWindowAttributes(display.get(), window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};
    XImage* shown = XGetImage(display.get(), window, 0, 0, static_cast<unsigned int>(attributes.width),
                              static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
    if (shown == nullptr)
        return {};
    juce::Image picture(juce::Image::RGB, attributes.width, attributes.height, false);
    {
        // The block ends the pixel access before the picture is returned.
        const juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const unsigned long p = XGetPixel(shown, x, y);
                pixels.setPixelColour(x, y, juce::Colour(channel(p, shown->red_mask), channel(p, shown->green_mask),
                                                         channel(p, shown->blue_mask)));
            }
    }
    // Frees the pixel data along with the XImage.
    XDestroyImage(shown);
    return picture;
}

void unfoldEmbeddedWindows(const juce::Component& component)
{
    const DisplayHandle display(XOpenDisplay(nullptr));
    const ::Window window = windowOf(component);
    if (display == nullptr || window == 0)
        return;
    unfold(display.get(), window);
    // Waits until the server has handled the resizes, so that a picture taken next can show them.
    XSync(display.get(), False);
}

void parkPointer()
{
    const DisplayHandle display(XOpenDisplay(nullptr));
    if (display == nullptr)
        return;
    Screen* screen = DefaultScreenOfDisplay(display.get());
    // With None as the source window the move is unconditional. The last pixel is the size less
    // one: 1439 on a screen 1440 wide.
    XWarpPointer(display.get(), None, RootWindowOfScreen(screen), 0, 0, 0, 0, WidthOfScreen(screen) - 1,
                 HeightOfScreen(screen) - 1);
    XSync(display.get(), False);
}
} // namespace kv::host
