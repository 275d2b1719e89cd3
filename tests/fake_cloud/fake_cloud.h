// Starts tests/fake_cloud/fake_cloud.py on 127.0.0.1 for a unit test and talks
// to its control paths. HTTPS by default, with a throw-away authority that the
// process trusts through SSL_CERT_FILE.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/http.h"
#include "common/json_util.h"

namespace qz::testing {

// A folder of certificates made once per test process.
inline const std::string& TestCertDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/qz-certs.XXXXXX";
    std::string d = mkdtemp(tmpl);
    std::string cmd = "bash " QZ_SOURCE_DIR "/tests/fake_cloud/make_certs.sh " + d;
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("make_certs.sh failed");
    return d;
  }();
  return dir;
}

class FakeCloud {
 public:
  explicit FakeCloud(bool tls = true, const std::string& cert = "server") : tls_(tls) {
    char tmpl[] = "/tmp/qz-fake.XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::string portFile = dir_ + "/port";
    std::vector<std::string> args = {"python3",     QZ_SOURCE_DIR "/tests/fake_cloud/fake_cloud.py",
                                     "--port-file", portFile,
                                     "--log",       dir_ + "/requests.jsonl"};
    if (tls) {
      const std::string& c = TestCertDir();
      setenv("SSL_CERT_FILE", (c + "/ca.pem").c_str(), 1);
      args.insert(args.end(), {"--cert", c + "/" + cert + ".pem", "--key", c + "/" + cert + ".key"});
    }
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp("python3", argv.data());
      _exit(127);
    }
    for (int i = 0; i < 200 && !std::filesystem::exists(portFile); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream f(portFile);
    f >> port_;
    if (port_ <= 0) throw std::runtime_error("fake cloud did not start");
  }
  ~FakeCloud() { Stop(); }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      std::filesystem::remove_all(dir_);
    }
  }

  int Port() const { return port_; }
  std::string Url() const { return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_); }

  // Every recorded request, oldest first (read from the service's log file,
  // so it works even when this process does not trust the service).
  ojson Requests() const {
    ojson out = ojson::array();
    std::ifstream f(dir_ + "/requests.jsonl");
    std::string line;
    while (std::getline(f, line))
      if (!line.empty()) out.push_back(ojson::parse(line));
    return out;
  }
  // The recorded requests to one path.
  ojson RequestsTo(const std::string& path) const {
    ojson out = ojson::array();
    for (auto& r : Requests())
      if (r["path"] == path) out.push_back(r);
    return out;
  }
  void Reset() const { std::ofstream(dir_ + "/requests.jsonl", std::ios::trunc); }
  // Merges {"table": …, "paths": …} into the service's configuration.
  void Configure(const ojson& cfg) const {
    auto r = http::Post(Url() + "/_ctl/config", JsonDump(cfg));
    if (!r.ok() || r.status != 200) throw std::runtime_error("fake cloud config: " + r.err.Text());
  }
  void SetVerdict(const std::string& md5, const std::string& result, const std::string& catagory = "") const {
    Configure({{"table", {{md5, {{"result", result}, {"catagory", catagory}}}}}});
  }
  void SetPath(const std::string& path, int status, const std::string& body, double delay = 0) const {
    Configure({{"paths", {{path, {{"status", status}, {"body", body}, {"delay", delay}}}}}});
  }

 private:
  bool tls_;
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A loopback port with nothing listening on it.
inline int UnusedPort() {
  // Bind and close: the port stays free for the time of a test.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

}  // namespace qz::testing
