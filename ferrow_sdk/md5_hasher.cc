/*
 * Computes MD5 step by step over an OpenSSL context that belongs to one object. Construction
 * allocates and starts the context, Update() feeds it, and HexDigest() finishes a duplicate so
 * that the running state can go on. Failure to allocate, start or copy a context ends in a CHECK.
 */
#include "ferrow_sdk/md5_hasher.h"

#include <openssl/evp.h>

#include "base/logging.h"

namespace ferrow_sdk {

namespace {

const EVP_MD* Md5() {
  // Fetched once: an implicit fetch on every init costs more than hashing a
  // small file.
  static EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  CHECK(md) << "OpenSSL provides no MD5";
  return md;
}

}  // namespace

Md5Hasher::Md5Hasher() : context_(EVP_MD_CTX_new()) {
  CHECK(context_) << "EVP_MD_CTX_new";
  Reset();
}

Md5Hasher::Md5Hasher(const Md5Hasher& other) : context_(EVP_MD_CTX_new()) {
  // Each copy needs a context of its own: with a shared pointer both destructors would free it.
  CHECK(context_ && EVP_MD_CTX_copy_ex(context_, other.context_)) << "EVP_MD_CTX_copy_ex";
}

Md5Hasher& Md5Hasher::operator=(const Md5Hasher& other) {
  if (this != &other)
    CHECK(EVP_MD_CTX_copy_ex(context_, other.context_)) << "EVP_MD_CTX_copy_ex";
  return *this;
}

Md5Hasher::~Md5Hasher() {
  EVP_MD_CTX_free(context_);
}

void Md5Hasher::Reset() {
  CHECK(EVP_DigestInit_ex(context_, Md5(), nullptr)) << "EVP_DigestInit_ex";
}

void Md5Hasher::Update(const void* data, size_t size) {
  if (size)
    EVP_DigestUpdate(context_, data, size);
}

std::string Md5Hasher::HexDigest() const {
  // Finalising ends a context for further updates, so it is done on a temporary duplicate.
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  CHECK(copy && EVP_MD_CTX_copy_ex(copy, context_)) << "EVP_MD_CTX_copy_ex";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(copy, digest, &length);
  EVP_MD_CTX_free(copy);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0x3a gives '3', then 'a'.
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

std::string Md5Hasher::HexOf(const void* data, size_t size) {
  Md5Hasher hasher;
  hasher.Update(data, size);
  return hasher.HexDigest();
}

}  // namespace ferrow_sdk
