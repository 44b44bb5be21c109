// For TLS clients that verify peers themselves against the system's store
// only (the web engine): whether a certificate chain the client refused is
// trusted after all because it leads to the deployment's extra authority
// (ca_file, the local test CA). The same rule libcurl handles follow
// (curl_util.h), so web pages and downloads trust the same servers.
//
//   std::vector<std::string> der = ...;        // leaf first
//   if (net::IsTrustedByDeploymentCa(der, "127.0.0.1")) accept();
//
// The chain and the host come from outside: any bytes may arrive; a chain
// that does not parse is not trusted.
//
// Thread: any.
#ifndef NET_TRUSTED_CHAIN_H_
#define NET_TRUSTED_CHAIN_H_

#include <string>
#include <vector>

namespace net {

// True when the deployment names a ca_file and `der_chain` (DER
// certificates, the server's own first) verifies up to an authority in that
// file for TLS servers, within its validity dates, and names `host` (a DNS
// name or an IP address).
bool IsTrustedByDeploymentCa(const std::vector<std::string>& der_chain, const std::string& host);

// The same against the authorities in `ca_file`.
bool IsTrustedByCaFile(const std::vector<std::string>& der_chain,
                       const std::string& host,
                       const std::string& ca_file);

}  // namespace net

#endif  // NET_TRUSTED_CHAIN_H_
