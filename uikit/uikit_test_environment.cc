/*
 * Registers a global gtest environment that builds one application for the whole test program, and
 * provides helpers that draw fixture pictures and deliver input to widgets. SetUp fills an
 * in-memory provider with generated PNGs, adds it, then adds the compiled-in test resources. The
 * input helpers send events synchronously, so their effects on the widget are there when they
 * return; work driven by timers or queued events needs RunQtFor.
 */
#include "uikit/uikit_test_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>

#include <QApplication>
#include <QBuffer>
#include <QEnterEvent>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "uikit/application.h"
#include "uikit/qt_resource_provider.h"

namespace uikit_test {

namespace {

class MemoryResourceProvider : public uikit::ResourceProvider {
 public:
  void Add(const QString& type, const QString& name, QByteArray bytes) {
    // Both halves are upper-cased here and in Load, so "png" with "test_bg" is stored and found as
    // "PNG:TEST_BG".
    resources_[type.toUpper() + u':' + name.toUpper()] = std::move(bytes);
  }
  QByteArray Load(const QString& type, const QString& name) const override {
    auto it = resources_.find(type.toUpper() + u':' + name.toUpper());
    return it == resources_.end() ? QByteArray() : it->second;
  }

 private:
  std::map<QString, QByteArray> resources_;
};

class UikitTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Tests never open windows on a developer's screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt chooses its platform plugin while its application object is constructed, so the variable
    // above has to be set before this.
    app_ = std::make_unique<uikit::Application>(QStringLiteral("UIKIT_TEST_HOST"));
    auto pictures = std::make_unique<MemoryResourceProvider>();
    pictures->Add("PNG", "TEST_BG", MakeStripPng(20, 20, {Qt::red}));
    pictures->Add("PNG", "TEST_BG2", MakeStripPng(40, 40, {Qt::blue}));
    pictures->Add("PNG", "TEST_BTN3", MakeStripPng(30, 10, {Qt::red, Qt::green, Qt::blue}));
    pictures->Add("PNG", "TEST_BTN4",
                  MakeStripPng(40, 10, {Qt::red, Qt::green, Qt::blue, Qt::gray}));
    pictures->Add("ICON", "ICON_TEST_16", MakeStripPng(16, 16, {Qt::yellow}));
    pictures->Add("ICON", "ICON_TEST_32", MakeStripPng(32, 32, {Qt::yellow}));
    // Added first, so the pictures are available when the next call brings in a definition whose
    // skins name them.
    app_->AddResourceProvider(std::move(pictures));
    ASSERT_TRUE(app_->AddResourceProvider(
        std::make_unique<uikit::QtResourceProvider>(":/uikit_test"), "uidef:xml_init"));
    app_->SetLayoutVariable("site", "https://example.test");
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<uikit::Application> app_;
};

// Registration happens during static initialization, before RUN_ALL_TESTS. gtest takes ownership
// of the environment and deletes it, hence the plain new.
[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new UikitTestEnvironment);

void SendMouse(QWidget* widget,
               QEvent::Type type,
               QPoint pos,
               Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

}  // namespace

QByteArray MakeStripPng(int width, int height, const QList<QColor>& parts) {
  QImage image(width, height, QImage::Format_ARGB32);
  QPainter painter(&image);
  // Integer division: 30 pixels in 3 parts gives 10 each, while 20 in 3 gives 6 and leaves the
  // last 2 columns unpainted. Pass at least one colour and a width that divides evenly.
  const int part = width / static_cast<int>(parts.size());
  for (qsizetype i = 0; i < parts.size(); ++i)
    painter.fillRect(static_cast<int>(i) * part, 0, part, height, parts[i]);
  // Drawing has to be finished before the image is encoded.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

void SendMousePress(QWidget* widget, QPoint pos) {
  SendMouse(widget, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}

void SendMouseMove(QWidget* widget, QPoint pos) {
  // No button causes a move, but the left one is reported as held, so the widget sees a drag
  // rather than a hover.
  SendMouse(widget, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
}

void SendMouseRelease(QWidget* widget, QPoint pos) {
  // The button state describes the moment after the event, so the released button is no longer in
  // it.
  SendMouse(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

void SendEnter(QWidget* widget) {
  QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(widget->mapToGlobal(QPoint(1, 1))));
  QApplication::sendEvent(widget, &event);
}

void SendLeave(QWidget* widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(widget, &event);
}

void RunQtFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace uikit_test
