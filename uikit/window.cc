/*
 * Turns named attributes into a control's look and place, sizes and positions its children, paints
 * it, and passes on its mouse events. SetAttribute stores values in the fields that painting and
 * layout read later, so code that changes a field at run time also asks for a repaint or a new
 * layout. Layout goes both ways: RequestLayout climbs to the nearest parent that does not wrap its
 * content, then LayoutChildren and PlaceAt work down from there, asking each child for its
 * ContentSize. The hover, pressed and enabled flags meet in CurrentState, which picks skin state
 * and text colour. Sizes in fields stay unscaled and are multiplied by the scale on use.
 */
#include "uikit/window.h"

#include <algorithm>

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QStringList>

#include "base/logging.h"
#include "uikit/application.h"
#include "uikit/host_window.h"
#include "uikit/skin.h"

namespace uikit {

namespace {

// Text-mode bits of layouts (the draw-text flags of the first platform).
constexpr int kTextCenter = 0x1;
constexpr int kTextRight = 0x2;
constexpr int kTextVCenter = 0x4;
constexpr int kTextBottom = 0x8;
constexpr int kTextWordBreak = 0x10;
constexpr int kTextEndEllipsis = 0x8000;

// Qt::TextFlag has no "elide" bit; we keep ours above Qt's flags.
constexpr int kElide = 0x10000000;

// Used until a layout says otherwise. A textMode of 0 is not the same: it gives top alignment, not
// vertical centring.
constexpr int kDefaultTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

// Centre wins over right, and vertical centre over bottom, when both bits are set. Example: 0x8005
// holds 0x1, 0x4 and 0x8000, so it gives AlignHCenter, AlignVCenter, TextSingleLine and kElide.
// Bits not listed above are ignored.
int TextFlagsFromMode(int mode) {
  int flags = 0;
  flags |= (mode & kTextCenter)  ? Qt::AlignHCenter
           : (mode & kTextRight) ? Qt::AlignRight
                                 : Qt::AlignLeft;
  flags |= (mode & kTextVCenter)  ? Qt::AlignVCenter
           : (mode & kTextBottom) ? Qt::AlignBottom
                                  : Qt::AlignTop;
  flags |= (mode & kTextWordBreak) ? Qt::TextWordWrap : Qt::TextSingleLine;
  if (mode & kTextEndEllipsis)
    flags |= kElide;
  return flags;
}

// Leaves `out` untouched on failure, so callers keep their earlier value. "0x10" gives 16 and " 12
// " gives 12; an empty text or a bare "0x" fails.
bool ParseInt(const QString& text, int* out) {
  bool ok = false;
  const QString t = text.trimmed();
  const int v = t.startsWith(u"0x", Qt::CaseInsensitive) ? t.mid(2).toInt(&ok, 16) : t.toInt(&ok);
  if (ok)
    *out = v;
  return ok;
}

// Case does not matter; an unknown name silently gives the arrow.
Qt::CursorShape CursorFromName(const QString& name) {
  static const std::pair<const char16_t*, Qt::CursorShape> kCursors[] = {
      {u"hand", Qt::PointingHandCursor}, {u"arrow", Qt::ArrowCursor},
      {u"ibeam", Qt::IBeamCursor},       {u"wait", Qt::WaitCursor},
      {u"cross", Qt::CrossCursor},       {u"help", Qt::WhatsThisCursor},
      {u"sizewe", Qt::SizeHorCursor},    {u"sizens", Qt::SizeVerCursor},
      {u"sizeall", Qt::SizeAllCursor},
  };
  for (const auto& [cursor_name, shape] : kCursors) {
    if (name.compare(QStringView(cursor_name), Qt::CaseInsensitive) == 0)
      return shape;
  }
  return Qt::ArrowCursor;
}

// Looks at the direct parent only: a null parent or a plain QWidget gives 100, whatever scale lies
// further up.
int ParentScale(QWidget* parent) {
  if (auto* window = dynamic_cast<Window*>(parent))
    return window->scale();
  if (auto* host = dynamic_cast<HostWindow*>(parent))
    return host->scale();
  return 100;
}

void LogMalformed(const QString& name, const QString& value) {
  LOG(WARNING) << "attribute " << name.toStdString() << "=\"" << value.toStdString()
               << "\" is malformed";
}

}  // namespace

Window::Window(QWidget* parent)
    : QWidget(parent), text_flags_(kDefaultTextFlags), scale_(ParentScale(parent)) {}

Window::~Window() = default;

bool Window::IsClass(std::string_view class_name) const {
  const auto chain = ClassChain();
  return std::find(chain.begin(), chain.end(), class_name) != chain.end();
}

// Position attributes are tried first, so a name that LayoutParams accepts never reaches the chain
// below. Switches count as on for any value but "0", an empty one included.
bool Window::SetAttribute(const QString& name, const QString& value, bool loading) {
  if (layout_params_.SetAttribute(name, value)) {
    if (!loading)
      RequestLayout();
    return true;
  }
  Application* app = Application::Get();
  if (name == u"name") {
    name_ = value;
    setObjectName(value);
  } else if (name == u"skin") {
    SetSkin(value);
  } else if (name == u"show" || name == u"visible") {
    // SetShown would ask the parent for a layout, which must wait while the tree is being built;
    // the same goes for SetText below.
    if (loading)
      setVisible(value.trimmed() != u"0");
    else
      SetShown(value.trimmed() != u"0");
  } else if (name == u"enable" || name == u"disable") {
    const bool on = value.trimmed() != u"0";
    setEnabled(name == u"enable" ? on : !on);
    update();
  } else if (name == u"text") {
    if (loading)
      text_ = app->ui().strings().Resolve(value);
    else
      SetText(app->ui().strings().Resolve(value));
  } else if (name == u"tip") {
    setToolTip(app->ui().strings().Resolve(value));
  } else if (name == u"colorText" || name == u"colorTextHover" || name == u"colorTextPush" ||
             name == u"colorTextDisable" || name == u"colorBkgnd") {
    // An empty value resets the colour without a log line. A malformed one is logged, and the
    // invalid colour still replaces the earlier one: text then falls back to the normal colour,
    // and a background is no longer filled.
    const QColor color = value.trimmed().isEmpty() ? QColor() : app->ui().colors().Resolve(value);
    if (!value.trimmed().isEmpty() && !color.isValid())
      LogMalformed(name, value);
    if (name == u"colorBkgnd")
      background_ = color;
    else
      text_colors_[name == u"colorText"        ? 0
                   : name == u"colorTextHover" ? 1
                   : name == u"colorTextPush"  ? 2
                                               : 3] = color;
    update();
  } else if (name == u"font") {
    font_ = FontSpec::Parse(value);
    update();
  } else if (name == u"fontHover") {
    hover_font_ = FontSpec::Parse(value);
    // An empty value turns the hover font off again, so CurrentFont goes back to the plain one.
    has_hover_font_ = !value.trimmed().isEmpty();
  } else if (name == u"textMode") {
    int mode = 0;
    // Replaces the whole flag set: a textMode set after align, valign, multiLines or dotted undoes
    // them, while one set before is refined by them.
    if (ParseInt(value, &mode))
      text_flags_ = TextFlagsFromMode(mode);
    else
      LogMalformed(name, value);
    update();
  } else if (name == u"align") {
    // The alignments are separate bits, so the old one must be cleared first or two would be set
    // at once.
    text_flags_ &= ~Qt::AlignHorizontal_Mask;
    text_flags_ |= value == u"center"  ? Qt::AlignHCenter
                   : value == u"right" ? Qt::AlignRight
                                       : Qt::AlignLeft;
    update();
  } else if (name == u"valign") {
    text_flags_ &= ~Qt::AlignVertical_Mask;
    text_flags_ |= value == u"top"      ? Qt::AlignTop
                   : value == u"bottom" ? Qt::AlignBottom
                                        : Qt::AlignVCenter;
    update();
  } else if (name == u"multiLines") {
    text_flags_ &= ~(Qt::TextSingleLine | Qt::TextWordWrap);
    text_flags_ |= value.trimmed() != u"0" ? Qt::TextWordWrap : Qt::TextSingleLine;
    update();
  } else if (name == u"dotted") {
    text_flags_ = value.trimmed() != u"0" ? (text_flags_ | kElide) : (text_flags_ & ~kElide);
    update();
  } else if (name == u"margin-x" || name == u"margin-y") {
    int v = 0;
    if (!ParseInt(value, &v) || v < 0 || v > 1000) {
      LogMalformed(name, value);
    } else if (name == u"margin-x") {
      // One value serves both sides: margin-x of 8 adds 16 unscaled pixels to the width of wrapped
      // text.
      text_margin_.setLeft(v);
      text_margin_.setRight(v);
    } else {
      text_margin_.setTop(v);
      text_margin_.setBottom(v);
    }
  } else if (name == u"cursor") {
    setCursor(CursorFromName(value.trimmed()));
  } else if (name == u"alpha") {
    int v = 0;
    if (ParseInt(value, &v) && v >= 0 && v <= 255)
      alpha_ = v;
    else
      LogMalformed(name, value);
    update();
  } else if (name == u"msgTransparent") {
    setAttribute(Qt::WA_TransparentForMouseEvents, value.trimmed() != u"0");
  } else if (name == u"layout") {
    const QString v = value.trimmed();
    layout_ = v == u"hbox" ? Layout::kHBox : v == u"vbox" ? Layout::kVBox : Layout::kAbsolute;
    if (!loading)
      LayoutChildren();
  } else if (name == u"interval") {
    int v = 0;
    if (ParseInt(value, &v) && v >= 0 && v <= 10000)
      interval_ = v;
    else
      LogMalformed(name, value);
    if (!loading)
      LayoutChildren();
  } else if (name == u"gravity") {
    const QString v = value.trimmed();
    gravity_ = (v == u"center")                                   ? Gravity::kCenter
               : (v == u"right" || v == u"bottom" || v == u"end") ? Gravity::kEnd
                                                                  : Gravity::kStart;
    if (!loading)
      LayoutChildren();
  } else if (name == u"class" || name == u"id" || name == u"cache" || name == u"tabStop" ||
             name == u"data" || name == u"float") {
    // Known to layouts; nothing to do for them here.
  } else {
    // Tells the caller that neither the position nor this class knows the name.
    return false;
  }
  return true;
}

void Window::SetText(const QString& text) {
  if (text == text_)
    return;
  text_ = text;
  update();
  // Only a wrapped side depends on the text; with both sides fixed a repaint is enough.
  if (layout_params_.width_spec() == LayoutParams::kWrapContent ||
      layout_params_.height_spec() == LayoutParams::kWrapContent)
    RequestLayout();
}

void Window::SetShown(bool shown) {
  if (shown == IsShown())
    return;
  // Must come before the layout request, because lining up skips children by their hidden flag.
  // That flag is the control's own: one inside a hidden window still counts as shown.
  setVisible(shown);
  RequestLayout();
}

void Window::SetSkin(const QString& skin_name) {
  // The name is kept even when no skin is found, since OnScaleChanged looks it up again. The
  // control does not delete the skin it points to.
  skin_name_ = skin_name.trimmed();
  skin_ = nullptr;
  if (!skin_name_.isEmpty()) {
    skin_ = Application::Get()->ui().skins().Find(skin_name_, scale_);
    if (!skin_)
      LOG(WARNING) << "no skin [" << skin_name_.toStdString() << "] for control ["
                   << name_.toStdString() << "]";
  }
  update();
}

// Handlers run in the order they were added; one added twice runs twice.
void Window::Subscribe(EventKind kind, EventHandler handler) {
  handlers_.emplace_back(kind, std::move(handler));
}

// Direct children only, in Qt's child order, which is also the order they are lined up in.
// Children that are not Window controls, such as a web engine view, are left out and so are not
// placed by LayoutChildren.
std::vector<Window*> Window::ChildWindows() const {
  std::vector<Window*> children;
  for (QObject* child : QObject::children()) {
    if (auto* window = dynamic_cast<Window*>(child))
      children.push_back(window);
  }
  return children;
}

Window* Window::FindChildByName(const QString& name, int levels) const {
  if (levels == 0 || name.isEmpty())
    return nullptr;
  // Breadth first: the shallowest control of a name wins.
  std::vector<Window*> level = ChildWindows();
  // With `levels` 1 only the direct children are searched: depth 0 passes the test and depth 1
  // ends the loop. The control itself is not matched.
  for (int depth = 0; !level.empty() && (levels < 0 || depth < levels); ++depth) {
    std::vector<Window*> next;
    for (Window* w : level) {
      if (w->name_ == name)
        return w;
      std::vector<Window*> grandchildren = w->ChildWindows();
      next.insert(next.end(), grandchildren.begin(), grandchildren.end());
    }
    level = std::move(next);
  }
  return nullptr;
}

HostWindow* Window::GetHostWindow() const {
  // Null while the top-level widget is not a HostWindow, so callers check the result.
  return dynamic_cast<HostWindow*>(window());
}

void Window::ApplyScale(int scale) {
  // Stops the whole subtree, not just this control: it relies on children having their parent's
  // scale, which the constructor gives them and this method keeps.
  if (scale == scale_)
    return;
  scale_ = scale;
  OnScaleChanged(scale);
  for (Window* child : ChildWindows())
    child->ApplyScale(scale);
}

void Window::OnScaleChanged(int scale) {
  // The skin was looked up for the old scale, so it is fetched again by name.
  if (!skin_name_.isEmpty())
    skin_ = Application::Get()->ui().skins().Find(skin_name_, scale);
  update();
}

// Adds sizes along the line and takes the largest across it. Example: an hbox whose children
// resolve to 40x20 and 60x30, with a scaled gap of 8, gives 40 + 60 + 8 = 108 by 30.
QSize Window::LineUpContentSize() const {
  const bool horizontal = layout_ == Layout::kHBox;
  int along = 0;
  int across = 0;
  int count = 0;
  for (Window* child : ChildWindows()) {
    if (child->isHidden())
      continue;
    const QSize content = child->ContentSize();
    // The available size passed below is 0, because the parent's own size is what is being worked
    // out.
    const LayoutParams& p = child->layout_params();
    // A child that fills its parent has no size of its own to add.
    const int w = p.width_spec() == LayoutParams::kMatchParent
                      ? 0
                      : p.ResolveWidth(0, scale_, content.width());
    const int h = p.height_spec() == LayoutParams::kMatchParent
                      ? 0
                      : p.ResolveHeight(0, scale_, content.height());
    along += horizontal ? w : h;
    across = std::max(across, horizontal ? h : w);
    ++count;
  }
  // Gaps lie between children; without the test an empty line would come out one gap below zero.
  if (count > 1)
    along += LayoutParams::Scale(interval_, scale_) * (count - 1);
  return horizontal ? QSize(along, across) : QSize(across, along);
}

// The first source that applies decides: lined-up children, then the skin, then the text with its
// margins. Children placed by position do not count.
QSize Window::ContentSize() const {
  if (layout_ != Layout::kAbsolute)
    return LineUpContentSize();
  if (skin_)
    return skin_->SizeAtScale(scale_);
  if (!text_.isEmpty()) {
    const QFontMetrics metrics(CurrentFont());
    // Measured as a single line, so line breaks add no height.
    const QSize text_size = metrics.size(Qt::TextSingleLine, text_);
    return text_size +
           QSize(LayoutParams::Scale(text_margin_.left() + text_margin_.right(), scale_),
                 LayoutParams::Scale(text_margin_.top() + text_margin_.bottom(), scale_));
  }
  return QSize(0, 0);
}

void Window::PlaceAt(const QRect& rect) {
  setGeometry(rect);
  // Qt holds back the resize event of a hidden widget and sends none when the size stays the same,
  // so resizeEvent alone would not place the children.
  LayoutChildren();
}

void Window::LayoutChildren() {
  const std::vector<Window*> children = ChildWindows();
  if (layout_ == Layout::kAbsolute) {
    // Hidden children are placed too here, unlike in a line, so they are in position when shown.
    for (Window* child : children)
      child->PlaceAt(child->layout_params().Compute(size(), scale_, child->ContentSize()));
    return;
  }
  const bool horizontal = layout_ == Layout::kHBox;
  const int gap = LayoutParams::Scale(interval_, scale_);
  int offset = 0;
  for (Window* child : children) {
    if (child->isHidden())
      continue;
    const QSize content = child->ContentSize();
    const LayoutParams& p = child->layout_params();
    // Along the line a child is offered what is left. Example: in an hbox 200 wide, a first child
    // of 50 and a gap of 10 leave 140 for the second.
    const int w = p.ResolveWidth(horizontal ? width() - offset : width(), scale_, content.width());
    const int h =
        p.ResolveHeight(horizontal ? height() : height() - offset, scale_, content.height());
    // The free space across the line. With a height of 40 and a child of 24 it is 16: centre puts
    // the child at 8, end at 16, start at 0.
    const int room = horizontal ? height() - h : width() - w;
    const int across = gravity_ == Gravity::kCenter ? room / 2
                       : gravity_ == Gravity::kEnd  ? room
                                                    : 0;
    child->PlaceAt(horizontal ? QRect(offset, across, w, h) : QRect(across, offset, w, h));
    offset += (horizontal ? w : h) + gap;
  }
}

void Window::RequestLayout() {
  auto* parent = dynamic_cast<Window*>(parentWidget());
  // The top control of the tree has no Window to place it, so it keeps its geometry and only
  // places its children again.
  if (!parent) {
    LayoutChildren();
    return;
  }
  // A parent that wraps its content may change size too: its own parent
  // places it again, and that places this one.
  if (parent->layout_params().wraps_content())
    parent->RequestLayout();
  else
    parent->LayoutChildren();
}

void Window::FireEvent(EventKind kind) {
  QPointer<Window> self(this);
  // Handlers may subscribe more or destroy the window: run a copy.
  std::vector<EventHandler> matching;
  for (const auto& [k, handler] : handlers_) {
    if (k == kind)
      matching.push_back(handler);
  }
  for (const EventHandler& handler : matching) {
    handler(this);
    // The control is gone: reading its members or finding its host would touch freed memory, so
    // the host window hears nothing of this event.
    if (!self)
      return;
  }
  // Comes last, with no member used after it.
  if (HostWindow* host = GetHostWindow())
    host->HandleControlEvent(this, kind);
}

// The numbers index text_colors_ and are passed to the skin, so they must keep the order normal,
// hover, pressed, disabled. Disabled beats pressed, and pressed beats hover.
int Window::CurrentState() const {
  if (!isEnabled())
    return 3;
  if (pressed_)
    return 2;
  if (hovered_)
    return 1;
  return 0;
}

void Window::set_pressed(bool pressed) {
  if (pressed_ == pressed)
    return;
  pressed_ = pressed;
  update();
}

// Worked out on each call, so hovering, a new scale or a new font attribute counts at the next
// paint.
QFont Window::CurrentFont() const {
  const FontSpec& base = Application::Get()->ui().default_font();
  const FontSpec spec =
      (hovered_ && has_hover_font_) ? hover_font_.Over(font_).Over(base) : font_.Over(base);
  return spec.ToFont(scale_);
}

void Window::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Covers everything drawn here, the text included, but not child controls, which paint
  // themselves.
  if (alpha_ < 255)
    painter.setOpacity(alpha_ / 255.0);
  if (background_.isValid())
    painter.fillRect(rect(), background_);
  if (skin_)
    skin_->Draw(&painter, rect(), CurrentState(), scale_);
  DrawContent(&painter);
  if (!text_.isEmpty())
    DrawText(&painter);
}

void Window::DrawText(QPainter* painter) {
  const int state = CurrentState();
  // Example: a disabled control without colorTextDisable uses colorText, and black when that is
  // unset too.
  QColor color = text_colors_[state].isValid() ? text_colors_[state] : text_colors_[0];
  if (!color.isValid())
    color = Qt::black;
  const QFont font = CurrentFont();
  const QRect box =
      rect().marginsRemoved(QMargins(LayoutParams::Scale(text_margin_.left(), scale_),
                                     LayoutParams::Scale(text_margin_.top(), scale_),
                                     LayoutParams::Scale(text_margin_.right(), scale_),
                                     LayoutParams::Scale(text_margin_.bottom(), scale_)));
  QString shown = text_;
  // Cut to the box inside the margins, measured with the same font that draws it.
  if (text_flags_ & kElide)
    shown = QFontMetrics(font).elidedText(text_, Qt::ElideRight, box.width());
  painter->setFont(font);
  painter->setPen(color);
  // kElide is our own bit, not one of Qt's, so it is removed before Qt sees the flags.
  painter->drawText(box, text_flags_ & ~kElide, shown);
}

void Window::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Covers size changes that do not come through PlaceAt.
  LayoutChildren();
}

void Window::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  // Fired last, since a handler may delete this control.
  FireEvent(EventKind::kHover);
}

void Window::leaveEvent(QEvent* event) {
  hovered_ = false;
  pressed_ = false;
  update();
  FireEvent(EventKind::kLeave);
}

void Window::hideEvent(QHideEvent* event) {
  // A control hidden under the pointer (its window went to the tray on a
  // click of its close button) gets no leave: it would come back in its
  // hover look. Shown again under the pointer, it gets a new enter.
  hovered_ = false;
  // Only the flags are reset: subscribers get no leave event when a control is hidden.
  pressed_ = false;
  QWidget::hideEvent(event);
}

void Window::changeEvent(QEvent* event) {
  // Qt also sends this when a parent is enabled or disabled, which changes CurrentState without a
  // call to SetAttribute here.
  if (event->type() == QEvent::EnabledChange)
    update();
  QWidget::changeEvent(event);
}

}  // namespace uikit
