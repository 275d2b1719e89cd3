#include "app/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/file.h"

namespace qz {

namespace {

Paths g_paths;

std::string dirOf(const std::string& p) {
  std::filesystem::path fp(p);
  return fp.parent_path().string();
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

Paths ResolvePaths(const std::string& exePath) {
  Paths p;
  p.ExeDir = dirOf(exePath);
  p.DataDir = p.ConfDir = p.ExeDir;
  // The installed layout is recognised by the name of the parent of the
  // executable's folder: <prefix>/qzguard/bin/qz.
  std::filesystem::path parent = std::filesystem::path(p.ExeDir).parent_path();
  if (p.ExeDir != "/" && parent.filename() == "qzguard") {
    p.DataDir = join(parent.string(), "data");
    p.ConfDir = join(parent.string(), "conf");
    (void)mkdir(p.DataDir.c_str(), 0755);  // an existing folder or a failure is not fatal
  }
  p.DbPath = join(p.DataDir, "data.db");
  p.ConfigPath = join(p.ConfDir, std::filesystem::path(exePath).filename().string() + ".yml");
  return p;
}

Result<std::string> ExecutablePath() {
  std::string buf(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return ErrnoError("readlink /proc/self/exe", errno);
  if (static_cast<size_t>(n) >= buf.size()) return Error::New("readlink /proc/self/exe: path too long");
  buf.resize(static_cast<size_t>(n));
  // The kernel appends " (deleted)" when the file was replaced while running
  // (as a self-update does); the folder is still the right one.
  const std::string deleted = " (deleted)";
  if (buf.size() > deleted.size() && buf.compare(buf.size() - deleted.size(), deleted.size(), deleted) == 0 &&
      access(buf.c_str(), F_OK) != 0)
    buf.resize(buf.size() - deleted.size());
  return buf;
}

Error InitPaths() {
  auto exe = ExecutablePath();
  if (!exe.ok()) return exe.err;
  g_paths = ResolvePaths(exe.value);
  return Error();
}

void SetPaths(const Paths& p) { g_paths = p; }
const Paths& CurrentPaths() { return g_paths; }
const std::string& ExeDir() { return g_paths.ExeDir; }
const std::string& DataDir() { return g_paths.DataDir; }
const std::string& ConfDir() { return g_paths.ConfDir; }
const std::string& DbPath() { return g_paths.DbPath; }
const std::string& ConfigPath() { return g_paths.ConfigPath; }

}  // namespace qz
