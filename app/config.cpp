/*
 * Reads and writes the YAML configuration file. loadConf either writes the defaults when the file
 * is missing, or reads the whole file and hands it to decode, which parses it with yaml-cpp and
 * fills Config key by key in a fixed order, stopping at the first error. Fields decoded before
 * that error keep their new values, and absent keys leave fields untouched. ConfigToYAML writes
 * the same keys by hand, quoting through the YAML emitter, and ConfigString gives a one-line form
 * for logs.
 */
#include "app/config.h"

#include <fcntl.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstring>

#include "app/i18n.h"
#include "common/file.h"
#include "common/log.h"

namespace qz {
namespace {

// One plain YAML scalar, quoted when the text would otherwise read differently.
std::string scalar(const std::string& s) {
  // The emitter decides whether the text needs quoting, so the written scalar reads back as the
  // same string.
  YAML::Emitter e;
  e << s;
  return e.c_str();
}

void appendList(std::string& out, const std::string& indent, const std::string& key,
                const std::vector<std::string>& list) {
  out += indent + key + ":";
  // An empty list is written as "[]" rather than a bare key, because a bare key loads as null, and
  // null leaves the field unchanged instead of emptying it.
  if (list.empty()) {
    out += " []\n";
    return;
  }
  out += "\n";
  for (const auto& v : list) out += indent + "- " + scalar(v) + "\n";
}

// Decodes a scalar into text; a collection in its place is a type error.
// A text setting must be UTF-8 without control characters (YAML allows no NUL
// and no invalid UTF-8, and a control character such as a trailing carriage
// return does not survive a save and load; none belongs in a path, an
// extension or a rule).
Error checkText(const std::string& v, const std::string& key) {
  // Bytes are compared unsigned, so bytes of 0x80 and above pass here and are left to the UTF-8
  // check; tab counts as a control character and is rejected.
  for (unsigned char c : v) {
    if (c < 0x20 || c == 0x7f) return Error::New("yaml: " + key + " holds a control character");
  }
  if (!IsValidUtf8(v)) return Error::New("yaml: " + key + " is not UTF-8 text");
  return Error();
}

Error decodeText(const YAML::Node& n, const std::string& key, std::string& out) {
  // An absent or null key leaves `out` as the caller set it, for example a default.
  if (!n || n.IsNull()) return Error();
  if (!n.IsScalar()) return Error::New("yaml: cannot unmarshal " + key + " into string");
  if (Error e = checkText(n.Scalar(), key)) return e;
  out = n.Scalar();
  return Error();
}

Error decodeBool(const YAML::Node& n, const std::string& key, bool& out) {
  if (!n || n.IsNull()) return Error();
  if (!n.IsScalar()) return Error::New("yaml: cannot unmarshal " + key + " into bool");
  try {
    // as<bool> accepts YAML's boolean spellings; any other scalar throws and is reported with the
    // value quoted.
    out = n.as<bool>();
  } catch (const YAML::Exception&) {
    return Error::New("yaml: cannot unmarshal " + QuoteText(n.Scalar()) + " into " + key + " (true or false)");
  }
  return Error();
}

Error decodeList(const YAML::Node& n, const std::string& key, std::vector<std::string>& out) {
  if (!n || n.IsNull()) return Error();
  if (!n.IsSequence()) return Error::New("yaml: cannot unmarshal " + key + " into []string");
  std::vector<std::string> vals;
  for (const auto& item : n) {
    // A null item such as a bare "-" becomes an empty string rather than an error.
    if (item.IsNull()) {
      vals.emplace_back();
      continue;
    }
    if (!item.IsScalar()) return Error::New("yaml: cannot unmarshal " + key + " item into string");
    if (Error e = checkText(item.Scalar(), key)) return e;
    vals.push_back(item.Scalar());
  }
  // Items are gathered in a local vector, so a failing item leaves `out` exactly as it was.
  out = std::move(vals);
  return Error();
}

// Decodes a whole number of at least 0 (up to a million).
Error decodeCount(const YAML::Node& n, const std::string& key, int64_t& out) {
  if (!n || n.IsNull()) return Error();
  const std::string v = n.IsScalar() ? n.Scalar() : "";
  // Only digits are allowed, so "-1", "+1", "1.5" and "1e3" fail. At most seven digits keeps the
  // value below ten million, so stoll cannot overflow. A collection yields "" and fails too.
  if (v.empty() || v.size() > 7 || v.find_first_not_of("0123456789") != std::string::npos) {
    return Error::New("yaml: cannot unmarshal " + key + " into a whole number");
  }
  out = std::stoll(v);
  return Error();
}

Error decode(const std::string& text, Config& cfg) {
  YAML::Node root;
  try {
    root = YAML::Load(text);
  } catch (const YAML::Exception& ex) {
    return Error::New(std::string("yaml: ") + ex.what());
  }
  // An empty document is accepted and changes nothing in cfg.
  if (!root || root.IsNull()) return Error();
  if (!root.IsMap()) return Error::New("yaml: cannot unmarshal document into the configuration");
  if (Error e = decodeText(root["rule"], "rule", cfg.ExtRule)) return e;
  if (Error e = decodeText(root["output_dir"], "output_dir", cfg.OutDir)) return e;
  if (Error e = decodeText(root["cache"], "cache", cfg.CacheDB)) return e;
  if (Error e = decodeList(root["exclude"], "exclude", cfg.ExcludeExt)) return e;
  if (Error e = decodeList(root["include"], "include", cfg.IncludeExt)) return e;
  if (Error e = decodeBool(root["nice"], "nice", cfg.Nice)) return e;
  // The nested keys are read only when the sub-map is present and not null.
  YAML::Node rule = root["custome_rule"];
  if (rule && !rule.IsNull()) {
    if (!rule.IsMap()) return Error::New("yaml: cannot unmarshal custome_rule into the custom rule");
    if (Error e = decodeText(rule["description"], "description", cfg.Rule.Description)) return e;
    if (Error e = decodeList(rule["lr"], "lr", cfg.Rule.LR)) return e;
  }
  if (Error e = decodeCount(root["max_scan_mib"], "max_scan_mib", cfg.MaxScanMiB)) return e;
  return Error();
}

std::string joinList(const std::vector<std::string>& v) {
  std::string s = "[";
  // For example {".css", ".js"} becomes "[.css .js]".
  for (size_t i = 0; i < v.size(); ++i) s += (i ? " " : "") + v[i];
  return s + "]";
}

}  // namespace

void MakeDefaultCfg(Config& cfg) {
  cfg.ExcludeExt = {".css", ".js",   ".woff", ".woff2", ".ttf",  ".eot", ".doc", ".docx",
                    ".ppt", ".pptx", ".csv",  ".xls",   ".xlsx", ".rpm", ".xml", ".map"};
}

std::string ConfigToYAML(const Config& cfg) {
  std::string out;
  if (!cfg.ExtRule.empty()) out += "rule: " + scalar(cfg.ExtRule) + "\n";
  if (!cfg.OutDir.empty()) out += "output_dir: " + scalar(cfg.OutDir) + "\n";
  if (!cfg.CacheDB.empty()) out += "cache: " + scalar(cfg.CacheDB) + "\n";
  appendList(out, "", "exclude", cfg.ExcludeExt);
  appendList(out, "", "include", cfg.IncludeExt);
  // Once either rule field is set, both are written, the description even when it is empty.
  if (!cfg.Rule.Description.empty() || !cfg.Rule.LR.empty()) {
    out += "custome_rule:\n";
    out += "  description: " + scalar(cfg.Rule.Description) + "\n";
    appendList(out, "  ", "lr", cfg.Rule.LR);
  }
  // Only true is written; a missing key leaves Nice at its default of false.
  if (cfg.Nice) out += "nice: true\n";
  if (cfg.MaxScanMiB > 0) out += "max_scan_mib: " + std::to_string(cfg.MaxScanMiB) + "\n";
  return out;
}

Error SaveConfig(const Config& cfg, const std::string& path) {
  std::string text = ConfigToYAML(cfg);
  // O_TRUNC ensures a shorter new text leaves no tail of the old file behind.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return PathError("open", path, errno);
  size_t off = 0;
  while (off < text.size()) {
    ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    // An interrupted write is retried, and a short write continues from `off`.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved first because close may overwrite it.
      int err = errno;
      ::close(fd);
      return PathError("write", path, err);
    }
    off += static_cast<size_t>(n);
  }
  // A failing close is reported as well, since it can be the only sign that the data did not reach
  // the file.
  if (::close(fd) != 0) return PathError("close", path, errno);
  return Error();
}

std::string ConfigString(const Config& c) {
  return "&{" + c.ExtRule + " " + c.OutDir + " " + c.CacheDB + " " + joinList(c.ExcludeExt) + " " +
         joinList(c.IncludeExt) + " {" + c.Rule.Description + " " + joinList(c.Rule.LR) + "}}";
}

Error loadConf(Config& cfg, const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only a missing file leads to the defaults; any other open failure, such as a permission error,
  // is returned, and no file is written.
  if (fd < 0 && errno == ENOENT) {
    MakeDefaultCfg(cfg);
    LogInfo("config not exist, make default :" + ConfigString(cfg));
    // cfg holds the defaults even when the save fails and its error is returned.
    return SaveConfig(cfg, path);
  }
  Error e;
  std::string text;
  if (fd < 0) {
    e = PathError("open", path, errno);
  } else {
    char buf[8192];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        e = PathError("read", path, errno);
        break;
      }
      if (n == 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
  }
  // The text is decoded only when it was read completely, so a read error never reaches decode.
  if (e.ok()) e = decode(text, cfg);
  if (e) LogError(T("config format error"));
  return e;
}

}  // namespace qz
