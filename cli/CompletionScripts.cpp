// Completion scripts for bash (bash-completion), zsh and fish, written from
// the CLI11 definition of the commands: the same walk over commands and
// options gives each shell's form.
#include "cli/CompletionScripts.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <sstream>
#include <vector>

namespace {

// What the value of an option (or a positional argument) completes to.
enum class ValueKind { None, Choices, Path, Folder, Video, Free };

// One option as the script writers see it. The text is kept raw here, since each shell and the
// manual escape it differently; the writers do that themselves.
struct OptionInfo {
  std::vector<std::string> names;  // "--out", "-h"
  std::string description;
  ValueKind kind = ValueKind::None;  // None: a flag
  // Filled only when kind is Choices, and empty for the other kinds.
  std::vector<std::string> choices;
  bool repeatable = false;
  std::string placeholder;  // what the value is called in the manual: "DIR", "part|bt601|auto"
};

// One command, or the program itself for the top-level options. There is room for a single
// positional argument, so when a command defines several, the last one described is the one kept.
struct CommandInfo {
  std::string name;
  std::string description;
  std::string positionalName;  // "FILE", "DIR"; empty when none
  // Read only by Man, which puts "..." after the name.
  bool positionalRepeats = false;
  std::vector<OptionInfo> options;
  ValueKind positional = ValueKind::None;
};

// The video files the commands read: streams, Video CD tracks, disc images.
const char* const kVideoExtensions[] = {"mpg", "mpeg", "m1v", "m2v", "mpv", "m2p", "vob", "dat", "cue", "bin", "nrg"};

// True for a non-empty word of lowercase letters, digits, '-', '_' and '.'. This tells real
// choices from CLI11 type names such as TEXT, and it lets Bash and Zsh put the words into a script
// without escaping them.
bool IsChoiceWord(const std::string& s) {
  if (s.empty()) return false;
  for (const char c : s) {
    // The cast matters: passing a negative char to islower or isdigit is undefined.
    if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' ||
          c == '_' || c == '.'))
      return false;
  }
  return true;
}

// Empty pieces in the middle are kept, but a trailing one is not: "a||b" gives "a", "", "b", while
// "a|" gives just "a". Empty text gives no pieces at all.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, sep);) parts.push_back(part);
  return parts;
}

// The choices a type name shows: "part|bt601|auto", ":{json}" or
// ":value in {none->0,weak->1}" (CLI11's forms); empty when it shows none.
std::vector<std::string> Choices(const std::string& typeName) {
  const size_t open = typeName.find('{');
  if (open != std::string::npos) {
    const size_t close = typeName.find('}', open);
    std::vector<std::string> choices;
    // For ":value in {none->0,weak->1}" the text between the braces splits into "none->0" and
    // "weak->1", and cutting at the arrow leaves "none" and "weak". An item without an arrow stays
    // whole, because find then returns npos.
    for (std::string item : Split(typeName.substr(open + 1, close - open - 1), ',')) {
      item = item.substr(0, item.find("->"));
      // One item that is not a plain word drops the whole list, so a partial set of choices is
      // never offered.
      if (!IsChoiceWord(item)) return {};
      choices.push_back(item);
    }
    return choices;
  }
  // "TEXT:part|bt601|auto" splits into "TEXT", skipped for having no bar, and "part|bt601|auto",
  // whose three words all pass. The first piece that passes wins.
  for (const std::string& piece : Split(typeName, ':')) {
    if (piece.find('|') == std::string::npos) continue;
    std::vector<std::string> choices = Split(piece, '|');
    bool words = true;
    for (const std::string& c : choices) words = words && IsChoiceWord(c);
    if (words) return choices;
  }
  return {};
}

std::string Joined(const std::vector<std::string>& words, const char* sep = " ") {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : sep) + w;
  return s;
}

// Decides from CLI11's type name, the positional name and the description what a value completes
// to. The order counts: flags leave first with choices untouched, then listed choices win over the
// tests on names and types.
ValueKind KindOf(const CLI::Option& o, std::vector<std::string>* choices) {
  if (o.get_expected_max() == 0 || o.get_type_size_max() == 0) return ValueKind::None;
  const std::string type = o.get_type_name();
  *choices = Choices(type);
  if (!choices->empty()) return ValueKind::Choices;
  if (o.get_positional()) {
    const std::string name = o.get_name();
    // A folder that may be a video instead (average DIR|VIDEO) offers both.
    if (name == "DIR") {
      // The wording of the help text matters here: a DIR argument is offered videos only while its
      // description contains "video" in lowercase.
      return o.get_description().find("video") != std::string::npos ? ValueKind::Video : ValueKind::Folder;
    }
    if (name.find("FILE") != std::string::npos || name.find("VIDEO") != std::string::npos) return ValueKind::Video;
    return ValueKind::Path;
  }
  // Numbers, frame arguments, templates and prefixes: nothing to offer.
  if (type.rfind("INT", 0) == 0 || type.rfind("UINT", 0) == 0 || type.rfind("FLOAT", 0) == 0 ||
      type.find("INDEX") != std::string::npos || type.find(":N") != std::string::npos ||
      type.find("TEMPLATE") != std::string::npos || type.find(":P") != std::string::npos) {
    // rfind with position 0 is a prefix test, so "INT:POSITIVE" ends here. The ":N" and ":P" tests
    // match the start of a longer name too, so a validator whose name begins with N or P also
    // turns file completion off for its option.
    return ValueKind::Free;
  }
  // The fallback is file names. A new text option that should offer nothing needs a type name that
  // one of the tests above catches.
  return ValueKind::Path;
}

// Fills top with the program's own options and returns its direct subcommands in the order CLI11
// lists them; deeper nesting is not walked. Every writer works from this result, so an option
// hidden here is missing from all of them.
std::vector<CommandInfo> Commands(const CLI::App& app, CommandInfo* top) {
  const auto describe = [](const CLI::App& a, CommandInfo* c) {
    for (const CLI::Option* o : a.get_options()) {
      if (o->get_group().empty()) continue;  // hidden
      if (o->get_positional()) {
        std::vector<std::string> unused;
        c->positional = KindOf(*o, &unused);
        // CommandInfo has no list of choices for its positional, so such an argument falls back to
        // file names.
        if (c->positional == ValueKind::Choices) c->positional = ValueKind::Path;
        c->positionalName = o->get_name();
        c->positionalRepeats = o->get_expected_max() > 1 || o->get_items_expected_max() > 1;
        continue;
      }
      OptionInfo info;
      // Long names go in before short ones. Man relies on this when it recognizes the help options
      // by their first name.
      for (const std::string& l : o->get_lnames()) info.names.push_back("--" + l);
      for (const std::string& s : o->get_snames()) info.names.push_back("-" + s);
      info.description = o->get_description();
      info.kind = KindOf(*o, &info.choices);
      info.repeatable = o->get_expected_max() > 1 || o->get_items_expected_max() > 1;
      if (info.kind == ValueKind::Choices) {
        info.placeholder = Joined(info.choices, "|");
      } else if (info.kind != ValueKind::None) {
        // CLI11's "TEXT:TEMPLATE" names the value by its validator.
        const std::string type = o->get_type_name();
        // Cutting at the first space removes a range: "INT:INT in [0 - 9]" becomes "INT:INT", and
        // the last piece, "INT", is the placeholder. "INT:POSITIVE" gives "POSITIVE", which is
        // shortened to "N" below.
        const std::vector<std::string> parts = Split(type.substr(0, type.find(' ')), ':');
        info.placeholder = parts.size() > 1 && !parts.back().empty() ? parts.back() : parts.front();
        if (info.placeholder == "TEXT") info.placeholder = info.kind == ValueKind::Path ? "PATH" : "TEXT";
        if (info.placeholder == "POSITIVE" || info.placeholder == "NONNEGATIVE") info.placeholder = "N";
      }
      c->options.push_back(info);
    }
  };
  top->name = app.get_name();
  describe(app, top);
  std::vector<CommandInfo> commands;
  // The filter that accepts everything is needed: without a filter CLI11 returns only the
  // subcommands that were parsed on this run.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    CommandInfo c;
    c.name = sub->get_name();
    c.description = sub->get_description();
    describe(*sub, &c);
    commands.push_back(c);
  }
  return commands;
}


// The extensions are plain letters and digits, so the same "mpg|mpeg|..." text works in a bash
// glob, a zsh glob and a fish regular expression.
std::string VideoPattern(const char* sep) {
  std::vector<std::string> e(std::begin(kVideoExtensions), std::end(kVideoExtensions));
  return Joined(e, sep);
}

// The script first looks for the command among the words before the cursor, then tries the option
// value, the option names and last the positional argument. Each earlier step returns when it
// applies, so their order decides what is offered.
std::string Bash(const std::vector<CommandInfo>& commands, const CommandInfo& top) {
  std::ostringstream s;
  s << "# bash completion for framvesta-cli (written by framvesta-cli --completion bash)\n"
       "_framvesta_cli() {\n"
       "  local cur prev words cword\n"
       "  _init_completion || return\n"
       "  local videos='@("
    << VideoPattern("|")
    << ")'\n"
       "  local command='' i\n"
       "  for ((i = 1; i < cword; i++)); do\n"
       "    case ${words[i]} in\n";
  std::vector<std::string> names;
  for (const CommandInfo& c : commands) names.push_back(c.name);
  // The break keeps the first match, so a later argument that happens to be spelled like a command
  // does not replace it.
  s << "      " << Joined(names, "|") << ") command=${words[i]}; break ;;\n"
    << "    esac\n  done\n";
  std::vector<std::string> topWords = names;
  for (const OptionInfo& o : top.options)
    for (const std::string& n : o.names) topWords.push_back(n);
  s << "  if [[ -z $command ]]; then\n"
    << "    COMPREPLY=($(compgen -W '" << Joined(topWords) << "' -- \"$cur\"))\n"
    << "    return\n  fi\n";
  // The value of the option before the cursor.
  s << "  case \"$command $prev\" in\n";
  for (const CommandInfo& c : commands) {
    for (const OptionInfo& o : c.options) {
      // Flags get no case, so the word after one is completed as another option or as the
      // positional argument.
      if (o.kind == ValueKind::None) continue;
      std::vector<std::string> keys;
      // The key joins command and option because the same option name may take different values in
      // different commands. It is quoted for the space in it.
      for (const std::string& n : o.names) keys.push_back("'" + c.name + " " + n + "'");
      s << "    " << Joined(keys, "|") << ")\n      ";
      switch (o.kind) {
        case ValueKind::Choices: s << "COMPREPLY=($(compgen -W '" << Joined(o.choices) << "' -- \"$cur\"))"; break;
        case ValueKind::Folder: s << "_filedir -d"; break;
        case ValueKind::Video: s << "_filedir \"$videos\""; break;
        case ValueKind::Path: s << "_filedir"; break;
        // A free value runs the no-op and then returns, so no file names are offered in its place.
        default: s << ":"; break;
      }
      s << "\n      return ;;\n";
    }
  }
  s << "  esac\n";
  s << "  if [[ $cur == -* ]]; then\n    case $command in\n";
  for (const CommandInfo& c : commands) {
    std::vector<std::string> words;
    for (const OptionInfo& o : c.options)
      for (const std::string& n : o.names) words.push_back(n);
    s << "      " << c.name << ") COMPREPLY=($(compgen -W '" << Joined(words) << "' -- \"$cur\")) ;;\n";
  }
  s << "    esac\n    return\n  fi\n";
  s << "  case $command in\n";
  for (const CommandInfo& c : commands) {
    s << "    " << c.name << ") ";
    switch (c.positional) {
      case ValueKind::Video: s << "_filedir \"$videos\""; break;
      case ValueKind::Folder: s << "_filedir -d"; break;
      case ValueKind::Path: s << "_filedir"; break;
      default: s << ":"; break;
    }
    s << " ;;\n";
  }
  s << "  esac\n}\ncomplete -F _framvesta_cli framvesta-cli\n";
  return s.str();
}

// Text inside single quotes of a zsh script: the quotes closed around an
// escaped quote; escape holds the characters that need a backslash where it
// stands (the brackets of an _arguments description, the colon of a
// _describe item).
std::string ZshText(const std::string& text, const char* escape = "[]\\") {
  std::string out;
  for (const char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: don't becomes don'\''t.
      out += "'\\''";
    } else {
      if (std::string(escape).find(c) != std::string::npos) out += '\\';
      out += c;
    }
  }
  return out;
}

std::string ZshAction(ValueKind kind, const std::vector<std::string>& choices) {
  switch (kind) {
    case ValueKind::Choices: return "(" + Joined(choices) + ")";
    case ValueKind::Folder: return "_files -/";
    case ValueKind::Video: return "_framvesta_cli_videos";
    case ValueKind::Path: return "_files";
    // A lone space tells _arguments that a value is expected but that there is nothing to suggest.
    default: return " ";
  }
}

std::string Zsh(const std::vector<CommandInfo>& commands, const CommandInfo& top) {
  std::ostringstream s;
  s << "#compdef framvesta-cli\n"
       "# zsh completion for framvesta-cli (written by framvesta-cli --completion zsh)\n\n"
       "_framvesta_cli_videos() {\n"
       "  _files -g '*.(#i)("
    << VideoPattern("|")
    << ")(-.)'\n"
       "}\n\n"
       "_framvesta_cli() {\n"
       "  local curcontext=\"$curcontext\" state line\n"
       "  local -a commands\n"
       "  commands=(\n";
  // A _describe item separates name and description by a colon, so here the colon is escaped and
  // the brackets are left alone.
  for (const CommandInfo& c : commands) s << "    '" << c.name << ":" << ZshText(c.description, ":\\") << "'\n";
  s << "  )\n  _arguments -C \\\n";
  for (const OptionInfo& o : top.options)
    for (const std::string& n : o.names) s << "    '" << n << "[" << ZshText(o.description) << "]' \\\n";
  s << "    '1: :->command' \\\n    '*:: :->arguments'\n"
       "  case $state in\n"
       "    command) _describe -t commands 'framvesta-cli command' commands ;;\n"
       "    arguments)\n"
       "      case $line[1] in\n";
  for (const CommandInfo& c : commands) {
    s << "        " << c.name << ")\n          _arguments \\\n";
    for (const OptionInfo& o : c.options) {
      for (const std::string& n : o.names) {
        // The star lets zsh offer the option again after it has been used. Each spelling gets its
        // own entry.
        s << "            '" << (o.repeatable ? "*" : "") << n << "[" << ZshText(o.description) << "]";
        if (o.kind != ValueKind::None) s << ":value:" << ZshAction(o.kind, o.choices);
        s << "' \\\n";
      }
    }
    // This entry is written for every command and must stay last: the lines before it end in a
    // backslash, and this one ends the _arguments call. A command without a positional argument is
    // treated as Free, so it offers no files.
    s << "            '*:file:" << ZshAction(c.positional == ValueKind::None ? ValueKind::Free : c.positional, {})
      << "'\n          ;;\n";
  }
  s << "      esac ;;\n  esac\n}\n\n_framvesta_cli \"$@\"\n";
  return s.str();
}

// Returns the text with its surrounding single quotes, inside which fish treats only the quote and
// the backslash as escapable: don't becomes 'don\'t'.
std::string FishText(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string Fish(const std::vector<CommandInfo>& commands, const CommandInfo& top) {
  std::ostringstream s;
  s << "# fish completion for framvesta-cli (written by framvesta-cli --completion fish)\n"
       "complete -c framvesta-cli -f\n"
       "# The video files and folders under the word being completed.\n"
       "function __framvesta_cli_videos\n"
       "    set -l token (commandline -ct)\n"
       "    for f in $token*\n"
       "        if test -d $f\n"
       "            echo $f/\n"
       "        else if string match -qri '\\.(" << VideoPattern("|") << ")$' -- $f\n"
       "            echo $f\n"
       "        end\n"
       "    end\n"
       "end\n";
  std::vector<std::string> names;
  for (const CommandInfo& c : commands) names.push_back(c.name);
  for (const OptionInfo& o : top.options) {
    s << "complete -c framvesta-cli -n __fish_use_subcommand";
    // A name of two characters is a short option: "-h" gives " -s h", while "--out" gives " -l
    // out".
    for (const std::string& n : o.names) s << (n.size() == 2 ? " -s " + n.substr(1) : " -l " + n.substr(2));
    s << " -d " << FishText(o.description) << "\n";
  }
  for (const CommandInfo& c : commands) {
    s << "complete -c framvesta-cli -n __fish_use_subcommand -a " << c.name << " -d " << FishText(c.description)
      << "\n";
  }
  for (const CommandInfo& c : commands) {
    // Limits an entry to command lines that already hold this command, so options of other
    // commands are not mixed in.
    const std::string when = " -n '__fish_seen_subcommand_from " + c.name + "'";
    for (const OptionInfo& o : c.options) {
      s << "complete -c framvesta-cli" << when;
      for (const std::string& n : o.names) s << (n.size() == 2 ? " -s " + n.substr(1) : " -l " + n.substr(2));
      // The script switches file names off globally with -f. Path values therefore need -F to
      // bring them back, while -x asks for a value and keeps files out.
      switch (o.kind) {
        case ValueKind::Choices: s << " -x -a " << FishText(Joined(o.choices)); break;
        case ValueKind::Folder: s << " -x -a '(__fish_complete_directories)'"; break;
        case ValueKind::Video: s << " -x -a '(__framvesta_cli_videos)'"; break;
        case ValueKind::Path: s << " -r -F"; break;
        case ValueKind::Free: s << " -x"; break;
        default: break;
      }
      s << " -d " << FishText(o.description) << "\n";
    }
    switch (c.positional) {
      case ValueKind::Video:
        s << "complete -c framvesta-cli" << when << " -a '(__framvesta_cli_videos)'\n";
        break;
      case ValueKind::Folder:
        s << "complete -c framvesta-cli" << when << " -a '(__fish_complete_directories)'\n";
        break;
      // The -F is needed here as well, against the global -f.
      case ValueKind::Path: s << "complete -c framvesta-cli" << when << " -F\n"; break;
      default: break;
    }
  }
  return s.str();
}

// Text for roff: backslashes and dashes escaped, no line starting with a
// control character.
std::string Roff(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  // A leading dot or quote would make roff read the line as a request, so a zero-width \& goes in
  // front: ".dat" becomes "\&.dat". This runs after the loop, which leaves both characters
  // unchanged.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// Writes a heading and an option list for each command. The program's own top-level options are
// not passed in and so do not appear.
std::string Man(const std::vector<CommandInfo>& commands) {
  std::ostringstream s;
  s << "[COMMANDS]\n";
  for (const CommandInfo& c : commands) {
    s << ".SS \"" << c.name;
    if (!c.positionalName.empty()) s << " " << c.positionalName << (c.positionalRepeats ? "..." : "");
    s << " [options]\"\n" << Roff(c.description) << "\n";
    for (const OptionInfo& o : c.options) {
      if (o.names.front() == "--help" || o.names.front() == "--help-all") continue;
      s << ".TP\n\\fB" << Roff(Joined(o.names, ", ")) << "\\fR";
      // Flags have an empty placeholder, so only their names are printed.
      if (!o.placeholder.empty()) s << " \\fI" << Roff(o.placeholder) << "\\fR";
      s << "\n" << Roff(o.description) << "\n";
    }
  }
  return s.str();
}

}  // namespace

// Besides the three shells, "man" gives the manual's command section from the same data. Any other
// name gives an empty string rather than an error, so the caller has to check for it.
std::string CompletionScript(const CLI::App& app, const std::string& shell) {
  CommandInfo top;
  const std::vector<CommandInfo> commands = Commands(app, &top);
  if (shell == "bash") return Bash(commands, top);
  if (shell == "zsh") return Zsh(commands, top);
  if (shell == "fish") return Fish(commands, top);
  if (shell == "man") return Man(commands);
  return {};
}
