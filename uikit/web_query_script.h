// The script every web view puts into its pages before their own scripts
// run: Qt's WebChannel client and the page-side query function
// window.mbQuery (see WebQueryBridge). Calls made before the channel is up
// are kept and sent once it is; then window.mbQuery.ready becomes true and
// the window receives the event "mbQueryReady" (a page whose script runs
// after the event checks the flag).
//
// Thread: any (a constant).
#ifndef UIKIT_WEB_QUERY_SCRIPT_H_
#define UIKIT_WEB_QUERY_SCRIPT_H_

#include <QString>

namespace uikit {

// The name the bridge object is published under.
inline constexpr char kWebQueryBridgeName[] = "mbBridge";

// Qt's qwebchannel.js followed by the query function. Empty, with a log
// line, when Qt's script cannot be read.
QString WebQueryScriptSource();

}  // namespace uikit

#endif  // UIKIT_WEB_QUERY_SCRIPT_H_
