/*
 * Makes real certificates with the openssl tool and checks which chains IsTrustedByCaFile accepts.
 * The suite set-up creates one temporary directory with all keys and certificates, which the test
 * then reads by name. The CA file and the chain come in different encodings: PEM for the file, DER
 * for the chain.
 */
#include "net/trusted_chain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace net {
namespace {

namespace fs = std::filesystem;

// Two throw-away authorities made with the openssl command; "ca" signed a
// server certificate for 127.0.0.1 and localhost, "other" signed one for the
// same names.
class TrustedChainTest : public ::testing::Test {
 protected:
  // Each authority must exist before its server, whose certificate is signed with the authority's
  // key. The first failure skips the rest.
  static void SetUpTestSuite() {
    dir_ = new qv_test::ScopedTempDir;
    ok_ = MakeAuthority("ca") && MakeServer("ca", "server") && MakeAuthority("other") &&
          MakeServer("other", "stranger");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // The suite set-up only records its outcome; this assertion turns a failure into a failed test
  // and keeps the body from running on absent files.
  void SetUp() override { ASSERT_TRUE(ok_) << "openssl could not make the test certificates"; }

  static std::string P(const std::string& name) { return (dir_->path() / name).string(); }

  // Takes the arguments alone; the program's path is put in front of this function's own copy.
  static bool Openssl(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/openssl");
    return qv_test::RunTool(args);
  }
  // Leaves NAME.key for signing, NAME.pem to serve as a CA file and NAME.der to go into a chain.
  // CA:TRUE and keyCertSign let the certificate act as an issuer.
  static bool MakeAuthority(const std::string& name) {
    return Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=test " + name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign", "-keyout", P(name + ".key"), "-out",
                    P(name + ".pem")}) &&
           Openssl({"x509", "-in", P(name + ".pem"), "-outform", "DER", "-out", P(name + ".der")});
  }
  // serverAuth meets the TLS server purpose the verifier asks for. The address and the DNS name
  // are listed separately, because each kind of host is matched against its own kind of name.
  static bool MakeServer(const std::string& ca, const std::string& name) {
    qv_test::WriteTestFile(dir_->path() / (name + ".ext"),
                           "basicConstraints=CA:FALSE\n"
                           "extendedKeyUsage=serverAuth\n"
                           "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    return Openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                    P(name + ".key"), "-out", P(name + ".csr")}) &&
           Openssl({"x509", "-req", "-in", P(name + ".csr"), "-CA", P(ca + ".pem"), "-CAkey",
                    P(ca + ".key"), "-CAcreateserial", "-days", "2", "-extfile",
                    P(name + ".ext"), "-outform", "DER", "-out", P(name + ".der")});
  }
  static std::string Der(const std::string& name) {
    return qv_test::ReadTestFile(dir_->path() / (name + ".der"));
  }

  // Shared by the suite. A plain pointer lets TearDownTestSuite choose when the directory goes
  // away.
  static qv_test::ScopedTempDir* dir_;
  static bool ok_;
};

qv_test::ScopedTempDir* TrustedChainTest::dir_ = nullptr;
bool TrustedChainTest::ok_ = false;

TEST_F(TrustedChainTest, OnlyChainsToTheExtraAuthorityForTheirOwnHostAreTrusted) {
  const std::string server = Der("server");
  const std::string stranger = Der("stranger");
  const std::string ca = P("ca.pem");
  // Most refused rows change one thing in a chain that would pass. Sending "ca" along with
  // "stranger" does not help, because "ca" did not sign it. The authority as the server fails as
  // its certificate does not name 127.0.0.1. "server.ext" exists but holds no certificate, unlike
  // "absent.pem", which is not there at all. Junk behind a good server certificate still refuses
  // the whole chain.
  struct Case {
    const char* what;
    std::vector<std::string> chain;
    std::string host;
    std::string ca_file;
    bool trusted;
  } cases[] = {
      {"address", {server}, "127.0.0.1", ca, true},
      {"DNS name", {server}, "localhost", ca, true},
      {"with its authority in the chain", {server, Der("ca")}, "127.0.0.1", ca, true},
      {"another host", {server}, "127.0.0.2", ca, false},
      {"another name", {server}, "example.org", ca, false},
      {"another authority", {stranger}, "127.0.0.1", ca, false},
      {"another authority that sends ours along", {stranger, Der("ca")}, "127.0.0.1", ca, false},
      {"an authority as the server", {Der("ca")}, "127.0.0.1", ca, false},
      {"no ca_file", {server}, "127.0.0.1", "", false},
      {"ca_file missing", {server}, "127.0.0.1", P("absent.pem"), false},
      {"ca_file not PEM", {server}, "127.0.0.1", P("server.ext"), false},
      {"empty chain", {}, "127.0.0.1", ca, false},
      {"empty certificate", {""}, "127.0.0.1", ca, false},
      {"garbage", {"\x30\x82\x01\x00garbage"}, "127.0.0.1", ca, false},
      {"truncated", {server.substr(0, server.size() / 2)}, "127.0.0.1", ca, false},
      {"trailing bytes", {server + "x"}, "127.0.0.1", ca, false},
      {"garbage behind the server", {server, "junk"}, "127.0.0.1", ca, false},
      {"empty host", {server}, "", ca, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.trusted, IsTrustedByCaFile(c.chain, c.host, c.ca_file)) << c.what;
}

}  // namespace
}  // namespace net
