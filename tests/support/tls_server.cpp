#include "tls_server.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <string>

namespace sl::test {

namespace {

struct X509Deleter {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct ExtensionDeleter {
  void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};

constexpr long kDay = 24L * 3600;

}  // namespace

std::unique_ptr<httplib::Server> MakeTlsServer(Certificate certificate) {
  const bool expired =
      certificate == Certificate::kExpired || certificate == Certificate::kAllWrong;
  const bool rightName =
      certificate == Certificate::kSelfSigned || certificate == Certificate::kExpired;
  const std::string name = rightName ? "localhost" : "wrong-name.invalid";
  const std::string altNames = rightName ? "IP:127.0.0.1, DNS:localhost" : "DNS:" + name;

  std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, X509Deleter> cert(X509_new());
  if (!key || !cert) throw std::runtime_error("cannot make a key");
  // The value 2 means X.509 v3, which extensions such as subjectAltName need.
  X509_set_version(cert.get(), 2);
  // The serial is the enum's value plus one, e.g. 1 for kSelfSigned and 2 for kExpired.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(certificate) + 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -30 * kDay);
  // With notBefore thirty days back, an expired kind is valid only from day -30 to day -1; the
  // others run to day +30.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), expired ? -kDay : 30 * kDay);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  // Issuer equals subject, so X509_sign below makes it self-signed with its own key.
  X509_set_issuer_name(cert.get(), subject);
  X509_set_pubkey(cert.get(), key.get());
  std::unique_ptr<X509_EXTENSION, ExtensionDeleter> alt(
      X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, altNames.c_str()));
  if (!alt || X509_add_ext(cert.get(), alt.get(), -1) == 0) {
    throw std::runtime_error("cannot name the certificate");
  }
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
    throw std::runtime_error("cannot sign the certificate");
  }
  auto server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
  if (!server->is_valid()) throw std::runtime_error("cannot set up TLS");
  return server;
}

}  // namespace sl::test
