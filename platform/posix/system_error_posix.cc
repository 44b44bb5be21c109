/*
 * Formats an error number followed by the generic category's message in parentheses.
 */
#include "platform/system_error.h"

#include <system_error>

namespace platform {

std::string SystemErrorText(int error) {
  return std::to_string(error) + " (" + std::generic_category().message(error) + ")";
}

}  // namespace platform
