/*
 * Replaces the executable at a given path with a newer release fetched over HTTP, keeping the old
 * file until the new one is in place. SelfUpdate writes the time of the next check into an
 * "update" folder beside the executable, makes sure that folder accepts a new file, reads the
 * current bytes, then downloads the release information. It first tries a binary patch against the
 * current bytes and falls back to the whole gzip'd executable; either result is taken only when
 * its SHA-256 equals the published 32-byte digest. The install writes a hidden ".new" file, moves
 * the executable to ".old" and renames the new file in, moving the old one back if that last
 * rename fails. The helpers split paths, read and write whole files with EINTR retries and fsync,
 * and download a body while rejecting any status other than 200.
 */
#include "app/self_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>

#include "build_settings.h"
#include "common/bspatch.h"
#include "common/crypto.h"
#include "common/file.h"
#include "common/http.h"
#include "common/log.h"
#include "engine/verdict.h"

namespace qz {

namespace {

// Examples: "qz" gives ".", "/qz" gives "/", "/opt/bin/qz" gives "/opt/bin"; without the s == 0
// case, "/qz" would give an empty folder.
std::string dirOf(const std::string& p) {
  size_t s = p.rfind('/');
  if (s == std::string::npos) return ".";
  if (s == 0) return "/";
  return p.substr(0, s);
}
// "/opt/bin/qz" gives "qz"; a path without a slash is returned whole.
std::string baseOf(const std::string& p) {
  size_t s = p.rfind('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

// Reads errno when it is called, so callers build the error before close(), which could overwrite
// errno.
Error sysError(const std::string& op, const std::string& path) { return ErrnoError(op + " " + path, errno); }

// Retries short writes and EINTR. It then fsyncs so the bytes are on disk before any rename relies
// on them; errors from fsync and close are reported too. The mode applies only when the file is
// created.
Error writeFile(const std::string& path, const std::string& data, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return sysError("open", path);
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      Error e = sysError("write", path);
      close(fd);
      return e;
    }
    off += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) {
    Error e = sysError("sync", path);
    close(fd);
    return e;
  }
  if (close(fd) != 0) return sysError("close", path);
  return Error();
}

// Reads in 64 KiB chunks until read returns 0; EINTR is retried, and any other read error closes
// the descriptor and is returned.
Result<std::string> readFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return sysError("open", path);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      Error e = sysError("read", path);
      close(fd);
      return e;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

// "404 Not Found" style status text.
std::string statusText(int code) {
  // A code not in the table yields only its number, e.g. 418 gives "418", while 404 gives "404 Not
  // Found".
  const char* t = "";
  switch (code) {
    case 301:
      t = "Moved Permanently";
      break;
    case 302:
      t = "Found";
      break;
    case 304:
      t = "Not Modified";
      break;
    case 400:
      t = "Bad Request";
      break;
    case 401:
      t = "Unauthorized";
      break;
    case 403:
      t = "Forbidden";
      break;
    case 404:
      t = "Not Found";
      break;
    case 500:
      t = "Internal Server Error";
      break;
    case 502:
      t = "Bad Gateway";
      break;
    case 503:
      t = "Service Unavailable";
      break;
    case 504:
      t = "Gateway Timeout";
      break;
  }
  std::string s = std::to_string(code);
  return *t ? s + " " + t : s;
}

// Downloads one address; any status but 200 fails with the status text.
Result<std::string> download(const std::string& url, std::chrono::milliseconds timeout) {
  http::Request req;
  req.url = url;
  req.timeout = timeout;
  // A transport error is returned unchanged; a reply with status 503 fails as "bad http status
  // from <url>: 503 Service Unavailable".
  auto resp = http::Do(req);
  if (!resp.ok()) return resp.err;
  if (resp.status != 200) {
    return Error::New("bad http status from " + url + ": " + statusText(resp.status));
  }
  return std::move(resp.body);
}

}  // namespace

std::string UpdateBaseURL() {
  const char* env = getenv("QZ_UPDATE_URL");
  // A variable that is set but empty counts as unset.
  if (env && *env) return env;
  return settings::kUpdateUrl;
}

Result<std::string> SelfUpdate(const UpdateSettings& s) {
  if (s.baseURL.empty()) return Error::New("no update server is configured");
  std::string base = s.baseURL;
  // The trailing slash lets every address below be built by plain concatenation, e.g. B +
  // "qz/linux-amd64.json".
  if (base.back() != '/') base += '/';
  const std::string dir = dirOf(s.exePath);
  const std::string exeName = baseOf(s.exePath);

  // State folder and the time of the next check.
  const std::string stateDir = dir + "/update";
  // The result is ignored: a folder that already exists is fine, and one that cannot be made makes
  // the cktime write below fail.
  mkdir(stateDir.c_str(), 0777);
  // A "dev" build returns before any file is written or any request is made.
  if (s.currentVersion == "dev") return s.currentVersion;
  std::mt19937_64 rng(std::random_device{}());
  // The next check is 24 hours plus a random 0 to 86399 seconds away, e.g. now = 1,000,000 gives a
  // value between 1,086,400 and 1,172,799.
  time_t next = time(nullptr) + 24 * 3600 + static_cast<time_t>(rng() % (24 * 3600));
  if (Error e = writeFile(stateDir + "/cktime",
                          FormatRFC3339(TimePoint{true, std::chrono::system_clock::from_time_t(next)}) + "\n", 0644)) {
    // Without a writable state folder the executable cannot be replaced either.
    return Error::New("the folder " + dir + " is not writable: " + e.Text());
  }

  // The executable's folder must take a new file.
  const std::string newPath = dir + "/." + exeName + ".new";
  const std::string oldPath = dir + "/." + exeName + ".old";
  {
    // Creates and removes the .new file, so a folder that refuses new files fails here, before
    // anything is downloaded.
    int fd = open(newPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (fd < 0) return sysError("open", newPath);
    close(fd);
    unlink(newPath.c_str());
  }

  // The current bytes are the base the patch is applied to.
  auto current = readFile(s.exePath);
  if (!current.ok()) return current.err;

  // Release information.
  const std::string q = http::QueryEscape(s.name);
  const std::string plat = http::QueryEscape(s.platform);
  auto info = download(base + q + "/" + plat + ".json", s.infoTimeout);
  if (!info.ok()) return info.err;
  std::string version, digest;
  {
    // Parsing without exceptions turns malformed JSON into a discarded value instead of throwing.
    auto j = nlohmann::json::parse(info.value, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return Error::New("invalid release information");
    // Member names are matched without regard to case.
    for (auto it = j.begin(); it != j.end(); ++it) {
      std::string k = it.key();
      for (auto& c : k) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      if (k == "version" && it->is_string()) version = it->get<std::string>();
      if (k == "sha256" && it->is_string()) {
        auto raw = Base64Decode(it->get<std::string>());
        if (!raw.ok()) return Error::New("invalid release information");
        digest = raw.value;
      }
    }
    // A missing "sha256" member leaves the digest empty and also fails here.
    if (digest.size() != 32) return Error::New("bad cmd hash in info");
  }
  // The cktime file has already been rewritten, even when no update happens.
  if (version == s.currentVersion) return version;

  const std::string v = http::QueryEscape(version);
  const std::string c = http::QueryEscape(s.currentVersion);
  std::string fresh;
  bool have = false;

  // A patch against the running executable first.
  auto patch = download(base + q + "/" + c + "/" + v + "/" + plat, s.downloadTimeout);
  if (patch.ok()) {
    auto applied = BsPatch(current.value, patch.value);
    if (applied.ok() && Sha256Raw(applied.value) == digest) {
      fresh = std::move(applied.value);
      have = true;
    } else if (applied.ok()) {
      StdLog("update: hash mismatch from patched binary");
    } else {
      StdLog("update: patching binary,", applied.err.Text());
    }
  } else {
    StdLog("update: patching binary,", patch.err.Text());
  }

  // Otherwise the whole executable.
  if (!have) {
    // Unlike a patch failure, a failed full download, decompression or hash check ends the update.
    auto gz = download(base + q + "/" + v + "/" + plat + ".gz", s.downloadTimeout);
    if (!gz.ok()) {
      StdLog("update: fetching full binary,", gz.err.Text());
      return gz.err;
    }
    auto full = GzipDecompress(gz.value);
    if (!full.ok()) {
      StdLog("update: fetching full binary,", full.err.Text());
      return full.err;
    }
    if (Sha256Raw(full.value) != digest) {
      StdLog("update: hash mismatch from full binary");
      return Error::New("new file hash mismatch after patch");
    }
    fresh = std::move(full.value);
  }

  // Install: new file beside the old one, old one moved aside, new one renamed in.
  if (Error e = writeFile(newPath, fresh, 0755)) {
    unlink(newPath.c_str());
    return e;
  }
  // open() does not apply the mode to a file that already existed, and the umask narrows it, so
  // the mode is set again.
  chmod(newPath.c_str(), 0755);
  unlink(oldPath.c_str());
  // If the executable cannot be moved aside, nothing has been replaced and the new file is
  // discarded.
  if (rename(s.exePath.c_str(), oldPath.c_str()) != 0) {
    Error e = sysError("rename", s.exePath);
    unlink(newPath.c_str());
    return e;
  }
  if (rename(newPath.c_str(), s.exePath.c_str()) != 0) {
    Error e = sysError("rename", newPath);
    // If the old file cannot be moved back either, both errors are reported and the executable
    // exists only as the .old file.
    if (rename(oldPath.c_str(), s.exePath.c_str()) != 0) {
      Error r = sysError("rename", oldPath);
      return Error::New("update and recovery errors: " + QuoteText(e.Text()) + " " + QuoteText(r.Text()));
    }
    unlink(newPath.c_str());
    return e;
  }
  // A running process keeps its already-open file, so removing the old one is done once the new
  // one is in place.
  unlink(oldPath.c_str());
  return version;
}

}  // namespace qz
