// Whether the window system blends translucent windows with what lies
// behind them. Where it does not (a plain X11 window manager or none at
// all, as on Xvfb), the alpha channel of a translucent window is ignored
// and its transparent margin shows as a black band; host windows then cut
// themselves to their skin's shape instead (HostWindow).
//
// On X11 the answer is whether a compositing manager holds the selection
// "_NET_WM_CM_S<screen>": that is how every compositing manager announces
// itself, and the selection changes hands when one starts or ends, so the
// answer is current whenever it is asked. Other platforms (Wayland, the
// offscreen platform) always compose.
//
// Thread: UI thread (asks the application's display connection).
#ifndef UIKIT_COMPOSITING_H_
#define UIKIT_COMPOSITING_H_

namespace uikit {

bool WindowSystemComposites();

}  // namespace uikit

#endif  // UIKIT_COMPOSITING_H_
