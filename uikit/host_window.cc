/*
 * Turns a layout's XML into a frameless top-level widget and then runs it: scaling, placement on
 * the screen, frame ticks, teardown and, where translucency is not composed, a window mask.
 * Create() reads the window attributes first, because they decide the flags and the design size,
 * and builds the controls below root_ afterwards. Later size changes start from design_size_ and
 * scale_, pass through SetScale() and ResizeToDesignSize(), and end in root_->PlaceAt(), which
 * lays the controls out again. destroyed_ is the latch shared by the rest: once DestroyWindow()
 * sets it, control events, close requests, ticks and scale checks stop having an effect.
 */
#include "uikit/host_window.h"

#include <tinyxml2.h>

#include <algorithm>

#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QWindow>

#include "base/logging.h"
#include "uikit/application.h"
#include "uikit/compositing.h"
#include "uikit/dpi_scale.h"
#include "uikit/layout_builder.h"
#include "uikit/skin.h"
#include "uikit/timeline_handler.h"
#include "uikit/web_view.h"
#include "uikit/window_mover.h"

namespace uikit {

namespace {

constexpr int kFrameIntervalMs = 10;
// Design sizes beyond this are typing errors.
constexpr int kLargestDesignSize = 10000;
// What a shaped window is filled with where its skin's centre is not
// opaque: the night blue of the launcher's frames.
const QColor kShapedBackdrop(10, 15, 28);

// Off means "0" or blank once trimmed; any other text, "false" included, is on.
bool ParseFlag(const QString& value) {
  return value.trimmed() != u"0" && !value.trimmed().isEmpty();
}

}  // namespace

HostWindow::HostWindow(QString layout_name) : layout_name_(std::move(layout_name)) {
  CHECK(Application::Get()) << "host windows need the uikit::Application";
  setObjectName(Application::Get()->host_class_name());
  // Qt's default coarse timers may drift by about 5 percent to share wakeups; precise ones keep
  // the frame ticks close to their interval.
  timeline_timer_.setTimerType(Qt::PreciseTimer);
  timeline_timer_.setInterval(kFrameIntervalMs);
  QObject::connect(&timeline_timer_, &QTimer::timeout, this, [this] { OnTimelineTick(); });
}

HostWindow::~HostWindow() {
  timeline_timer_.stop();
}

// Returns whether the name is known, not whether the value was good: a malformed width is logged,
// returns true and leaves the former value standing. For example width="12000" exceeds the limit
// of 10000, so the default of 400 stays.
bool HostWindow::SetHostAttribute(const QString& name, const QString& value) {
  Application* app = Application::Get();
  if (name == u"name") {
    name_ = value;
  } else if (name == u"title") {
    setWindowTitle(app->ui().strings().Resolve(value));
  } else if (name == u"width" || name == u"height") {
    bool ok = false;
    const int v = value.trimmed().toInt(&ok);
    // Zero must not get through: KeepOnScreen() divides by both design sizes.
    if (!ok || v <= 0 || v > kLargestDesignSize) {
      LOG(WARNING) << layout_name_.toStdString() << ": " << name.toStdString() << " is malformed";
      return true;
    }
    (name == u"width" ? design_size_.rwidth() : design_size_.rheight()) = v;
  } else if (name == u"size") {
    const QStringList parts = value.split(u',');
    // "1280,768" is handed on as a width and a height, so both halves get the range check above
    // and a bad half does not undo the good one.
    if (parts.size() == 2) {
      SetHostAttribute(QStringLiteral("width"), parts[0]);
      SetHostAttribute(QStringLiteral("height"), parts[1]);
    }
  } else if (name == u"margin") {
    const QStringList parts = value.split(u',');
    int v[4] = {0, 0, 0, 0};
    // ok starts as the count check and is then overwritten by each toInt(), so the loop stops at
    // the first bad part: "8,8,x,8" ends at the third. margin_ is replaced as a whole or not at
    // all. Negative parts become 0.
    bool ok = parts.size() == 4;
    for (qsizetype i = 0; ok && i < 4; ++i)
      v[i] = std::clamp(parts[i].trimmed().toInt(&ok), 0, kLargestDesignSize);
    if (ok)
      margin_ = QMargins(v[0], v[1], v[2], v[3]);
    else
      LOG(WARNING) << layout_name_.toStdString() << ": margin is malformed";
  } else if (name == u"resizable") {
    resizable_ = ParseFlag(value);
  } else if (name == u"translucent") {
    translucent_ = ParseFlag(value);
  } else if (name == u"appWnd") {
    app_window_ = ParseFlag(value);
  } else if (name == u"topmost") {
    topmost_ = ParseFlag(value);
  } else if (name == u"bigIcon" || name == u"smallIcon") {
    // "ICON_LOGO:32": every size of the icon group goes to the window.
    const QString icon_name = value.section(u':', 0, 0).trimmed();
    // Once one of the two attributes has set an icon the other is skipped, so their order in the
    // layout decides.
    if (!icon_name.isEmpty() && windowIcon().isNull())
      setWindowIcon(app->LoadIcon(icon_name));
  } else if (name == u"wndType" || name == u"toolWindow" || name == u"alpha" ||
             name == u"sendWheel2Hover" || name == u"class") {
    // Known to layouts; nothing for them on this platform.
  } else {
    return false;
  }
  return true;
}

bool HostWindow::Create(QWidget* owner) {
  // A repeated call succeeds without looking at its owner argument. After a failure created_ is
  // still false, so Create() may be tried again.
  if (created_)
    return true;
  Application* app = Application::Get();
  const QByteArray xml = app->LoadResource(layout_name_);
  // Null stands for a missing resource. One that exists but is empty goes on to the parser and is
  // reported there as not XML.
  if (xml.isNull()) {
    LOG(WARNING) << "no layout " << layout_name_.toStdString();
    return false;
  }
  tinyxml2::XMLDocument doc;
  // The length is passed along, so the parser does not depend on a terminator. The root check
  // catches text that parses without holding an element, such as a lone comment.
  if (doc.Parse(xml.constData(), static_cast<size_t>(xml.size())) != tinyxml2::XML_SUCCESS ||
      !doc.RootElement()) {
    LOG(WARNING) << "layout " << layout_name_.toStdString() << " is not XML: " << doc.ErrorStr();
    return false;
  }
  const tinyxml2::XMLElement& top = *doc.RootElement();
  // This loop has to come before the flags below, which depend on app_window_, topmost_ and
  // translucent_. Variables are expanded first, so the checks in SetHostAttribute() see the final
  // text.
  for (const tinyxml2::XMLAttribute* a = top.FirstAttribute(); a; a = a->Next()) {
    const QString name = QString::fromUtf8(a->Name());
    if (!SetHostAttribute(name, app->ExpandVariables(QString::fromUtf8(a->Value()))))
      VLOG(1) << layout_name_.toStdString() << ": window attribute " << a->Name() << " not used";
  }

  Qt::WindowFlags flags = Qt::FramelessWindowHint;
  // Both choices contain Qt's window bit. Without it setParent() would embed this widget inside
  // the owner instead of giving it a window of its own. The owner becomes the Qt parent either
  // way, and so deletes this window with itself.
  flags |= (owner && !app_window_) ? Qt::Dialog : Qt::Window;
  if (topmost_)
    flags |= Qt::WindowStaysOnTopHint;
  setParent(owner, flags);
  // Both must be set before the native window exists.
  setAttribute(Qt::WA_TranslucentBackground, translucent_);
  setAttribute(Qt::WA_NoSystemBackground, translucent_);

  root_ = new Window(this);
  // Named before the layout's own attributes are applied, so a layout without a root element still
  // has a control called "root".
  root_->SetAttribute(QStringLiteral("name"), QStringLiteral("root"), true);
  if (const tinyxml2::XMLElement* root_element = top.FirstChildElement("root")) {
    LayoutBuilder::ApplyAttributes(*root_element, root_);
    LayoutBuilder::BuildChildren(*root_element, root_);
  }
  // Controls written beside the root element also go below root_, after those inside it; the last
  // argument names the element already handled above.
  LayoutBuilder::BuildChildren(top, root_, QStringLiteral("root"));

  ResizeToDesignSize();
  move(0, 0);
  // Qt holds back the resize event of a hidden widget until it is shown. Placing the controls here
  // gives them their geometry right after Create().
  root_->PlaceAt(rect());
  winId();  // The native window, so screen changes can be watched.
  if (QWindow* handle = windowHandle()) {
    // The DPI watch moves to the new screen before the scale is compared, so a later DPI change
    // there is noticed too.
    QObject::connect(handle, &QWindow::screenChanged, this, [this](QScreen* screen) {
      WatchScreen(screen);
      CheckScreenScale();
    });
    WatchScreen(handle->screen());
  }
  // Only a baseline for CheckScreenScale(): the window itself stays at scale_ 100 until
  // ApplyInitialScale() or SetScale() is called.
  screen_scale_ = WindowScale(this);
  created_ = true;
  return true;
}

void HostWindow::InitDialog() {
  if (initialized_)
    return;
  // Set before the hook runs, so an OnInitDialog() that reaches InitDialog() again does not
  // recurse.
  initialized_ = true;
  OnInitDialog();
}

void HostWindow::CenterWindow(QWidget* over) {
  if (!over)
    over = parentWidget();
  // A control stands for its window: its own geometry is in its parent's
  // coordinates, not the screen's.
  if (over)
    over = over->window();
  QRect area;
  if (over && over->isVisible() && !over->isMinimized()) {
    area = over->frameGeometry();
  } else {
    // screenAt() gives null when the window's centre lies on no screen, hence the two fallbacks.
    QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
      screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
      return;
    area = screen->availableGeometry();
  }
  // For a 400x300 window on a work area of 1920x1080 at (0, 0), QRect's centre is (959, 539),
  // which puts the corner at (759, 389).
  move(area.center() - QPoint(width() / 2, height() / 2));
  KeepOnScreen();
}

void HostWindow::KeepOnScreen() {
  QScreen* screen = QGuiApplication::screenAt(geometry().center());
  if (!screen)
    screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect area = screen->availableGeometry();
  if (area.isEmpty())
    return;
  if (width() > area.width() || height() > area.height()) {
    auto fits = [&](int scale) {
      const QSize size = ScaledDesignSize(scale);
      return size.width() <= area.width() && size.height() <= area.height();
    };
    // The integer divisions round down to the percentage that fits each side, and scale_ as the
    // upper bound means a window is shrunk here but not enlarged. A 1280x768 design at 200 on a
    // 1920x1040 area gives min(200, 150, 135) = 135.
    int scale = std::min(scale_, std::min(area.width() * 100 / design_size_.width(),
                                          area.height() * 100 / design_size_.height()));
    scale = std::max(scale, kSmallestScale);
    // ScaledDesignSize() may round otherwise than the division above, so the real sizes have the
    // last word. The loop ends at kSmallestScale even if the window still does not fit.
    while (scale > kSmallestScale && !fits(scale))
      --scale;
    if (scale != scale_) {
      // Taken before SetScale(), which keeps the top-left corner and would otherwise shift the
      // window's middle.
      const QPoint center = geometry().center();
      SetScale(scale);
      move(center - QPoint(width() / 2, height() / 2));
    }
  }
  // QRect::right() is the last pixel inside, hence the + 1: on a 1920 wide area at 0 a 400 wide
  // window may go up to x = 1520. The inner max() keeps the upper bound from falling below the
  // lower one, which std::clamp() does not allow; a window still too wide then sits at the left
  // edge.
  move(std::clamp(x(), area.left(), std::max(area.left(), area.right() + 1 - width())),
       std::clamp(y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
}

void HostWindow::BeginMouseMove() {
  new WindowMover(this, QCursor::pos());
}

HostWindow* HostWindow::RootOwner() {
  HostWindow* root = this;
  // An owned window's Qt parent is its owner.
  for (QWidget* owner = parentWidget(); owner; owner = owner->window()->parentWidget()) {
    // Plain Qt windows in the chain are stepped over rather than ending the search, so the result
    // is the outermost HostWindow.
    if (auto* host = dynamic_cast<HostWindow*>(owner->window()))
      root = host;
  }
  return root;
}

void HostWindow::Minimize() {
  showMinimized();
}

bool HostWindow::IsMinimized() const {
  return windowState() & Qt::WindowMinimized;
}

void HostWindow::DestroyWindow() {
  if (destroyed_)
    return;
  // Set before hide() and OnDestroy(), because either may lead back here or to a close request;
  // the second entry then returns at once, and UpdateTimeline() can no longer restart the timer.
  destroyed_ = true;
  timeline_timer_.stop();
  hide();
  OnDestroy();
  // Deferred to the event loop because the caller may be an event handler of one of this window's
  // own controls, which must outlive the call.
  if (auto_delete_)
    deleteLater();
}

Window* HostWindow::FindChildByName(const QString& name, int levels) const {
  if (!root_)
    return nullptr;
  // The root itself matches whatever `levels` is; the count applies to what is below it.
  if (root_->name() == name)
    return root_;
  return root_->FindChildByName(name, levels);
}

// static
void HostWindow::LogFindFailure(const char* class_name, const QString& name, int levels) {
  // FailedTypedLookupIsLogged searches for parts of this wording, so the two have to change
  // together.
  LOG(WARNING) << "FindChildByName2 Failed, no window of class [" << class_name
               << "] with name of [" << name.toStdString() << "] was found within [" << levels
               << "] levels";
}

bool HostWindow::Subscribe(const QString& name, EventKind kind, Window::EventHandler handler) {
  Window* window = FindChildByName(name);
  if (!window)
    return false;
  window->Subscribe(kind, std::move(handler));
  return true;
}

void HostWindow::HandleControlEvent(Window* sender, EventKind kind) {
  // One click fires kMouseUp and then kCommand. If a subscriber to the first destroys the window,
  // the second still arrives here and is dropped.
  if (!destroyed_)
    OnEvent(sender, kind);
}

void HostWindow::OnEvent(Window* sender, EventKind kind) {
  if (kind == EventKind::kCommand)
    OnCommand(sender);
}

void HostWindow::OnCloseRequested() {
  DestroyWindow();
}

void HostWindow::RegisterTimelineHandler(TimelineHandler* handler) {
  // Being listed once means a single unregister is enough. The list holds bare pointers and does
  // not own them, so a handler has to unregister before it is deleted.
  if (std::find(timeline_handlers_.begin(), timeline_handlers_.end(), handler) ==
      timeline_handlers_.end())
    timeline_handlers_.push_back(handler);
  UpdateTimeline();
}

void HostWindow::UnregisterTimelineHandler(TimelineHandler* handler) {
  std::erase(timeline_handlers_, handler);
  UpdateTimeline();
}

void HostWindow::UpdateTimeline() {
  const bool run =
      !timeline_handlers_.empty() && !destroyed_ && (!minimized_ || ticks_while_minimized_);
  // start() on an active QTimer begins its interval anew, so a running timer is left alone;
  // otherwise frequent registrations would keep postponing the tick.
  if (run && !timeline_timer_.isActive())
    timeline_timer_.start();
  else if (!run)
    timeline_timer_.stop();
}

void HostWindow::OnTimelineTick() {
  if (in_tick_)
    return;
  in_tick_ = true;
  // A handler may delete the window outright, after which no member may be touched, in_tick_
  // included.
  QPointer<HostWindow> self(this);
  // Iterates over a copy because handlers may change the list. One removed during the tick fails
  // the lookup below and is not called; one added waits for the next tick.
  const std::vector<TimelineHandler*> handlers = timeline_handlers_;
  for (TimelineHandler* handler : handlers) {
    // A handler may unregister others (or destroy the window) on its tick.
    if (!self)
      return;
    if (std::find(timeline_handlers_.begin(), timeline_handlers_.end(), handler) !=
        timeline_handlers_.end())
      handler->OnNextFrame();
  }
  if (self)
    in_tick_ = false;
}

QSize HostWindow::ScaledDesignSize(int scale) const {
  return QSize(LayoutParams::Scale(design_size_.width(), scale),
               LayoutParams::Scale(design_size_.height(), scale));
}

void HostWindow::SetScale(int scale) {
  if (scale < kSmallestScale || scale > kLargestScale) {
    LOG(WARNING) << "scale " << scale << " not supported";
    return;
  }
  // The controls learn the scale before the resize, since on a visible window the resize triggers
  // resizeEvent() and with it a layout pass. The PlaceAt() at the end serves hidden windows and
  // those whose size did not change.
  scale_ = scale;
  if (root_)
    root_->ApplyScale(scale);
  ResizeToDesignSize();
  if (root_)
    root_->PlaceAt(rect());
}

void HostWindow::ResizeToDesignSize() {
  const QSize size = ScaledDesignSize(scale_);
  // setFixedSize() also pins the minimum and maximum size, so a scale change has to come through
  // here to move those limits.
  if (resizable_)
    resize(size);
  else
    setFixedSize(size);
}

void HostWindow::ApplyInitialScale(bool auto_scale) {
  follow_scale_ = auto_scale;
  screen_scale_ = WindowScale(this);
  const int scale = auto_scale ? screen_scale_ : 100;
  const QRect before = geometry();
  if (scale != scale_)
    SetScale(scale);
  // Half the size difference is taken off the corner: 400x300 at (300, 200) doubled to 800x600
  // lands at (100, 50).
  move(before.x() + (before.width() - width()) / 2, before.y() + (before.height() - height()) / 2);
}

void HostWindow::OnScaleChanged(int new_scale, const QPoint& suggested_top_left) {
  if (!follow_scale_ || new_scale == scale_)
    return;
  SetScale(new_scale);
  move(suggested_top_left);
}

void HostWindow::WatchScreen(QScreen* screen) {
  // Drops the former screen's connection so that one screen at a time is watched; a null screen
  // leaves none.
  QObject::disconnect(screen_dpi_connection_);
  if (screen) {
    screen_dpi_connection_ = QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, this,
                                              [this] { CheckScreenScale(); });
  }
}

void HostWindow::CheckScreenScale() {
  const int scale = WindowScale(this);
  // Compared with the last screen scale and not with scale_, because KeepOnScreen() may have
  // picked a smaller one. A window at 135 on a screen of scale 200 is not rescaled while the
  // screen stays the same.
  if (scale == screen_scale_ || destroyed_)
    return;
  screen_scale_ = scale;
  OnScaleChanged(scale, pos());
}

void HostWindow::PostAppMessage(int code) {
  // Queued with this window as the receiver, so Qt discards the call if the window is deleted
  // first.
  QMetaObject::invokeMethod(
      this, [this, code] { OnAppMessage(code); }, Qt::QueuedConnection);
}

void HostWindow::PostClose() {
  QMetaObject::invokeMethod(
      this, [this] { close(); }, Qt::QueuedConnection);
}

void HostWindow::closeEvent(QCloseEvent* event) {
  // Whether and how the window goes away is the window's decision.
  event->ignore();
  if (!destroyed_)
    OnCloseRequested();
}

void HostWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    const bool minimized = IsMinimized();
    // Qt sends this event for maximising and other states too; only a real change of the minimised
    // state goes on. The timeline is updated before the hook, which therefore sees it in its new
    // state.
    if (minimized != minimized_) {
      minimized_ = minimized;
      UpdateTimeline();
      OnMinimizeChanged(minimized);
    }
  } else if (event->type() == QEvent::ActivationChange) {
    OnActivationChanged(isActiveWindow());
  }
  QWidget::changeEvent(event);
}

void HostWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (root_)
    root_->PlaceAt(rect());
  // The mask depends on the size. A hidden window can wait, as showEvent() computes it anyway.
  if (isVisible())
    UpdateShape();
}

void HostWindow::showEvent(QShowEvent* event) {
  // Asked at every show: a compositing manager may have come or gone.
  UpdateShape();
  QWidget::showEvent(event);
}

void HostWindow::paintEvent(QPaintEvent* event) {
  // Without a mask nothing is filled, so a translucent window keeps its alpha where no control
  // paints.
  if (!shaped_)
    return;
  QPainter painter(this);
  painter.fillRect(rect(), backdrop_);
}

const Window* HostWindow::ShapeSource() const {
  if (!root_)
    return nullptr;
  if (root_->skin())
    return root_;
  // Breadth first: the outermost control that covers the whole window.
  std::vector<const Window*> level = {root_};
  while (!level.empty()) {
    std::vector<const Window*> next;
    for (const Window* window : level) {
      for (QObject* child : window->children()) {
        auto* control = dynamic_cast<const Window*>(child);
        if (!control || control->isHidden())
          continue;
        // Both corner and size must match the window exactly. A hidden control is passed over
        // together with everything below it.
        if (control->skin() && QRect(control->mapTo(this, QPoint(0, 0)), control->size()) == rect())
          return control;
        next.push_back(control);
      }
    }
    level = std::move(next);
  }
  return nullptr;
}

void HostWindow::UpdateShape() {
  const bool cut = translucent_ && !WindowSystemComposites();
  const Window* source = cut ? ShapeSource() : nullptr;
  const bool page = cut && !source && WholeWindowPage();
  // Nothing to cut to, or no need to cut: a mask left from an earlier show is removed, so the
  // window recovers when compositing returns.
  if (!source && !page) {
    if (shaped_) {
      shaped_ = false;
      clearMask();
      update();
    }
    return;
  }
  // The shape is drawn off screen at the window's size on a transparent ground, so what the skin
  // or panel leaves out ends up outside the mask.
  QImage shape(size(), QImage::Format_ARGB32);
  shape.fill(Qt::transparent);
  {
    QPainter painter(&shape);
    if (source) {
      source->skin()->Draw(&painter, QRect(source->mapTo(this, QPoint(0, 0)), source->size()),
                           Skin::kNormal, scale_);
    } else {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::black);
      const int inset = WebView::kPagePanelInset;
      painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                              WebView::kPagePanelRadius, WebView::kPagePanelRadius);
    }
  }
  // Half opaque or more is inside: the soft shadow around a frame goes,
  // its rounded corners stay.
  setMask(QBitmap::fromImage(shape.createAlphaMask(Qt::ThresholdAlphaDither)));
  // The centre pixel stands for the whole skin. If it is fully opaque its colour becomes the
  // backdrop; with an alpha of 200, say, kShapedBackdrop is used, since a masked window has
  // nothing to blend with.
  const QColor middle = shape.pixelColor(shape.rect().center());
  // A page paints its own panel and keeps its own transparency.
  if (!source)
    backdrop_ = Qt::transparent;
  else
    backdrop_ = middle.alpha() == 255 ? middle : kShapedBackdrop;
  shaped_ = true;
  update();
}

const WebView* HostWindow::WholeWindowPage() const {
  // findChildren() searches at all depths, so a page nested in other controls counts as long as it
  // covers the window exactly.
  for (const WebView* view : findChildren<const WebView*>()) {
    if (!view->isHidden() && QRect(view->mapTo(this, QPoint(0, 0)), view->size()) == rect())
      return view;
  }
  return nullptr;
}

}  // namespace uikit
