/*
 * Builds the script that gives pages their query function: Qt's WebChannel client comes first,
 * because the second part constructs a QWebChannel as it runs. Calls made before the channel
 * connects wait in a list and are sent in their original order once the bridge is there.
 */
#include "uikit/web_query_script.h"

#include <QFile>

#include "base/logging.h"

namespace uikit {

namespace {

// Defines window.mbQuery at once, so a page may call it from its first
// script; the bridge answers once the channel is connected.
constexpr char kQueryFunction[] = R"JS(
(function () {
  'use strict';
  if (window.mbQuery) return;
  var bridge = null;
  var waiting = [];
  function send(customMsg, request, callback) {
    bridge.query(customMsg | 0, String(request), function (answer) {
      if (typeof answer === 'string' && answer !== '' && typeof callback === 'function')
        callback(customMsg, answer);
    });
  }
  window.mbQuery = function (customMsg, request, callback) {
    if (bridge) send(customMsg, request, callback);
    else waiting.push([customMsg, request, callback]);
  };
  if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.%1;
    var calls = waiting;
    waiting = [];
    calls.forEach(function (call) { send(call[0], call[1], call[2]); });
    // A page whose script runs after the event can still tell.
    window.mbQuery.ready = true;
    window.dispatchEvent(new Event('mbQueryReady'));
  });
})();
)JS";

}  // namespace

QString WebQueryScriptSource() {
  QFile channel_client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  // Without the client the query function could never connect and its calls would wait forever, so
  // no script at all is returned.
  if (!channel_client.open(QIODevice::ReadOnly)) {
    LOG(ERROR) << "web view: Qt's qwebchannel.js is missing; pages get no query function";
    return QString();
  }
  // arg() applies to the second part alone, so percent signs in Qt's client stay untouched. It
  // puts the bridge's name in place of %1, which must match the name the object is published
  // under.
  return QString::fromUtf8(channel_client.readAll()) +
         QString::fromLatin1(kQueryFunction).arg(QLatin1String(kWebQueryBridgeName));
}

}  // namespace uikit
