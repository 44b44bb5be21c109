// The printed block of each probed URL: what was fetched, how, and what the
// hijack detection concluded.
#ifndef NETWORKCHECK_URL_BLOCK_PRINTER_H_
#define NETWORKCHECK_URL_BLOCK_PRINTER_H_

#include <vector>

#include "networkcheck/network_check_types.h"
#include "networkcheck/output_buffer.h"

namespace networkcheck {

// Appends one block per result; returns the number of failed results.
// `with_dns_sources` names the resolvers beside each DNS answer (only when
// extra resolvers were asked).
int AppendUrlBlocks(const std::vector<UrlCheckResult>& results,
                    bool with_dns_sources,
                    OutputBuffer* out);

}  // namespace networkcheck

#endif  // NETWORKCHECK_URL_BLOCK_PRINTER_H_
