// Md5Hasher: the validator. An incremental MD5 (OpenSSL) that can be copied,
// so the state reached over a partial file is carried into its resumed
// transfer instead of reading the file again.
//
// Not thread-safe; one owner at a time (it moves between the job thread and
// the worker pool with the file it hashes).
#ifndef FERROW_SDK_MD5_HASHER_H_
#define FERROW_SDK_MD5_HASHER_H_

#include <cstddef>
#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace ferrow_sdk {

class Md5Hasher {
 public:
  Md5Hasher();
  Md5Hasher(const Md5Hasher& other);
  Md5Hasher& operator=(const Md5Hasher& other);
  ~Md5Hasher();

  void Reset();
  void Update(const void* data, size_t size);
  // The digest of everything so far as 32 lower-case hex digits; the state
  // is left as it was, so more data may follow.
  std::string HexDigest() const;

  static std::string HexOf(const void* data, size_t size);

 private:
  EVP_MD_CTX* context_;
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_MD5_HASHER_H_
