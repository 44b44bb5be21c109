/*
 * Forwards a page's query to the handler and flattens the optional answer, so a missing handler,
 * no answer and an empty answer all become an empty string.
 */
#include "uikit/web_query_bridge.h"

#include <utility>

namespace uikit {

WebQueryBridge::WebQueryBridge(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

QString WebQueryBridge::query(int custom_msg, const QString& request) {
  std::optional<QString> answer = handler_ ? handler_(custom_msg, request) : std::nullopt;
  return answer.value_or(QString());
}

}  // namespace uikit
