#pragma once
// A certificate authority made for one test run, and server certificates it
// signs: what the chat tests trust (the CA file) and what their servers
// present. EC P-256 keys, valid from a day ago for thirty days.
#include <string>
#include <vector>

namespace nimbra::test {

struct ServerCertificate {
  std::string certificateFile;  // PEM
  std::string keyFile;          // PEM, unencrypted
};

class TestCertificateAuthority {
 public:
  // Makes the CA's key and certificate in `dir` (created when missing).
  explicit TestCertificateAuthority(std::string dir);
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  const std::string& caFile() const { return caFile_; }
  // A certificate for `names` (DNS names; the first is also the common
  // name), written as `<stem>.crt` and `<stem>.key`.
  ServerCertificate issue(const std::string& stem, const std::vector<std::string>& names);

 private:
  struct Impl;
  Impl* impl_;
  std::string dir_;
  std::string caFile_;
};

}  // namespace nimbra::test
