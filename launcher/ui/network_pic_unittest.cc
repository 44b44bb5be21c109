// The network picture over the local content server (nginx, HTTPS with the
// throw-away CA named by the deployment's ca_file): which address each
// scale fetches, what is shown, what an error answer leaves in place, how
// often each picture is downloaded, and that a server that never answers
// neither freezes the window nor keeps the fetch going past its bound.

#include "launcher/ui/network_pic.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/message_loop.h"
#include "launcher/ui/soui_loader.h"
#include "net/curl_util.h"
#include "tests/support/content_server_fixture.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"
#include "uikit/application.h"
#include "uikit/host_window.h"
#include "uikit/qt_message_pump.h"
#include "uikit/timeline_handler.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Three distinct solid colours, so a single pixel tells which picture a control is showing.
const QColor kNormalColor(200, 40, 40);
const QColor kDoubleColor(40, 60, 200);
const QColor kOldColor(30, 160, 60);

QImage Filled(QSize size, QColor color) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// PNG is lossless, so the colour read back after the download equals the one filled in, and the
// tests can compare pixels exactly.
std::string Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// A loopback listener; `port()` is 0 when it could not be opened.
class Listener {
 public:
  // Binding to port 0 lets the kernel pick a free port, which getsockname then reads back. Once
  // listen has succeeded, the kernel completes connections by itself, even if accept is never
  // called.
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    // Reached only when every call above succeeded; otherwise the port stays 0.
    port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0)
      close(fd_);
  }
  int fd() const { return fd_; }
  int port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Answers every request with `body` and the status its path starts with
// ("/404/bg.png"), or 200: a picture behind an error status, which nginx
// would not serve.
class CannedServer {
 public:
  // The thread starts in the constructor's body, when the listener, the body and the stop flag it
  // uses are already initialised. It serves one client at a time.
  explicit CannedServer(std::string body) : body_(std::move(body)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        const int client = accept(listener_.fd(), nullptr, nullptr);
        // This is how the thread normally ends: the destructor's shutdown makes the blocked accept
        // fail.
        if (client < 0)
          return;
        std::string request;
        char buffer[1024];
        // The blank line that ends the headers may be split over two reads, so the search runs
        // over everything received so far and not over the last chunk.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = read(client, buffer, sizeof(buffer));
          if (n <= 0)
            break;
          request.append(buffer, n);
        }
        // rfind with position 0 tests only the start of the request: "GET /404/bg.png" gets the
        // error status, "GET /bg.png" gets 200, and both carry the same picture.
        const std::string status = request.rfind("GET /404/", 0) == 0 ? "404 Not Found" : "200 OK";
        const std::string answer = "HTTP/1.1 " + status +
                                   "\r\nContent-Type: image/png\r\nConnection: close\r\n"
                                   "Content-Length: " +
                                   std::to_string(body_.size()) + "\r\n\r\n" + body_;
        (void)!write(client, answer.data(), answer.size());
        close(client);
      }
    });
  }
  ~CannedServer() {
    // The flag alone would not wake a thread blocked in accept, so the socket is shut down as
    // well. The join has to come before the members are destroyed, because the thread still uses
    // the listener and the body.
    stop_ = true;
    shutdown(listener_.fd(), SHUT_RDWR);
    thread_.join();
  }
  std::string Url(const std::string& path) const { return listener_.Url(path); }

 private:
  Listener listener_;
  const std::string body_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One content server for the whole program: the deployment (with its
// ca_file) is read once per process.
class NetworkPicEnvironment : public ::testing::Environment {
 public:
  // The order matters: the Qt platform is chosen before the application exists, the server starts
  // before its deployment file is copied, and the variable naming the copy is set before the
  // launcher's resources are loaded.
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    site_ = tree_.path() / "site";
    const fs::path& site = site_;
    const std::string normal = Png(Filled({64, 32}, kNormalColor));
    const std::string twice = Png(Filled({128, 64}, kDoubleColor));
    // count/ has its own copies, so requests for /site/bg.png made by another test do not raise
    // the numbers counted for /site/count/bg.png.
    for (const char* dir : {"", "count/", "scale/"}) {
      qv_test::WriteTestFile(site / (std::string(dir) + "bg.png"), normal);
      qv_test::WriteTestFile(site / (std::string(dir) + "bg2.png"), twice);
    }
    qv_test::WriteTestFile(site / "background.png", normal);
    qv_test::WriteTestFile(site / "background2.png", twice);
    // The normal picture under a name without ".png": at scale 200 the address stays unchanged, so
    // this 64 x 32 picture is expected there too.
    qv_test::WriteTestFile(site / "picture", normal);
    // A page under a picture's name. The directory has no bg2.png, so the same address gives a 200
    // that does not decode at scale 100 and a 404 at scale 200.
    qv_test::WriteTestFile(site / "html" / "bg.png",
                           "<!DOCTYPE html><html><body>系统维护中</body></html>\n");
    server_ = std::make_unique<qv_test::ContentServer>(tree_.path(),
                                                       qv_test::ContentServer::Options{true, ""});
    ASSERT_TRUE(server_->Start());
    fs::copy_file(server_->deployment_file(), deployment_dir_.path() / "deploy.ini");
    // Opened for appending, so the settings copied from the server's deployment file stay in
    // place.
    std::ofstream(deployment_dir_.path() / "deploy.ini", std::ios::app)
        << "telemetry_http = http://127.0.0.1:1/t\n"
        << "telemetry_https = https://127.0.0.1:1/t\n";
    setenv("QV_DEPLOYMENT_FILE", (deployment_dir_.path() / "deploy.ini").c_str(), 1);
    uikit::QtMessagePump::Install();
    loader_ = std::make_unique<CSouiLoader>(QStringLiteral("LAUNCHER_HOST"));
    LoadLauncherResources(loader_->app());
  }
  // The server is a static member, so without this reset it would live on until the program's
  // static objects are destroyed.
  void TearDown() override {
    loader_.reset();
    server_.reset();
  }

  static qv_test::ContentServer* server() { return server_.get(); }
  static const fs::path& site() { return site_; }

 private:
  qv_test::ScopedTempDir tree_;
  qv_test::ScopedTempDir deployment_dir_;
  inline static std::unique_ptr<qv_test::ContentServer> server_;
  inline static fs::path site_;
  std::unique_ptr<CSouiLoader> loader_;
};

// Registered during static initialisation, before the tests run; gtest takes ownership of the
// environment and deletes it.
[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new NetworkPicEnvironment);

class NetworkPicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Gives the thread the default task runner that NetWorkPic::Refresh asks for; without one
    // Refresh returns before fetching.
    ui_loop_ = std::make_unique<base::MessageLoop>(base::MessageLoop::Type::kUI);
  }
  void TearDown() override {
    // Zero brings the real bounds back. Done here because a failed ASSERT leaves the test body
    // early, and its short bounds would otherwise carry over to the next test.
    net::SetRequestTimeoutsForTesting(0ms, 0ms);
    ui_loop_->RunUntilIdle();
  }

  static std::string Url(const std::string& path) {
    return NetworkPicEnvironment::server()->HttpsUrl(path);
  }

  // Sets the address and waits until the download it started has answered.
  bool Show(NetWorkPic* picture, const std::string& path) {
    // Outside layout loading SetAttribute refreshes at once, so the download is already pending
    // when the wait begins and the wait cannot end too early.
    picture->SetAttribute(QStringLiteral("url"), QString::fromStdString(Url(path)));
    return WaitForFetch(picture);
  }
  // The wait ends on failure as well as success, because OnFetched clears the fetching mark before
  // it looks at the result. Callers must therefore check the image themselves.
  bool WaitForFetch(NetWorkPic* picture) {
    return qv_test::RunLoopUntil(
        ui_loop_.get(), [&] { return !picture->fetch_pending(); }, 20s);
  }

  // Completed requests for `path` in the server's access log.
  static int Requests(const std::string& path) {
    std::ifstream log(NetworkPicEnvironment::server()->access_log());
    int count = 0;
    // The space after the path makes the match exact: "/site/count/bg.png" does not count a line
    // for "/site/count/bg.png?v=3". A log that cannot be opened counts as 0.
    for (std::string line; std::getline(log, line);)
      count += line.rfind(path + " ", 0) == 0;
    return count;
  }

  std::unique_ptr<base::MessageLoop> ui_loop_;
};

// Only the four characters of the first ".png" are replaced, so a query stays behind them, and a
// directory called a.png is changed instead of the file b.png. Without a match, as with the empty
// address, the input comes back unchanged.
TEST(NetworkPicAddressTest, DoubleAddressReplacesTheFirstPng) {
  struct Case {
    const char* url;
    const char* twice;
  } cases[] = {
      {"https://h/site/bg.png", "https://h/site/bg2.png"},
      {"https://h/a.png/b.png", "https://h/a2.png/b.png"},
      {"https://h/bg.png?v=3", "https://h/bg2.png?v=3"},
      {"https://h/picture", "https://h/picture"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.twice, NetWorkPic::DoubleAddress(c.url)) << c.url;
}

// What each address and scale leaves on screen. Error answers (an HTML page
// served as 200, a 404, nothing listening) keep the picture shown before.
TEST_F(NetworkPicTest, ShowsThePictureOfItsScaleAndKeepsTheOldOneOnErrors) {
  struct Case {
    const char* what;
    std::string url;
    int scale;
    QSize size;  // empty: the old picture stays
    QColor color;
  } cases[] = {
      {"bg.png at 100", Url("/site/bg.png"), 100, {64, 32}, kNormalColor},
      {"bg2.png at 200", Url("/site/bg.png"), 200, {128, 64}, kDoubleColor},
      {"no .png: the address itself at 200", Url("/site/picture"), 200, {64, 32}, kNormalColor},
      {"an HTML page served as 200", Url("/site/html/bg.png"), 100, {}, kOldColor},
      {"404", Url("/site/missing/bg.png"), 100, {}, kOldColor},
      {"404 of the double picture", Url("/site/html/bg.png"), 200, {}, kOldColor},
      {"nothing listens", "https://127.0.0.1:1/bg.png", 100, {}, kOldColor},
      {"not http", "file:///etc/hostname.png", 100, {}, kOldColor},
  };
  // Has to outlive the loop below, which downloads from it. Its two rows differ only in status, so
  // they show that the status alone decides whether a valid picture is refused.
  CannedServer canned(Png(Filled({64, 32}, kNormalColor)));
  const Case canned_cases[] = {
      {"a picture served with 200", canned.Url("/bg.png"), 100, {64, 32}, kNormalColor},
      {"a picture served with 404", canned.Url("/404/bg.png"), 100, {}, kOldColor},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(canned_cases), std::end(canned_cases));
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    // A fresh control for each row, so no row can pass on a picture kept from an earlier one.
    NetWorkPic picture(nullptr);
    // The scale is set while the address is still empty, when Refresh does nothing. Setting the
    // address then starts a single download, for the row's own scale.
    picture.ApplyScale(c.scale);
    // The 8 x 8 marker stands for the picture shown before; it must still be there after each
    // failing row.
    picture.SetImage(Filled({8, 8}, kOldColor));
    picture.SetAttribute(QStringLiteral("url"), QString::fromStdString(c.url));
    ASSERT_TRUE(WaitForFetch(&picture));
    const QImage& shown = picture.image();
    // A default QSize is -1 x -1 and counts as empty, so rows written with {} expect the marker's
    // 8 x 8.
    EXPECT_EQ(c.size.isEmpty() ? QSize(8, 8) : c.size, shown.size());
    EXPECT_EQ(c.color.rgb(), shown.pixel(1, 1));
  }
}

TEST_F(NetworkPicTest, EachPictureIsDownloadedOnceAndScalesSwitchBack) {
  NetWorkPic picture(nullptr);
  ASSERT_TRUE(Show(&picture, "/site/count/bg.png"));
  picture.ApplyScale(200);
  ASSERT_TRUE(WaitForFetch(&picture));
  EXPECT_EQ(kDoubleColor.rgb(), picture.image().pixel(1, 1));
  // Going back decodes the kept bytes inside this call, so the checks below need no run of the
  // loop.
  picture.ApplyScale(100);
  EXPECT_FALSE(picture.fetch_pending()) << "the normal picture is kept";
  EXPECT_EQ(kNormalColor.rgb(), picture.image().pixel(1, 1));
  picture.ApplyScale(200);
  EXPECT_EQ(QSize(128, 64), picture.image().size());
  // The same address again refreshes without a download.
  picture.SetAttribute(QStringLiteral("url"), QString::fromStdString(Url("/site/count/bg.png")));
  // An unchanged address does not reset the kept pictures, so the refresh finds the double
  // picture's bytes at scale 200.
  EXPECT_FALSE(picture.fetch_pending());

  // nginx logs a request when it has finished, which may be after the client has the body, so the
  // test waits for the later picture's line before counting.
  qv_test::RunLoopUntil(
      ui_loop_.get(), [] { return Requests("/site/count/bg2.png") > 0; }, 5s);
  EXPECT_EQ(1, Requests("/site/count/bg.png"));
  EXPECT_EQ(1, Requests("/site/count/bg2.png"));
}

TEST_F(NetworkPicTest, AFailedDownloadIsTriedAgainAtTheNextRefresh) {
  NetWorkPic picture(nullptr);
  // The directory late/ does not exist yet, so this download ends with a 404 and the control has
  // nothing to show.
  ASSERT_TRUE(Show(&picture, "/site/late/bg.png"));
  EXPECT_TRUE(picture.image().isNull());
  // The picture appears on the server; a new scale refreshes.
  qv_test::WriteTestFile(NetworkPicEnvironment::site() / "late" / "bg.png",
                         Png(Filled({64, 32}, kNormalColor)));
  // Scale 200 asks for bg2.png, which is still missing. This second failure must not keep the
  // normal picture from being asked for again.
  picture.ApplyScale(200);
  ASSERT_TRUE(WaitForFetch(&picture));
  EXPECT_TRUE(picture.image().isNull()) << "there is no bg2.png";
  picture.ApplyScale(100);
  ASSERT_TRUE(WaitForFetch(&picture));
  EXPECT_EQ(kNormalColor.rgb(), picture.image().pixel(1, 1));
  // One 404 and one 200; the request for bg2.png has another path and is not counted.
  EXPECT_EQ(2, Requests("/site/late/bg.png"));
}

// A window whose picture server never answers: the frame timeline keeps
// ticking while the download waits, the download gives up within its
// bound, and closing the window meanwhile does not wait for the network.
TEST_F(NetworkPicTest, ASilentServerNeitherFreezesTheWindowNorHoldsItsClosing) {
  const Listener listener;  // connections wait in its backlog, never answered
  ASSERT_NE(0, listener.port());
  const QString silent = QString::fromStdString(listener.Url("/bg.png"));

  // Declared outside the window's block, so the handler outlives the window it is registered with.
  struct Ticks : uikit::TimelineHandler {
    void OnNextFrame() override { ++count; }
    int count = 0;
  } ticks;

  // The backlog lets the connection succeed, so the whole-request bound has to end the silent
  // download. The bounds are set before the window is created and so hold for its first picture
  // too.
  net::SetRequestTimeoutsForTesting(500ms, 1500ms);
  {
    uikit::HostWindow window("LAYOUT:XML_MAINWND");
    ASSERT_TRUE(window.Create());
    window.show();
    auto* picture = window.FindChildByName2<NetWorkPic>(QStringLiteral("main_qv_network_bg"));
    ASSERT_TRUE(picture);
    // The layout's address is the deployment's background_picture.
    ASSERT_TRUE(qv_test::RunLoopUntil(
        ui_loop_.get(), [&] { return !picture->image().isNull(); }, 20s));
    EXPECT_EQ(kNormalColor.rgb(), picture->image().pixel(1, 1));
    // Replaces the downloaded background with the marker, so the check after the timeout shows
    // that a failed download leaves the image alone.
    picture->SetImage(Filled({8, 8}, kOldColor));
    window.RegisterTimelineHandler(&ticks);
    picture->SetAttribute(QStringLiteral("url"), silent);
    ASSERT_TRUE(picture->fetch_pending());
    int ticks_while_waiting = 0;
    EXPECT_TRUE(qv_test::RunLoopUntil(
        ui_loop_.get(), [&] { return !picture->fetch_pending(); }, 20s, 20ms,
        [&] { ticks_while_waiting = ticks.count; }));
    // If the download lasts its 1500 ms, more than 20 ticks means one at least every 75 ms on
    // average; a blocked UI thread would give almost none.
    EXPECT_GT(ticks_while_waiting, 20) << "the window ticked while the download waited";
    EXPECT_EQ(kOldColor.rgb(), picture->image().pixel(1, 1));
    window.UnregisterTimelineHandler(&ticks);
  }

  // Real bounds: closing the window mid-download cancels the transfer.
  net::SetRequestTimeoutsForTesting(0ms, 0ms);
  // The measured time includes creating the window and the 300 ms run, and still has to stay well
  // under the request bound.
  const auto start = std::chrono::steady_clock::now();
  {
    uikit::HostWindow window("LAYOUT:XML_MAINWND");
    ASSERT_TRUE(window.Create());
    auto* picture = window.FindChildByName2<NetWorkPic>(QStringLiteral("main_qv_network_bg"));
    // Any Refresh still posted from loading the layout finds this download under way and starts no
    // second one.
    picture->SetAttribute(QStringLiteral("url"), silent);
    ASSERT_TRUE(picture->fetch_pending());
    // Gives the fetch thread time to enter the transfer, so the window closes on a running
    // download and not on a queued one.
    qv_test::RunLoopFor(ui_loop_.get(), 300ms);
  }
  // Runs a reply that was posted before the join; the control is gone, so its weak pointer is null
  // and nothing is touched.
  ui_loop_->RunUntilIdle();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s)
      << "closing waited for the 30 s request bound";
}

}  // namespace
