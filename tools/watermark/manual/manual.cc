/*
 * Turns the command table (CommandInfos) and the option table (OptionInfos) into roff manual pages
 * and bash and zsh completion scripts, each built as a string by functions with no shared state.
 * Roff escapes any text taken from the tables, and Paragraphs and RoffParagraph carry the
 * blank-line layout of --help text over to roff. OptionSection picks the options of one command
 * and help section by the command's bit. The page builders and both completion builders walk the
 * same two tables, so each output lists the same commands and options.
 */
#include "tools/watermark/manual/manual.h"

#include <cctype>
#include <string>
#include <vector>

#include "tools/watermark/cli/help.h"
#include "tools/watermark/cli/option_table.h"

namespace wmtool {
namespace {

// `text` as roff input: backslashes escaped, minus signs as such, and a
// line that would start with a control character ('.' or '\'') made text.
std::string Roff(const std::string& text) {
  // Example: the text a-b\c becomes a\-b\ec, and a line .x becomes \&.x.
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    // The zero-width \& in front keeps roff from reading the line as a request; line_start starts
    // true, so the first character counts as a line start.
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    // Only the character right after a newline starts a line, so a '.' inside a line passes
    // through unchanged.
    line_start = c == '\n';
  }
  return out;
}

// `text` with each line break a space: one line of a summary.
std::string OneLine(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? ' ' : c;
  return out;
}

// The paragraphs of `text`, split at empty lines, each ending without a
// line break.
std::vector<std::string> Paragraphs(const std::string& text) {
  std::vector<std::string> paragraphs;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\n\n", start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    while (!paragraph.empty() && paragraph.back() == '\n') paragraph.pop_back();
    if (!paragraph.empty()) paragraphs.push_back(paragraph);
    // Skips the two newlines of the separator; after the last paragraph end is text.size(), so
    // start passes the end and the loop stops. Example: a\n\nb\n gives a and b.
    start = end + 2;
  }
  return paragraphs;
}

// A paragraph of --help text as roff: filled as running text, unless a line
// of it is indented or starts a list ("- "), whose layout is then kept.
std::string RoffParagraph(const std::string& paragraph) {
  // The layout is kept when the paragraph starts a list or any later line starts with a space or
  // "- "; the loop stops at the first such line.
  bool laid_out = paragraph.compare(0, 2, "- ") == 0;
  for (size_t i = paragraph.find('\n'); i != std::string::npos && !laid_out;
       i = paragraph.find('\n', i + 1)) {
    laid_out = paragraph.compare(i + 1, 1, " ") == 0 ||
               paragraph.compare(i + 1, 2, "- ") == 0;
  }
  if (!laid_out) return Roff(paragraph) + "\n";
  // .nf and .fi turn filling off and back on, so the paragraph's own line breaks and indents
  // survive.
  return ".nf\n" + Roff(paragraph) + "\n.fi\n";
}

std::string Header(const std::string& name, const std::string& version) {
  std::string upper;
  for (const char c : name) upper += static_cast<char>(std::toupper(c));
  // The .TH fields: the upper-cased page name, section 1, an empty date, the source "watermark
  // VERSION" and the manual's title.
  return ".TH " + upper + " 1 \"\" \"watermark " + version +
         "\" \"User Commands\"\n";
}

// "-X, --NAME VALUE" in bold and italics.
std::string OptionTerm(const OptionInfo& option) {
  // Example: an option output with short name o and value FILE gives \fB\-o\fR, \fB\-\-output\fR
  // \fIFILE\fR.
  std::string term;
  if (option.short_name != '\0') {
    term += std::string("\\fB\\-") + option.short_name + "\\fR, ";
  }
  term += "\\fB\\-\\-" + Roff(option.name) + "\\fR";
  if (option.value != nullptr) term += " \\fI" + Roff(option.value) + "\\fR";
  return term;
}

// The options of `command` in `section`, under `heading` ("OPTIONS" when
// it has none), as tagged paragraphs; empty when it takes none.
std::string OptionSection(const CommandInfo& command, HelpSection section,
                          const char* heading) {
  std::string items;
  for (const OptionInfo& option : OptionInfos()) {
    // An option is listed only when it is in this help section and its commands mask holds this
    // command's bit.
    if (option.section != section ||
        (option.commands & CommandBit(command.command)) == 0) {
      continue;
    }
    std::string help = option.help;
    if (option.more_help != nullptr) help += "\n" + option.more_help();
    items += ".TP\n" + OptionTerm(option) + "\n";
    // Each further line of the help is a line of its own, as --help shows.
    bool first = true;
    // Blank lines between paragraphs are dropped, so each help line after the first is joined with
    // .br and the tagged paragraph never ends early.
    for (const std::string& line : Paragraphs(help + "\n")) {
      size_t start = 0;
      // The <= lets the last line, which has no newline after it, be written; start then becomes
      // size + 1 and the loop ends.
      while (start <= line.size()) {
        size_t end = line.find('\n', start);
        if (end == std::string::npos) end = line.size();
        if (!first) items += ".br\n";
        items += Roff(line.substr(start, end - start)) + "\n";
        first = false;
        start = end + 1;
      }
    }
  }
  // A section without options gets no heading, so a command with none gets no OPTIONS section at
  // all.
  if (items.empty()) return items;
  // heading must not be null; an empty one falls back to "Options:". The colon of a --help heading
  // is dropped, so "Outputs:" becomes the subsection Outputs.
  std::string title = *heading != '\0' ? heading : "Options:";
  if (!title.empty() && title.back() == ':') title.pop_back();
  return ".SS " + Roff(title) + "\n" + items;
}

std::string ExitStatus(const char* text) {
  std::string body = text;
  const std::string prefix = "Exit status: ";
  // The heading already says what the "Exit status: " prefix of the --help text says; it is quoted
  // because it has two words.
  if (body.compare(0, prefix.size(), prefix) == 0) {
    body = body.substr(prefix.size());
  }
  return ".SH \"EXIT STATUS\"\n" + Roff(body);
}

// The commands' option names, for the completions.
std::vector<std::string> OptionWords(const CommandInfo& command) {
  // Every option of the command, whatever its help section, long name before short, then --help.
  std::vector<std::string> words;
  for (const OptionInfo& option : OptionInfos()) {
    if ((option.commands & CommandBit(command.command)) == 0) continue;
    words.push_back(std::string("--") + option.name);
    if (option.short_name != '\0') {
      words.push_back(std::string("-") + option.short_name);
    }
  }
  words.push_back("--help");
  return words;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

// `text`'s first line, as a zsh description inside single quotes and
// brackets: no quote, bracket or colon of its own.
std::string ZshDescription(const char* text) {
  std::string out;
  // Only the first line is kept; characters that would end the quoted or bracketed spec or split a
  // zsh field become spaces. Example: size: in [pt] gives "size  in  pt ".
  for (const char* c = text; *c != '\0' && *c != '\n'; ++c) {
    switch (*c) {
      case '\'':
      case '[':
      case ']':
      case ':':
      case '\\':
        out += ' ';
        break;
      default:
        out += *c;
    }
  }
  return out;
}

}  // namespace

std::string GeneralManualPage(const std::string& version) {
  std::string page = Header("watermark", version);
  page +=
      ".SH NAME\nwatermark \\- show, check and stamp watermark definitions\n";
  page += ".SH SYNOPSIS\n.B watermark\n.I COMMAND\n[\\fIARGUMENTS\\fR]\n";
  page += ".br\n.B watermark\n\\-\\-help | \\-\\-version\n";
  page += ".SH DESCRIPTION\n";
  page += Roff(
      "Shows and checks watermark definitions exactly as the viewer's\n"
      "watermark component reads and draws them, and stamps them on\n"
      "documents and pictures.\n");
  page +=
      ".PP\n" + Roff(
                    "DEFINITION is a path, an http(s) URL, or - for standard "
                    "input.\n");
  page += ".SH COMMANDS\n";
  // Each command becomes a tagged paragraph: its bold name and one-line synopsis as the tag, its
  // summary and a reference to its own page as the body.
  for (const CommandInfo& command : CommandInfos()) {
    page += ".TP\n\\fB" + Roff(command.name) + "\\fR " +
            Roff(OneLine(command.synopsis)) + "\n" +
            Roff(OneLine(command.summary)) + "; see \\fBwatermark\\-" +
            Roff(command.name) + "\\fR(1).\n";
  }
  page +=
      ".SH OPTIONS\n.TP\n\\fB\\-\\-help\\fR\nthe help; after a command, "
      "the command's help\n.TP\n\\fB\\-\\-version\\fR\nthe version and "
      "the plug-in in use\n";
  page += ExitStatus(CommonExitStatusText());
  page += ".SH \"SEE ALSO\"\n";
  bool first = true;
  for (const CommandInfo& command : CommandInfos()) {
    page += std::string(first ? "" : ",\n") + "\\fBwatermark\\-" +
            Roff(command.name) + "\\fR(1)";
    first = false;
  }
  return page + "\n";
}

std::string CommandManualPage(const CommandInfo& command,
                              const std::string& version) {
  const std::string name = std::string("watermark-") + command.name;
  std::string page = Header(name, version);
  page += ".SH NAME\n" + Roff(name) + " \\- " + Roff(OneLine(command.summary)) +
          "\n";
  // The first paragraph of the about text is the usage line and the rest the description; an empty
  // about text gives an empty synopsis.
  std::vector<std::string> paragraphs = Paragraphs(command.about);
  std::string usage = paragraphs.empty() ? std::string() : paragraphs.front();
  const std::string prefix = "Usage: ";
  if (usage.compare(0, prefix.size(), prefix) == 0) {
    usage = usage.substr(prefix.size());
  }
  page += ".SH SYNOPSIS\n.nf\n" + Roff(usage) + "\n.fi\n";
  page += ".SH DESCRIPTION\n";
  for (size_t i = 1; i < paragraphs.size(); ++i) {
    // .PP goes only between description paragraphs, since .SH already starts the first.
    page += (i > 1 ? ".PP\n" : "") + RoffParagraph(paragraphs[i]);
  }
  const std::string options =
      OptionSection(command, HelpSection::kOutputs, command.outputs_heading) +
      OptionSection(command, HelpSection::kSettings, command.settings_heading);
  if (!options.empty()) page += ".SH OPTIONS\n" + options;
  // The command's own exit status text, when it has one, replaces the common one.
  page += ExitStatus(command.exit_status ? command.exit_status
                                         : CommonExitStatusText());
  page += ".SH \"SEE ALSO\"\n\\fBwatermark\\fR(1)\n";
  return page;
}

std::string BashCompletion() {
  std::vector<std::string> names;
  std::string cases;
  for (const CommandInfo& command : CommandInfos()) {
    names.push_back(command.name);
    // The options of this command that take a value; the script completes the word after each of
    // them as a file.
    std::vector<std::string> with_value;
    for (const OptionInfo& option : OptionInfos()) {
      if ((option.commands & CommandBit(command.command)) == 0 ||
          option.value == nullptr) {
        continue;
      }
      with_value.push_back(std::string("--") + option.name);
      if (option.short_name != '\0') {
        with_value.push_back(std::string("-") + option.short_name);
      }
    }
    // valued is padded with a space at each end so the script's test *" $prev "* matches whole
    // words only. Example: valued=" --output -o " matches -o but not -out.
    cases += std::string("    ") + command.name + ")\n      options=\"" +
             Joined(OptionWords(command)) + "\"\n      valued=\" " +
             Joined(with_value) + " \"\n      ;;\n";
  }
  // The first word completes to a command, --help or --version; later words complete to the
  // options of the command in words[1] when they start with '-', and to files otherwise or after
  // an option that takes a value.
  return "# bash completion for watermark, made from its command and option\n"
         "# tables.\n"
         "_watermark() {\n"
         "  local cur prev words cword\n"
         "  _init_completion || return\n"
         "  if [[ $cword -eq 1 ]]; then\n"
         "    COMPREPLY=($(compgen -W \"" +
         Joined(names) +
         " --help --version\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  local options=\"\" valued=\"\"\n"
         "  case \"${words[1]}\" in\n" +
         cases +
         "  esac\n"
         "  if [[ -n $prev && $valued == *\" $prev \"* ]]; then\n"
         "    _filedir\n"
         "  elif [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "  else\n"
         "    _filedir\n"
         "  fi\n"
         "}\n"
         "complete -F _watermark watermark\n";
}

std::string ZshCompletion() {
  std::string commands;
  std::string cases;
  for (const CommandInfo& command : CommandInfos()) {
    // Entries name:description for _describe; the colon separates the two, which is why
    // descriptions may hold none.
    commands += std::string("    '") + command.name + ":" +
                ZshDescription(OneLine(command.summary).c_str()) + "'\n";
    cases += std::string("    ") + command.name + ")\n      _arguments \\\n";
    for (const OptionInfo& option : OptionInfos()) {
      if ((option.commands & CommandBit(command.command)) == 0) continue;
      const std::string description = "[" + ZshDescription(option.help) + "]";
      const std::string value =
          option.value == nullptr
              ? std::string()
              : ":" + ZshDescription(option.value) + ":_files";
      const std::string long_name = std::string("--") + option.name;
      if (option.short_name != '\0') {
        const std::string short_name = std::string("-") + option.short_name;
        // The exclusion group stops -o and --output from both being offered once one is given, and
        // the brace list expands to one spec per name; a value part :VALUE:_files completes the
        // option's argument as a file.
        cases += "        '(" + short_name + " " + long_name + ")'{" +
                 short_name + "," + long_name + "}'" + description + value +
                 "' \\\n";
      } else {
        cases += "        '" + long_name + description + value + "' \\\n";
      }
    }
    // '\'' closes the quoted word, adds an escaped quote and reopens it.
    cases += "        '--help[this command'\\''s help]' \\\n";
    cases += "        '*:file:_files'\n      ;;\n";
  }
  // shift words and CURRENT-- drop the word watermark, so _arguments sees the command as the first
  // word and its own arguments after it.
  return "#compdef watermark\n"
         "# zsh completion for watermark, made from its command and option\n"
         "# tables.\n"
         "_watermark() {\n"
         "  local -a commands\n"
         "  commands=(\n" +
         commands +
         "  )\n"
         "  if (( CURRENT == 2 )); then\n"
         "    _describe -t commands 'watermark command' commands\n"
         "    return\n"
         "  fi\n"
         "  shift words\n"
         "  (( CURRENT-- ))\n"
         "  case $words[1] in\n" +
         cases +
         "  esac\n"
         "}\n"
         "_watermark \"$@\"\n";
}

}  // namespace wmtool
