// Window: the base of every control of a host window. A control has a name
// (how code finds it), a skin drawn for its state, an optional text, and a
// position in its parent (LayoutParams). It takes its attributes by name,
// from the layout or later from code:
//
//   window->SetAttribute("skin", "skin_btn_start_repair");
//   window->SetAttribute("show", "0");
//
// Children are placed by their positions, or lined up when the control's
// "layout" is "hbox" or "vbox" (with "interval" design pixels between them
// and "gravity" for the other axis: "center" or "end"; hidden children take
// no room).
//
// Plain controls let mouse presses through to their parent, so pressing on
// a picture inside a caption drags the window; buttons keep them.
//
// Events: hover (the mouse enters), leave, and for buttons mouse-up and
// command. They go to the control's subscribers first, then to its host
// window (HostWindow::OnCommand and OnEvent).
//
// Thread: UI thread. Owned by its parent widget (Qt parent-child).
#ifndef UIKIT_WINDOW_H_
#define UIKIT_WINDOW_H_

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>

#include "uikit/font_spec.h"
#include "uikit/layout_params.h"

class QPainter;

namespace uikit {

class HostWindow;
class Skin;

enum class EventKind { kCommand, kMouseUp, kHover, kLeave };

class Window : public QWidget {
 public:
  static constexpr char kClassName[] = "window";
  using EventHandler = std::function<void(Window* sender)>;

  // Takes its scale from `parent` when that is a control or host window.
  explicit Window(QWidget* parent);
  ~Window() override;

  // The layout tags of this control's class and of the classes it derives
  // from, base first ("window", "button", "imgbtn").
  virtual std::vector<std::string_view> ClassChain() const { return {kClassName}; }
  std::string_view GetClassName() const { return ClassChain().back(); }
  bool IsClass(std::string_view class_name) const;

  // Sets one attribute as a layout would. True when the control knows the
  // attribute (a known attribute with a malformed value is logged and
  // still counts). `loading`: the layout is being built; nothing is placed
  // or repainted yet.
  virtual bool SetAttribute(const QString& name, const QString& value, bool loading = false);

  const QString& name() const { return name_; }
  const QString& text() const { return text_; }
  void SetText(const QString& text);
  // Shows or hides the control; lined-up siblings move up.
  void SetShown(bool shown);
  bool IsShown() const { return !isHidden(); }
  // Null name: no skin. A name missing from the skin table is logged.
  void SetSkin(const QString& skin_name);
  const Skin* skin() const { return skin_; }
  const QString& skin_name() const { return skin_name_; }
  QColor text_color() const { return text_colors_[0]; }
  // The font the text is drawn with now (hover font while hovered).
  QFont CurrentFont() const;

  void Subscribe(EventKind kind, EventHandler handler);

  // The first control named `name` below this one, searching `levels`
  // generations deep (-1: all), or null.
  Window* FindChildByName(const QString& name, int levels = -1) const;
  HostWindow* GetHostWindow() const;

  int scale() const { return scale_; }
  // Applies `scale` (100 or 200) to this control and everything in it. The
  // caller places the tree afterwards (HostWindow::SetScale does).
  void ApplyScale(int scale);

  LayoutParams& layout_params() { return layout_params_; }
  const LayoutParams& layout_params() const { return layout_params_; }
  // The size the control takes when it wraps its content.
  virtual QSize ContentSize() const;
  // Sets the geometry and places the children at once (also while hidden).
  void PlaceAt(const QRect& rect);
  void LayoutChildren();

 protected:
  // A new scale reached this control (before its children).
  virtual void OnScaleChanged(int scale);
  // Painted between the skin and the text.
  virtual void DrawContent(QPainter* painter) {}
  // Asks the parent to place its children again (this one's size may have
  // changed).
  void RequestLayout();
  // Subscribers first, then the host window. Safe when a handler deletes
  // the control.
  void FireEvent(EventKind kind);

  int CurrentState() const;
  bool hovered() const { return hovered_; }
  bool pressed() const { return pressed_; }
  void set_pressed(bool pressed);
  int text_flags() const { return text_flags_; }
  void set_text_flags(int flags) { text_flags_ = flags; }

  // QWidget:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  enum class Layout { kAbsolute, kHBox, kVBox };
  enum class Gravity { kStart, kCenter, kEnd };

  std::vector<Window*> ChildWindows() const;
  QSize LineUpContentSize() const;
  void DrawText(QPainter* painter);

  QString name_;
  QString text_;
  QString skin_name_;
  const Skin* skin_ = nullptr;
  LayoutParams layout_params_;
  Layout layout_ = Layout::kAbsolute;
  Gravity gravity_ = Gravity::kStart;
  int interval_ = 0;
  FontSpec font_;
  FontSpec hover_font_;
  bool has_hover_font_ = false;
  // Normal, hover, pressed, disabled; invalid ones fall back to normal.
  QColor text_colors_[4];
  QColor background_;
  int text_flags_;
  QMargins text_margin_;
  int alpha_ = 255;
  int scale_ = 100;
  bool hovered_ = false;
  bool pressed_ = false;
  std::vector<std::pair<EventKind, EventHandler>> handlers_;
};

}  // namespace uikit

#endif  // UIKIT_WINDOW_H_
