// A single-dash command-line flag parser.
//
// A FlagSet holds typed flags (text, switch, integer), each with a default and
// a usage text. Parse reads "-name value", "-name=value" and the same with two
// dashes; a switch takes no separate value ("-deep", "-deep=false"). Parsing
// stops at the first argument that is not a flag, at a lone "-", or after "--";
// what is left are the operands. Errors are returned, never fatal: the caller
// decides what to print and which status to use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"

namespace qz {

class FlagSet {
 public:
  explicit FlagSet(std::string name) : name_(std::move(name)) {}
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // The error Parse returns for -h/-help/--help when no such flag is defined.
  // Recognise it with Is().
  static const Error& ErrHelp();

  // Define a flag bound to caller-owned storage; *p receives the default now.
  void StringVar(std::string* p, const std::string& name, const std::string& def, const std::string& usage);
  void BoolVar(bool* p, const std::string& name, bool def, const std::string& usage);
  void IntVar(int64_t* p, const std::string& name, int64_t def, const std::string& usage);
  // Define a flag whose storage the set owns; the pointer stays valid as long as the set.
  std::string* String(const std::string& name, const std::string& def, const std::string& usage);
  bool* Bool(const std::string& name, bool def, const std::string& usage);
  int64_t* Int(const std::string& name, int64_t def, const std::string& usage);

  // Sets a defined flag from text, as the command line would. Errors for an
  // unknown flag or a value of the wrong form.
  Error Set(const std::string& name, const std::string& value);
  // Changes a flag's value and the default shown by Defaults().
  Error SetDefault(const std::string& name, const std::string& value);

  // Parses the arguments (without the program or command word).
  Error Parse(const std::vector<std::string>& args);

  bool Parsed() const { return parsed_; }
  // True when the flag was given on the command line or through Set.
  bool IsSet(const std::string& name) const;
  bool Has(const std::string& name) const { return flags_.count(name) != 0; }

  const std::vector<std::string>& Args() const { return args_; }
  size_t NArg() const { return args_.size(); }
  std::string Arg(size_t i) const { return i < args_.size() ? args_[i] : std::string(); }
  const std::string& Name() const { return name_; }

  // The flag listing, sorted by name: for each flag "  -name type" (no type for
  // a switch), then a line with a tab and the usage text, with " (default v)"
  // when the default is not the zero value. Empty when no flag is defined.
  std::string Defaults() const;

 private:
  enum class Kind { String, Bool, Int };
  struct Flag {
    Kind kind;
    std::string name, usage, defText;
    void* p;
    bool set = false;
  };
  Flag* define(Kind kind, void* p, const std::string& name, const std::string& usage);
  Error setValue(Flag& f, const std::string& value);
  Result<bool> parseOne(const std::vector<std::string>& args, size_t& i);

  std::string name_;
  std::map<std::string, Flag> flags_;  // sorted by name for the listing
  std::vector<std::unique_ptr<std::string>> ownedStrings_;
  std::vector<std::unique_ptr<bool>> ownedBools_;
  std::vector<std::unique_ptr<int64_t>> ownedInts_;
  std::vector<std::string> args_;
  bool parsed_ = false;
};

}  // namespace qz
