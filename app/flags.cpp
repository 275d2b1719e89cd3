/*
 * Defines flags, parses them and lists them for FlagSet. Each definition stores a Flag in a map
 * keyed by name, holding the flag's kind, its texts and an untyped pointer to its storage. The
 * storage gets the default at once. Parse walks the arguments through parseOne. parseOne splits
 * off the name and value and hands them to setValue, which converts the text for the flag's kind,
 * writes through the pointer and marks the flag as set. Flags must be defined before Parse, and
 * Args reflects only the latest Parse. Defaults renders the map in name order.
 */
#include "app/flags.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "common/log.h"

namespace qz {

const Error& FlagSet::ErrHelp() {
  // A function-local static built on first use, so every call returns the same object for callers
  // to compare against.
  static const Error e = Error::New("flag: help requested");
  return e;
}

namespace {

Result<bool> parseBool(const std::string& s) {
  // Only these six spellings are accepted each way; "yes", "on" or "true " give a parse error.
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") return false;
  return Error::New("parse error");
}

Result<int64_t> parseInt(const std::string& s) {
  if (s.empty()) return Error::New("parse error");
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix pick the radix: "0x1f" gives 31, "010" gives 8 and "10" gives 10.
  long long v = strtoll(s.c_str(), &end, 0);
  if (errno == ERANGE) return Error::New("value out of range");
  // Rejects input with no digits ("abc") and trailing text ("12x"). It also rejects leading
  // whitespace (" 5"), which strtoll would otherwise skip silently.
  if (end == s.c_str() || *end != '\0' || isspace(static_cast<unsigned char>(s.front())))
    return Error::New("parse error");
  return static_cast<int64_t>(v);
}

}  // namespace

FlagSet::Flag* FlagSet::define(Kind kind, void* p, const std::string& name, const std::string& usage) {
  // A second definition of the same name is a programming error; the later one wins
  // so that a command can never end up with two entries in its listing.
  Flag f{kind, name, usage, "", p};
  // The map node's address does not move on later insertions, so the returned pointer stays valid
  // while callers fill in defText.
  auto [it, inserted] = flags_.insert_or_assign(name, std::move(f));
  (void)inserted;
  return &it->second;
}

void FlagSet::StringVar(std::string* p, const std::string& name, const std::string& def, const std::string& usage) {
  *p = def;
  define(Kind::String, p, name, usage)->defText = def;
}

void FlagSet::BoolVar(bool* p, const std::string& name, bool def, const std::string& usage) {
  *p = def;
  define(Kind::Bool, p, name, usage)->defText = def ? "true" : "false";
}

void FlagSet::IntVar(int64_t* p, const std::string& name, int64_t def, const std::string& usage) {
  *p = def;
  define(Kind::Int, p, name, usage)->defText = std::to_string(def);
}

std::string* FlagSet::String(const std::string& name, const std::string& def, const std::string& usage) {
  // One heap cell per value keeps its address fixed while the vector grows, because the Flag's
  // untyped pointer refers to that cell.
  ownedStrings_.push_back(std::make_unique<std::string>());
  StringVar(ownedStrings_.back().get(), name, def, usage);
  return ownedStrings_.back().get();
}

bool* FlagSet::Bool(const std::string& name, bool def, const std::string& usage) {
  ownedBools_.push_back(std::make_unique<bool>());
  BoolVar(ownedBools_.back().get(), name, def, usage);
  return ownedBools_.back().get();
}

int64_t* FlagSet::Int(const std::string& name, int64_t def, const std::string& usage) {
  ownedInts_.push_back(std::make_unique<int64_t>());
  IntVar(ownedInts_.back().get(), name, def, usage);
  return ownedInts_.back().get();
}

Error FlagSet::setValue(Flag& f, const std::string& value) {
  switch (f.kind) {
    case Kind::String:
      *static_cast<std::string*>(f.p) = value;
      break;
    case Kind::Bool: {
      auto b = parseBool(value);
      if (!b.ok())
        return Error::New("invalid boolean value " + QuoteText(value) + " for -" + f.name + ": " + b.err.Text());
      *static_cast<bool*>(f.p) = b.value;
      break;
    }
    case Kind::Int: {
      auto n = parseInt(value);
      if (!n.ok())
        return Error::New("invalid value " + QuoteText(value) + " for flag -" + f.name + ": " + n.err.Text());
      *static_cast<int64_t*>(f.p) = n.value;
      break;
    }
  }
  // Reached only after a successful conversion, so a rejected value leaves both the storage and
  // `set` untouched.
  f.set = true;
  return Error();
}

Error FlagSet::Set(const std::string& name, const std::string& value) {
  auto it = flags_.find(name);
  if (it == flags_.end()) return Error::New("no such flag -" + name);
  return setValue(it->second, value);
}

Error FlagSet::SetDefault(const std::string& name, const std::string& value) {
  auto it = flags_.find(name);
  if (it == flags_.end()) return Error::New("no such flag -" + name);
  if (Error e = setValue(it->second, value)) return e;
  // Conversion goes through setValue, then `set` is cleared so IsSet stays false. defText keeps
  // the text as given, so SetDefault("n", "0x10") stores 16 but lists "(default 0x10)".
  it->second.set = false;
  it->second.defText = value;
  return Error();
}

bool FlagSet::IsSet(const std::string& name) const {
  auto it = flags_.find(name);
  return it != flags_.end() && it->second.set;
}

// Parses the flag at args[i]. Returns true when one was consumed (i advanced),
// false when parsing ends here (operand, "-", or "--", which is consumed).
Result<bool> FlagSet::parseOne(const std::vector<std::string>& args, size_t& i) {
  const std::string& s = args[i];
  // A lone "-" and any word not starting with '-' are operands. The function returns without
  // advancing `i`, so they stay in Args.
  if (s.size() < 2 || s[0] != '-') return false;
  size_t dashes = 1;
  if (s[1] == '-') {
    dashes = 2;
    if (s.size() == 2) {  // "--" ends the flags
      ++i;
      return false;
    }
  }
  std::string name = s.substr(dashes);
  // Rejects "---x", "-=v" and "--=v".
  if (name.empty() || name[0] == '-' || name[0] == '=') return Error::New("bad flag syntax: " + s);
  // `i` moves past the flag word before the lookup, so on an error Parse keeps only the arguments
  // after it as Args.
  ++i;
  bool hasValue = false;
  std::string value;
  if (auto eq = name.find('='); eq != std::string::npos) {
    value = name.substr(eq + 1);
    name = name.substr(0, eq);
    hasValue = true;
  }
  auto it = flags_.find(name);
  if (it == flags_.end()) {
    // These names count as a help request only when no flag of that name is defined; a defined -h
    // is parsed normally.
    if (name == "help" || name == "h") return ErrHelp();
    return Error::New("flag provided but not defined: -" + name);
  }
  Flag& f = it->second;
  if (f.kind == Kind::Bool) {
    // A switch never takes the next argument: "-deep false" sets deep to true and leaves "false"
    // as the first operand.
    if (Error e = setValue(f, hasValue ? value : "true")) return e;
    return true;
  }
  if (!hasValue) {
    if (i >= args.size()) return Error::New("flag needs an argument: -" + name);
    // The next argument is taken verbatim even when it starts with '-': "-rule -x" sets rule to
    // "-x".
    value = args[i++];
  }
  if (Error e = setValue(f, value)) return e;
  return true;
}

Error FlagSet::Parse(const std::vector<std::string>& args) {
  // Parsed() reports true even when this parse fails.
  parsed_ = true;
  size_t i = 0;
  while (i < args.size()) {
    auto r = parseOne(args, i);
    if (!r.ok()) {
      // On failure, Args holds what follows the offending flag, so the caller can still inspect
      // it.
      args_.assign(args.begin() + static_cast<long>(i), args.end());
      return r.err;
    }
    if (!r.value) break;
  }
  args_.assign(args.begin() + static_cast<long>(i), args.end());
  return Error();
}

std::string FlagSet::Defaults() const {
  std::string out;
  for (const auto& [name, f] : flags_) {
    std::string line = "  -" + name;
    if (f.kind == Kind::String) line += " string";
    if (f.kind == Kind::Int) line += " int";
    // A one-letter switch keeps its usage on the same line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    std::string usage;
    // Each newline inside the usage text gets the same indentation, so a multi-line usage text
    // keeps its alignment.
    for (char c : f.usage) usage += c == '\n' ? std::string("\n    \t") : std::string(1, c);
    line += usage;
    // The comparison is on the default's text. An Int default given through SetDefault as "00" is
    // not treated as zero and is listed.
    bool zero = (f.kind == Kind::String && f.defText.empty()) || (f.kind == Kind::Bool && f.defText == "false") ||
                (f.kind == Kind::Int && f.defText == "0");
    if (!zero) line += " (default " + (f.kind == Kind::String ? QuoteText(f.defText) : f.defText) + ")";
    out += line + "\n";
  }
  return out;
}

}  // namespace qz
