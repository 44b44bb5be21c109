// WebQueryBridge: the object behind the pages' query function. The web view
// publishes it to its pages over Qt WebChannel; the script it injects turns
//
//   window.mbQuery(customMsg, request, function(customMsg, response) {...})
//
// into a call of query() and hands a non-empty answer to the page's
// callback. An empty answer means "no answer": the callback is not called.
//
// Thread: UI thread. Owned by its web view.
#ifndef UIKIT_WEB_QUERY_BRIDGE_H_
#define UIKIT_WEB_QUERY_BRIDGE_H_

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

namespace uikit {

class WebQueryBridge : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<std::optional<QString>(int custom_msg, const QString& request)>;

  explicit WebQueryBridge(Handler handler, QObject* parent = nullptr);

  // Called by the page. Pages are outside input: any number and any text
  // may arrive, and unknown requests are simply not answered.
  Q_INVOKABLE QString query(int custom_msg, const QString& request);

 private:
  Handler handler_;
};

}  // namespace uikit

#endif  // UIKIT_WEB_QUERY_BRIDGE_H_
