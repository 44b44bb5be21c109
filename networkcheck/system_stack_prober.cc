/*
 * Fetches one URL through Qt Network and records status, size, time and a support-readable error.
 * A probe first looks up the host's IPv4 address, then makes sure the application object and the
 * process-wide proxy and certificate settings exist, then runs a local event loop until the reply
 * finishes or the read cap is hit. TLS errors are collected on the way, because Qt's final error
 * only says that the handshake failed; MapError and TlsError turn both into one number and text.
 * The setup state is plain statics, so probes must stay on one thread.
 */
#include "networkcheck/system_stack_prober.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>

#include "base/logging.h"
#include "networkcheck/url_list.h"
#include "platform/deployment.h"

namespace networkcheck {

namespace {

// A long body reaches the cap of 65536 after eight full chunks, or after more reads when data
// arrives in smaller pieces.
constexpr qint64 kReadChunk = 8192;
constexpr qint64 kMaxRead = 65536;
constexpr char kUserAgent[] = "NetworkChecker/1.0";

// The numbers and texts players' reports have always carried for these
// failures, so support staff read reports from every system the same way.
constexpr int kErrorTimeout = 12002;
constexpr int kErrorNameNotResolved = 12007;
constexpr int kErrorCannotConnect = 12029;
constexpr int kErrorConnectionReset = 12031;
constexpr int kErrorCertDateInvalid = 12037;
constexpr int kErrorCertCnInvalid = 12038;
constexpr int kErrorInvalidCa = 12045;
constexpr int kErrorSecureChannel = 12157;
constexpr int kErrorProxyUnreachable = 12165;

// The system error number and suffix the report shows for a failed open.
struct StackError {
  int code = 0;
  std::string suffix;
};

// Qt's event loop needs an application object. QCoreApplication keeps references to argc and argv,
// so these are static, and the object is never deleted.
void EnsureApplication() {
  if (QCoreApplication::instance())
    return;
  static int argc = 1;
  static char name[] = "qvnetworkcheck";
  static char* argv[] = {name, nullptr};
  static auto* app = new QCoreApplication(argc, argv);
  (void)app;
}

// The system store plus ca_file, set once as Qt's default.
void EnsureTrust() {
  static bool done = false;
  if (done)
    return;
  // Set before the work, so an unusable ca_file is logged once and not tried again on each probe.
  done = true;
  // Comes before the ca_file checks so that the system proxy applies even when they return early.
  QNetworkProxyFactory::setUseSystemConfiguration(true);
  const std::string& ca_file = platform::GetDeployment().ca_file;
  if (ca_file.empty())
    return;
  QList<QSslCertificate> extra = QSslCertificate::fromPath(QString::fromStdString(ca_file));
  if (extra.isEmpty()) {
    LOG(ERROR) << "ca_file holds no certificate: " << ca_file;
    return;
  }
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.addCaCertificates(extra);
  QSslConfiguration::setDefaultConfiguration(config);
}

// The first error in Qt's order that has a number of its own decides: a name mismatch followed by
// an expired certificate gives 12038. An empty list, or one with only other errors, gives 12157.
StackError TlsError(const QList<QSslError>& errors) {
  for (const QSslError& error : errors) {
    switch (error.error()) {
      case QSslError::CertificateExpired:
      case QSslError::CertificateNotYetValid:
        return {kErrorCertDateInvalid, " (SSL证书日期无效)"};
      case QSslError::HostNameMismatch:
        return {kErrorCertCnInvalid, " (SSL证书名称无效)"};
      case QSslError::UnableToGetLocalIssuerCertificate:
      case QSslError::UnableToGetIssuerCertificate:
      case QSslError::SelfSignedCertificate:
      case QSslError::SelfSignedCertificateInChain:
      case QSslError::CertificateUntrusted:
      case QSslError::UnableToVerifyFirstCertificate:
        return {kErrorInvalidCa, " (SSL证书颁发机构无效)"};
      default:
        break;
    }
  }
  return {kErrorSecureChannel, " (SSL/TLS安全通道错误)"};
}

StackError MapError(QNetworkReply::NetworkError error, const QList<QSslError>& tls_errors) {
  switch (error) {
    // Qt reports an expired transfer time-out as a cancelled operation, so both codes read as a
    // time-out.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
      return {kErrorTimeout, " (连接超时)"};
    case QNetworkReply::HostNotFoundError:
      return {kErrorNameNotResolved, " (DNS解析失败)"};
    case QNetworkReply::ConnectionRefusedError:
      return {kErrorCannotConnect, " (无法连接到服务器)"};
    case QNetworkReply::RemoteHostClosedError:
      return {kErrorConnectionReset, " (连接被重置)"};
    case QNetworkReply::SslHandshakeFailedError:
      return TlsError(tls_errors);
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
      return {kErrorProxyUnreachable, " (代理服务器不可达)"};
    default:
      // Other errors keep Qt's own number and get no suffix.
      return {static_cast<int>(error), {}};
  }
}

}  // namespace

UrlCheckResult ProbeUrlWinInet(const std::string& url, int timeout_seconds) {
  UrlCheckResult result;
  result.url = url;
  const std::string host = HostOfUrl(url);
  if (!host.empty())
    result.resolved_ip = ResolveHostIpv4(host);

  // The clock starts after the address lookup above, so response_time_ms leaves that lookup out.
  const auto start = std::chrono::steady_clock::now();
  EnsureApplication();
  EnsureTrust();
  QNetworkAccessManager manager;
  QNetworkRequest request{QUrl(QString::fromStdString(url))};
  request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setTransferTimeout(timeout_seconds * 1000);

  // Declared after the manager so that the reply is destroyed first; the manager is its parent and
  // would otherwise delete it as well.
  std::unique_ptr<QNetworkReply> reply(manager.get(request));
  QList<QSslError> tls_errors;
  // The errors are only recorded, not ignored, so Qt still fails the handshake.
  QObject::connect(reply.get(), &QNetworkReply::sslErrors,
                   [&](const QList<QSslError>& errors) { tls_errors = errors; });
  qint64 total = 0;
  bool capped = false;
  QEventLoop loop;
  auto drain = [&] {
    char buffer[kReadChunk];
    while (!capped) {
      // A read takes what has arrived, often less than a chunk: never past
      // the cap, so the size does not depend on how the body was cut up on
      // its way.
      qint64 got = reply->read(buffer, std::min<qint64>(sizeof(buffer), kMaxRead - total));
      if (got <= 0)
        break;
      total += got;
      if (total >= kMaxRead) {
        capped = true;
        loop.quit();
      }
    }
  };
  QObject::connect(reply.get(), &QIODevice::readyRead, drain);
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished())
    loop.exec();
  // Picks up what was still buffered when the reply finished; after the cap it does nothing.
  drain();

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid())
    result.http_status = status.toInt();
  // Must be read before abort(), which would itself set a cancelled error on a running reply.
  // Stopping at the cap is this code's own choice and counts as no error.
  const QNetworkReply::NetworkError error = capped ? QNetworkReply::NoError : reply->error();
  reply->abort();
  result.data_size = static_cast<int32_t>(total);
  result.response_time_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();

  // An HTTP error status still carries its status; only a failed exchange
  // is a failed open.
  const bool exchange_failed = error != QNetworkReply::NoError && result.http_status == 0;
  // A time-out gives "InternetOpenUrl 失败，错误码: 12002 (连接超时)". The "SSL" in the certificate suffixes
  // is what AppendBlock in url_block_printer.cc searches for.
  if (exchange_failed) {
    StackError mapped = MapError(error, tls_errors);
    result.error_message =
        "InternetOpenUrl 失败，错误码: " + std::to_string(mapped.code) + mapped.suffix;
    return result;
  }
  // A 2xx status with an empty body, such as a 204, is not a success and gets its own message.
  result.success = result.http_status >= 200 && result.http_status <= 299 && total > 0;
  if (result.http_status >= 200 && result.http_status <= 299 && total == 0)
    result.error_message = "HTTP请求成功但未接收到数据";
  else if (result.http_status > 0 && !result.success)
    result.error_message = "HTTP状态码异常: " + std::to_string(result.http_status);
  return result;
}

}  // namespace networkcheck
