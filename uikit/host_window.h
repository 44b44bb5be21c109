// HostWindow: a top-level window built from a layout resource. The layout's
// root element describes the window:
//
//   <SOUI name="mainWindow" title="@string/title" bigIcon="ICON_LOGO:32"
//         smallIcon="ICON_LOGO:16" width="1280" height="768"
//         margin="8,8,8,8" resizable="0" appWnd="1" translucent="1">
//     <root skin="skin_main_bg_border">
//       <caption pos="0,0,-0,-0"> ... controls ... </caption>
//     </root>
//   </SOUI>
//
// Windows are frameless; "translucent" gives them a per-pixel alpha, so the
// skins draw the window's shape and shadow. Where the window system does not
// compose translucent windows (compositing.h) a translucent window is cut to
// the shape of its skin instead (the skin's pixels of at least half
// opacity) and drawn opaque, so it shows no black margin there. "margin" is the frame width the
// window is resized by when "resizable" is set. Sizes are design pixels
// multiplied by the window's scale (100 or 200).
//
// Life cycle, as code uses it:
//   auto* window = new MyWindow;          // a subclass, layout name given
//   window->Create(owner);                // builds it, not shown
//   window->InitDialog();                 // its own initialisation
//   window->CenterWindow();
//   window->show();
//   ...
//   window->DestroyWindow();              // OnDestroy(), then gone
//
// Subclasses override the On... operations; the defaults do what the
// toolkit does for a plain window (closing destroys it).
//
// Thread: UI thread. A window made with SetAutoDelete(true) deletes itself
// once destroyed; otherwise its creator owns it.
#ifndef UIKIT_HOST_WINDOW_H_
#define UIKIT_HOST_WINDOW_H_

#include <vector>

#include <QColor>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "uikit/window.h"

class QScreen;

namespace uikit {

class TimelineHandler;
class WebView;

class HostWindow : public QWidget {
 public:
  // `layout_name`: "LAYOUT:XML_MAINWND".
  explicit HostWindow(QString layout_name);
  ~HostWindow() override;

  // Builds the window and its controls from the layout, with `owner` (may
  // be null) as the window it belongs to, at (0, 0) with the layout's size.
  // The window stays hidden. False, with a log line, when the layout is
  // missing or not XML. Once only.
  bool Create(QWidget* owner = nullptr);
  // Runs OnInitDialog() once.
  void InitDialog();
  // Centres on `over` (default: the owner; a control stands for its
  // window) when that is visible and not minimised, else on the work area
  // of the screen the window is on. Then KeepOnScreen().
  void CenterWindow(QWidget* over = nullptr);
  // Keeps the whole window inside the available area of its screen: a
  // window larger than that area at its scale takes the largest scale at
  // which it fits, then its position is clamped.
  void KeepOnScreen();
  // Whether the window is cut to its skin's shape (see above).
  bool shaped() const { return shaped_; }
  void Minimize();
  bool IsMinimized() const;
  // Readies a move of the window with the mouse from where the pointer is,
  // as a press on its caption does, for presses the toolkit does not see
  // (inside a web page): the window moves once the pointer goes the drag
  // distance with the left button held. See WindowMover.
  void BeginMouseMove();
  // The host window this one belongs to, following owners up to the first
  // window that has none; this window when it has no owner.
  HostWindow* RootOwner();
  // Stops the timeline, hides the window and runs OnDestroy(); then the
  // window deletes itself when SetAutoDelete(true) was given. Once only.
  void DestroyWindow();
  bool is_destroyed() const { return destroyed_; }
  void SetAutoDelete(bool auto_delete) { auto_delete_ = auto_delete; }
  bool auto_delete() const { return auto_delete_; }

  const QString& layout_name() const { return layout_name_; }
  // The layout's root element ("name" of the layout); empty before Create.
  const QString& name() const { return name_; }
  Window* root() const { return root_; }
  QSize design_size() const { return design_size_; }
  QMargins margin() const { return margin_; }
  bool translucent() const { return translucent_; }

  // Named lookup below the root, `levels` deep (-1: all). Null when absent.
  Window* FindChildByName(const QString& name, int levels = -1) const;
  // The same for a control of class T; when there is none (or it is of
  // another class) it logs "FindChildByName2 Failed, no window of class
  // [...] with name of [...] was found within [...] levels".
  template <class T>
  T* FindChildByName2(const QString& name, int levels = -1) const {
    T* found = dynamic_cast<T*>(FindChildByName(name, levels));
    if (!found)
      LogFindFailure(T::kClassName, name, levels);
    return found;
  }
  // Subscribes to an event of the control named `name`. False (no log)
  // when the layout has no such control.
  bool Subscribe(const QString& name, EventKind kind, Window::EventHandler handler);

  // The frame timeline: ticks every 10 ms while at least one handler is
  // registered and the window is neither minimised (unless
  // set_ticks_while_minimized) nor destroyed. A handler
  // is registered once however often it is added; a tick that starts a
  // nested loop is not re-entered by the ticks inside it.
  void RegisterTimelineHandler(TimelineHandler* handler);
  void UnregisterTimelineHandler(TimelineHandler* handler);
  bool IsTimelineRunning() const { return timeline_timer_.isActive(); }
  // For windows whose ticks do work that must go on unseen.
  void set_ticks_while_minimized(bool on) {
    ticks_while_minimized_ = on;
    UpdateTimeline();
  }

  // Scales are percentages: 100 and 200 come from the screen's DPI, and a
  // window that would not fit on its screen takes a smaller one (down to
  // kSmallestScale).
  static constexpr int kSmallestScale = 25;
  static constexpr int kLargestScale = 200;
  int scale() const { return scale_; }
  // Applies `scale` to every control and resizes the window to its design
  // size at that scale, keeping its top-left corner.
  void SetScale(int scale);
  QSize ScaledDesignSize(int scale) const;
  // The DPI handler's start: with `auto_scale` the window takes the scale
  // of its screen and follows later changes (OnScaleChanged); without, it
  // stays at 100. Resized around its own centre.
  void ApplyInitialScale(bool auto_scale);
  bool follows_scale_changes() const { return follow_scale_; }

  // Calls OnAppMessage(code) from the event loop, later; dropped when the
  // window is gone by then.
  void PostAppMessage(int code);
  // Asks the window to close, as the window system would, later from the
  // event loop (for callers still on the stack of something the window
  // owns); dropped when the window is gone by then.
  void PostClose();

  // Called by the controls of this window for every event they fire, after
  // their own subscribers.
  void HandleControlEvent(Window* sender, EventKind kind);

 protected:
  // The window's own initialisation (InitDialog).
  virtual void OnInitDialog() {}
  // Command events of controls; true when handled.
  virtual bool OnCommand(Window* sender) { return false; }
  // Every control event; the default passes commands to OnCommand.
  virtual void OnEvent(Window* sender, EventKind kind);
  // The window is asked to close (window system or close()). Default:
  // DestroyWindow().
  virtual void OnCloseRequested();
  virtual void OnMinimizeChanged(bool minimized) {}
  virtual void OnActivationChanged(bool active) {}
  // Teardown, from DestroyWindow().
  virtual void OnDestroy() {}
  virtual void OnAppMessage(int code) {}
  // The window's screen changed to one of scale `new_scale` (or its DPI
  // changed). Default: when following scale changes, SetScale() and move
  // to `suggested_top_left`.
  virtual void OnScaleChanged(int new_scale, const QPoint& suggested_top_left);

  // QWidget:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  static void LogFindFailure(const char* class_name, const QString& name, int levels);
  bool SetHostAttribute(const QString& name, const QString& value);
  // Resizes to the design size at the current scale (fixed unless
  // resizable).
  void ResizeToDesignSize();
  void UpdateTimeline();
  void OnTimelineTick();
  void WatchScreen(QScreen* screen);
  void CheckScreenScale();
  // Cuts a translucent window to its skin's shape where the window system
  // does not compose, and undoes that where it does.
  void UpdateShape();
  // The control whose skin gives the window its shape: the root when it
  // has a skin, else the first skinned control that covers the window.
  const Window* ShapeSource() const;
  // A page that fills the whole window and has no skin under it: the
  // window takes the shape every launcher page draws (WebView).
  const WebView* WholeWindowPage() const;

  const QString layout_name_;
  QString name_;
  Window* root_ = nullptr;  // Owned by this widget.
  QSize design_size_{400, 300};
  QMargins margin_;
  bool resizable_ = false;
  bool translucent_ = false;
  bool shaped_ = false;
  QColor backdrop_;  // fills a shaped window under its controls
  bool app_window_ = false;
  bool topmost_ = false;
  int scale_ = 100;
  bool follow_scale_ = false;
  int screen_scale_ = 0;  // last scale seen for the window's screen
  bool created_ = false;
  bool initialized_ = false;
  bool destroyed_ = false;
  bool auto_delete_ = false;
  bool minimized_ = false;
  bool ticks_while_minimized_ = false;
  std::vector<TimelineHandler*> timeline_handlers_;
  QTimer timeline_timer_;
  bool in_tick_ = false;
  QMetaObject::Connection screen_dpi_connection_;
};

}  // namespace uikit

#endif  // UIKIT_HOST_WINDOW_H_
