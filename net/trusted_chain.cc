/*
 * Verifies a certificate chain with OpenSSL against a store filled from one CA file. The first
 * certificate is parsed as the server's own and the rest become helpers for building the path;
 * then the purpose and host are set and the verification runs. Any step that fails gives false.
 */
#include "net/trusted_chain.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "base/logging.h"
#include "platform/deployment.h"

namespace net {

namespace {

struct StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct StoreCtxFree {
  void operator()(X509_STORE_CTX* ctx) const { X509_STORE_CTX_free(ctx); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
// Frees the certificates along with the stack; sk_X509_free would free just the stack and leak
// them.
struct StackFree {
  void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};

std::unique_ptr<X509, CertFree> ParseDer(const std::string& der) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(der.data());
  if (der.empty())
    return nullptr;
  // d2i_X509 moves `bytes` past what it parsed, which is how the check below finds leftovers.
  X509* cert = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
  // Trailing bytes mean this is not one certificate.
  if (cert && bytes != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    X509_free(cert);
    return nullptr;
  }
  return std::unique_ptr<X509, CertFree>(cert);
}

}  // namespace

bool IsTrustedByDeploymentCa(const std::vector<std::string>& der_chain, const std::string& host) {
  const std::string& ca_file = platform::GetDeployment().ca_file;
  if (ca_file.empty())
    return false;
  return IsTrustedByCaFile(der_chain, host, ca_file);
}

bool IsTrustedByCaFile(const std::vector<std::string>& der_chain,
                       const std::string& host,
                       const std::string& ca_file) {
  if (der_chain.empty() || host.empty() || ca_file.empty())
    return false;
  std::unique_ptr<X509, CertFree> leaf = ParseDer(der_chain.front());
  if (!leaf)
    return false;
  // These can link the leaf to an authority but are no trust anchors: a root sent by the peer
  // counts only if the CA file holds it too.
  std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
  if (!untrusted)
    return false;
  for (size_t i = 1; i < der_chain.size(); ++i) {
    // The stack takes over the pointer without adding a reference. Until the push succeeds, `cert`
    // still owns it, so a failure frees it once.
    std::unique_ptr<X509, CertFree> cert = ParseDer(der_chain[i]);
    if (!cert || !sk_X509_push(untrusted.get(), cert.get()))
      return false;
    cert.release();  // The stack owns it now.
  }

  // A new store is empty and the system's authorities are not loaded, so the file alone decides
  // what is trusted.
  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  if (!store || X509_STORE_load_file(store.get(), ca_file.c_str()) != 1) {
    LOG(WARNING) << "the extra certificate authorities in " << ca_file << " could not be read";
    return false;
  }
  // The context borrows the store, leaf and stack. Declared last, it is destroyed first, while
  // they still exist.
  std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), untrusted.get()) != 1)
    return false;
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  // An address is matched against the certificate's IP names, anything
  // else against its DNS names.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1 &&
      X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) != 1) {
    return false;
  }
  return X509_verify_cert(ctx.get()) == 1;
}

}  // namespace net
