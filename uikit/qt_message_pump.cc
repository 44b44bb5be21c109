#include "uikit/qt_message_pump.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include "base/logging.h"

namespace uikit {

namespace {

QEvent::Type WorkEventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace

class QtMessagePump::Receiver : public QObject {
 public:
  explicit Receiver(QtMessagePump* pump) : pump_(pump) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { pump_->HandleWork(); });
  }

  QTimer& timer() { return timer_; }

  bool event(QEvent* event) override {
    if (event->type() != WorkEventType())
      return QObject::event(event);
    // Cleared before the batch, so a post during it queues a new event.
    pump_->work_event_pending_.store(false);
    pump_->HandleWork();
    return true;
  }

 private:
  QtMessagePump* const pump_;
  QTimer timer_;
};

QtMessagePump::QtMessagePump() : receiver_(std::make_unique<Receiver>(this)) {}

QtMessagePump::~QtMessagePump() = default;

// static
void QtMessagePump::Install() {
  base::MessagePump::SetUIPumpFactory(
      []() -> std::unique_ptr<base::MessagePump> { return std::make_unique<QtMessagePump>(); });
}

void QtMessagePump::Run(Delegate* delegate) {
  CHECK(QCoreApplication::instance())
      << "the UI loop runs inside Qt's event loop: create uikit::Application before Run()";
  CHECK(!delegate_) << "the UI loop does not run nested";
  delegate_ = delegate;
  QEventLoop event_loop;
  event_loop_ = &event_loop;
  // Whatever was posted before Run() (possibly before the Qt application
  // existed, when a queued event may have been dropped) is picked up now.
  work_event_pending_.store(false);
  receiver_->timer().start(0);
  event_loop.exec();
  // Run() also ends when Qt quits every loop of the thread (the session
  // ends): the message loop then shuts down in order.
  receiver_->timer().stop();
  event_loop_ = nullptr;
  delegate_ = nullptr;
  deferred_work_ = false;
}

void QtMessagePump::Quit() {
  if (event_loop_)
    event_loop_->quit();
}

void QtMessagePump::ScheduleWork() {
  if (!work_event_pending_.exchange(true))
    QCoreApplication::postEvent(receiver_.get(), new QEvent(WorkEventType()));
}

void QtMessagePump::HandleWork() {
  if (!delegate_)
    return;  // Not running: Run() looks at the queue when it starts.
  if (in_work_) {
    deferred_work_ = true;
    return;
  }
  in_work_ = true;
  base::TimeTicks next = delegate_->DoWork();
  in_work_ = false;
  if (delegate_->ShouldQuit()) {
    event_loop_->quit();
    return;
  }
  if (deferred_work_) {
    deferred_work_ = false;
    next = base::TimeTicks();
  }
  if (next <= base::NowTicks()) {
    // More is ready: a zero timer lets Qt handle input and painting first.
    receiver_->timer().start(0);
    return;
  }
  if (work_event_pending_.load())
    return;  // A post arrived during the batch; its event comes next.
  if (delegate_->DoIdleWork() || delegate_->ShouldQuit()) {
    event_loop_->quit();
    return;
  }
  ArmTimer(next);
}

void QtMessagePump::ArmTimer(base::TimeTicks next) {
  if (next == base::TimeTicks::max()) {
    receiver_->timer().stop();
    return;
  }
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - base::NowTicks());
  // Qt timers take an int; a delay beyond ~24 days is re-armed on expiry.
  constexpr std::chrono::milliseconds kLongest(std::numeric_limits<int>::max());
  receiver_->timer().start(
      static_cast<int>(std::clamp(wait, std::chrono::milliseconds(0), kLongest).count()));
}

}  // namespace uikit
