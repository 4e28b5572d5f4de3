// framvesta-cli: command-line front end over the core library. Parses the
// arguments with CLI11 and hands each command to its own function.
#include <CLI/CLI.hpp>

#include <climits>
#include <iostream>
#include <map>
#include <string>

#include "cli/CliCommands.h"
#include "cli/CompletionScripts.h"
#include "extract/FrameNumberText.h"
#include "extract/PictureNaming.h"
#include "extract/PicturePrefix.h"
#include "cli/PictureManifest.h"
#include "cli/SceneCommands.h"
#include "cli/StillCliOptions.h"
#include "cli/ThreadsOption.h"
#include "cli/ToolCommands.h"
#include "drives/VideoCd.h"

namespace {

}  // namespace

// The number is stored through track, so that int must outlive app.parse(). It keeps its starting
// value when --track is absent; main() starts it at 0, a number the check refuses, so 0 can only
// mean that no track was asked for.
void AddTrackOption(CLI::App* command, int* track) {
  command->add_option("--track", *track,
                      "Of an optical drive or a Video CD image: the N-th MPEG track, counted from 1 "
                      "(default: the largest)")
      ->check(CLI::Validator(
          [](std::string& text) {
            // The check sees the raw text before it becomes a number, so a sign, a space or a
            // decimal point is refused here.
            const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            // At most nine digits keep the value inside a 32-bit int (999999999 is below
            // 2147483647). The length counts leading zeros: "007" passes, "000" has no other digit
            // and fails, and "0000000001" fails with its ten characters although its value is 1.
            if (!digits || text.find_first_not_of('0') == std::string::npos || text.size() > 9)
              return std::string("--track counts the MPEG tracks from 1: give 1, 2, ...");
            // For a CLI11 validator an empty string means the text is accepted; any other string
            // is the error shown. The validators below follow the same convention.
            return std::string();
          },
          "N"));
}

const CLI::Validator& NamesAFile() {
  // Static, so that the reference returned stays valid after the call and every caller shares one
  // object, built on the first call.
  static const CLI::Validator check(
      [](std::string& text) { return text.empty() ? std::string("an empty name names no file or folder") : std::string(); },
      "PATH");
  return check;
}

namespace {

const char* const kStartHelp =
    "First frame: an index (250), a time in seconds (62.5, 1:02.5, 1:02:03.250; m:s and h:m:s as well) or the "
    "GOP time code hh:mm:ss:ff (hh:mm:ss;ff in drop-frame counting)";
const char* const kEndHelp = "Last frame, as --start (clamped to the last frame)";

// --title, --angle and --chapter of a DVD.
void AddDvdOptions(CLI::App* command, DvdChoice* dvd, bool chapters) {
  command->add_option("--title", dvd->title, "Of a DVD: the title, counted from 1 (default: the main title, the longest)")
      ->check(CLI::PositiveNumber);
  command->add_option("--angle", dvd->angle, "Of a DVD title: the angle, counted from 1 (default: 1)")
      ->check(CLI::PositiveNumber);
  // The info command passes false because it takes no --start or --end for a chapter to shift;
  // decode and extract pass true.
  if (chapters) {
    command->add_option("--chapter", dvd->chapter,
                        "Of a DVD title: chapter A or chapters A-B only; --start and --end then count from the "
                        "first frame of chapter A (frames keep their numbers in the title)");
  }
}

// These numbers are plain text, not built from the kExit constants, so a changed status has to be
// changed here too.
const char* const kExitCodes =
    "Exit status:\n"
    "  0    done\n"
    "  2    wrong arguments\n"
    "  3    the input cannot be used (missing, unreadable, not MPEG, unsupported),\n"
    "       or the job ended before its range\n"
    "  4    some pictures or frames could not be written\n"
    "  130  stopped by Ctrl-C (SIGINT); whole pictures written so far stay\n"
    "  143  stopped by SIGTERM\n"
    "  129  stopped by SIGHUP\n";

// --start and --end: a frame index, a time or a time code, nothing else.
// The frame rate is not known yet; only the form is checked here.
const CLI::Validator kFrameArgument(
    [](std::string& text) -> std::string {
      int64_t frame = 0;
      // A rate of 0.0 stands for "not known yet". Index, time and time code all pass, and the
      // frame computed here is dropped; the option keeps the text for the command to work out
      // later.
      if (ParseFrameArgument(text, 0.0, &frame) != FrameText::Invalid) return {};
      return "\"" + text + "\" is neither a frame index nor a time (62.5, m:s.f, h:m:s.f) nor a time code "
             "(hh:mm:ss:ff, hh:mm:ss;ff)";
    },
    "INDEX|TIME|TIMECODE");

const CLI::Validator kWholeNumber(
    [](std::string& text) -> std::string {
      int64_t n = 0;
      // Borrows the frame parser but lets only its index form through, so a time such as 62.5,
      // fine for --start, is refused here. The parser yields 64 bits, hence the upper bound:
      // 2147483648 is refused.
      if (ParseFrameArgument(text, 0, &n) == FrameText::Index && n <= INT_MAX) return {};
      return "\"" + text + "\" is not 0 or a positive whole number";
    },
    "N");

const CLI::Validator kPrefix(
    [](std::string& text) -> std::string {
      // PrefixProblem() gives the reason as a phrase, or an empty string when the prefix can be
      // used; the phrase is set between the quoted prefix and the hint about --out.
      const std::string problem = PrefixProblem(text);
      return problem.empty() ? std::string() : "\"" + text + "\" " + problem +
                                                   "; the pictures go into --out, the prefix only begins their names";
    },
    "P");

// --name: the template's form; what it gives for a file is checked once the
// file is open (a time needs its frame rate).
const CLI::Validator kNameTemplate(
    [](std::string& text) -> std::string {
      NamingSource source;
      // A time in the template can only be formed with a frame rate, so one is set. The naming
      // made here serves as a yes or no and is thrown away, so the 25 never reaches a file name.
      source.framesPerSecond = 25;
      std::string problem;
      if (CPictureNaming::Make(text, source, &problem)) return {};
      return "\"" + text + "\" " + problem;
    },
    "TEMPLATE");

}  // namespace

// Runs in a fixed order: define every command, answer --completion, parse, then turn the source
// into a track or title and run the one command parsed. The options write into the local structs
// below through references, so these must stay in scope until the command has run.
int main(int argc, char** argv) {
  InstallVideoCdSources();
  CLI::App app{"framvesta-cli: turn MPEG-1 and MPEG-2 video into still pictures"};
  // Exactly one command: with none, app.parse() throws and the catch block below answers.
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Show the help of every command");
  app.set_version_flag("--version", std::string("Framvesta ") + FRAMVESTA_VERSION, "Print the version and exit");
  // CLI11 copies the footer into a subcommand when it is added, so this has to come before the
  // first add_subcommand() for the commands to show the table too.
  app.footer(kExitCodes);

  InfoOptions info;
  CLI::App* infoCmd = app.add_subcommand("info", "Show what the video file holds");
  infoCmd->add_option("FILE", info.file, "The video file")->required();
  infoCmd->add_flag("--json", info.json, "Print one JSON object");
  infoCmd->add_flag("--damage", info.damage,
                    "Decode every frame and list the damaged pictures and why (with --json: the damage report "
                    "as \"damage\")");
  int infoTrack = 0;
  AddTrackOption(infoCmd, &infoTrack);
  DvdChoice infoDvd;
  AddDvdOptions(infoCmd, &infoDvd, false);

  DecodeOptions decode;
  CLI::App* decodeCmd = app.add_subcommand("decode", "Decode every frame, in display order, as raw planes");
  decodeCmd->add_option("FILE", decode.file, "The video file")->required();
  CLI::Option* yuvOpt = decodeCmd->add_option("--yuv", decode.yuv, "Write Y, Cb, Cr planes of each frame here (- for standard output)");
  CLI::Option* nullOpt = decodeCmd->add_flag("--null", decode.null, "Decode and discard the frames");
  // Refuses the two together; the case of neither is caught by the callback below.
  yuvOpt->excludes(nullOpt);
  decodeCmd->add_option("--start", decode.start, kStartHelp)->check(kFrameArgument);
  decodeCmd->add_option("--end", decode.end, kEndHelp)->check(kFrameArgument);
  decodeCmd->add_flag("--quiet", decode.quiet, "No progress or summary line");
  decodeCmd->add_flag("--verbose", decode.verbose,
                      "Name the instruction set the decoder's fast routines were built for (FRAMVESTA_CPU "
                      "chooses another)");
  decodeCmd->add_option("--report", decode.report,
                        "Write the damage report here: the damaged pictures per frame index and why (JSON)");
  int decodeTrack = 0;
  AddTrackOption(decodeCmd, &decodeTrack);
  DvdChoice decodeDvd;
  AddDvdOptions(decodeCmd, &decodeDvd, true);
  // Runs inside app.parse() once the values are stored. The throw therefore ends in the catch
  // block below like any other wrong argument, and main() returns kExitUsage.
  decodeCmd->callback([&] {
    if (!decode.null && decode.yuv.empty()) throw CLI::RequiredError("--yuv or --null");
  });

  ExtractOptions extract;
  CLI::App* extractCmd =
      app.add_subcommand("extract", "Write a range of frames as numbered JPEG, BMP or PNG files");
  extractCmd->add_option("FILE", extract.files,
                         "The video files; with several, each goes into a folder of its own in --out, named "
                         "after it (DIR/<stem>/)")
      ->required();
  extractCmd->add_option("--out", extract.out, "Target folder (created when missing)")->required()->check(NamesAFile());
  extractCmd->add_option("--prefix", extract.prefix, "File-name prefix (no '/')")->check(kPrefix);
  // The option pointers for --start and --end are kept because --range has to name them in its
  // exclusions.
  CLI::Option* startOpt =
      extractCmd->add_option("--start", extract.start, kStartHelp)
          ->check(kFrameArgument);
  CLI::Option* endOpt =
      extractCmd
          ->add_option("--end", extract.end,
                       kEndHelp)
          ->check(kFrameArgument);
  extractCmd
      ->add_option("--range", extract.ranges,
                   "A range A-B of frames (indices or times), as --start A --end B; repeat it for several "
                   "ranges, written in one walk of the file when they are in order")
      ->excludes(startOpt)
      ->excludes(endOpt);
  CLI::Option* every =
      extractCmd->add_option("--every", extract.every, "Write every N-th frame (0: every frame)")
          ->check(kWholeNumber);
  CLI::Option* intra =
      extractCmd->add_flag("--intra-only", extract.intraOnly, "Write intra-coded pictures only");
  // The exclusion goes by whether an option was given, not by its value: even --every 0, which
  // means every frame, is refused beside --intra-only.
  every->excludes(intra);
  CLI::Option* bmp = extractCmd->add_flag("--bmp", extract.bmp, "Write BMP files instead of JPEG");
  CLI::Option* png = extractCmd->add_flag("--png", extract.png, "Write lossless PNG files instead of JPEG");
  png->excludes(bmp);
  // The JPEG settings exclude both other formats, so a quality given with --png or --bmp is an
  // error rather than silently ignored.
  extractCmd->add_option("--jpeg-quality", extract.jpegQuality, "JPEG quality, 0 to 100")
      ->check(CLI::Range(0, 100))
      ->excludes(bmp)
      ->excludes(png);
  extractCmd
      ->add_flag("--jpeg-fast", extract.jpegFast,
                 "Faster JPEG encoding (integer DCT, standard Huffman tables): larger files, the same quality")
      ->excludes(bmp)
      ->excludes(png);
  extractCmd->add_option("--brightness", extract.brightness, "Brightness in percent, 0 to 200")
      ->check(CLI::Range(0, 200));
  const std::map<std::string, int> smoothNames{{"none", 0}, {"weak", 1}, {"normal", 2}, {"strong", 3}};
  // The transformer replaces the text before it is converted: "Strong" becomes 3, whatever its
  // case. It also accepts the mapped numbers themselves, so "3" gives the same.
  extractCmd->add_option("--smooth", extract.smoothing, "Smoothing: none, weak, normal or strong")
      ->transform(CLI::CheckedTransformer(smoothNames, CLI::ignore_case));
  AddStillOptions(extractCmd, extract.still);
  extractCmd->add_option("--report", extract.report,
                         "Write the damage report here: the damaged pictures per frame index and why (JSON)");
  AddThreadsOption(extractCmd, extract.threads, "Threads to decode and write with (default: the CPUs available)");
  extractCmd->add_flag("--quiet", extract.quiet, "No progress line");
  extractCmd->add_option("--name", extract.name,
                         "File names from a template (the extension is added): {prefix}, {frame} (6 digits; "
                         "{frame:N} N digits), {time} (hh-mm-ss.mmm), {timecode} (hh-mm-ss-ff), {type} (I, P, "
                         "B), {source} (the video file's stem); default {prefix}{frame}")
      ->check(kNameTemplate);
  extractCmd->add_option("--manifest", extract.manifest,
                         "Write the list of pictures written here (.json or .csv; see the end of this help)");
  extractCmd->add_flag("--tag", extract.tag,
                       "Write the source, frame, time and time code into each picture (PNG tEXt, JPEG "
                       "comment; BMP files have no place for it)");
  extractCmd->add_flag("--no-clobber", extract.noClobber,
                       "Keep every picture that is there already and write only the missing ones (to resume a "
                       "stopped run)");
  extractCmd->add_option("--progress", extract.progress,
                         "json: one JSON object a line on standard error (source, frames_done, frames_total, "
                         "pictures_written, elapsed), also when it is not a terminal")
      ->check(CLI::IsMember({"json"}));
  // Replaces the exit status table that extract took over from app, and is the text that the help
  // of --manifest points to.
  extractCmd->footer(kManifestHelp);
  int extractTrack = 0;
  AddTrackOption(extractCmd, &extractTrack);
  DvdChoice extractDvd;
  AddDvdOptions(extractCmd, &extractDvd, true);

  // Both calls must come before the parse and before the completion script is made, as they add
  // their commands to app; the functions they return are called only after parsing.
  const std::function<int()> runTool = AddToolCommands(app);
  const std::function<int()> runScenes = AddSceneCommands(app);

  // The shell completion scripts the build installs, made from the
  // definitions above (not listed in --help).
  if (argc == 3 && std::string(argv[1]) == "--completion") {
    // Answered before app.parse(), which knows no --completion option and would refuse it. An
    // empty script means the shell name was not recognised.
    const std::string script = CompletionScript(app, argv[2]);
    if (script.empty()) {
      std::cerr << "framvesta-cli: --completion takes bash, zsh or fish\n";
      return kExitUsage;
    }
    std::cout << script;
    return kExitDone;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Without an argument, get_subcommands() lists the commands that were parsed. --help and
    // --version also arrive as exceptions but with code 0, and go on to app.exit() below.
    if (app.get_subcommands().empty() && e.get_exit_code() != 0) {
      // No command was recognised: say which ones there are, plainly.
      std::string names;
      // With an empty filter the same call lists every command defined, parsed or not.
      for (const CLI::App* sub : app.get_subcommands({})) names += (names.empty() ? "" : ", ") + sub->get_name();
      // A first argument that begins with '-' is an option, not a mistyped command, so it gets the
      // other message; argc is tested first because argv[1] may not exist.
      if (argc > 1 && argv[1][0] != '-') {
        std::cerr << "framvesta-cli: unknown command \"" << argv[1] << "\"; the commands are " << names
                  << " (see --help)\n";
      } else {
        std::cerr << "framvesta-cli: a command is needed: " << names << " (see --help)\n";
      }
      return kExitUsage;
    }
    app.exit(e);  // prints the help or the error
    // CLI11 has error codes of its own; they are folded into kExitUsage so that the status agrees
    // with the table in the help.
    return e.get_exit_code() == 0 ? kExitDone : kExitUsage;
  }

  // A drive or a disc image stands for one of its tracks (a DVD for one of
  // its titles) from here on.
  if (infoCmd->parsed()) {
    // Takes the address of info.file so that the name can be replaced before RunInfo() reads it.
    // Any status but kExitDone ends the program with that status, and the command does not run.
    const int r = ResolveSourceOrReport(&info.file, infoTrack, infoDvd, &info.disc);
    return r != kExitDone ? r : RunInfo(info);
  }
  if (decodeCmd->parsed()) {
    const int r = ResolveSourceOrReport(&decode.file, decodeTrack, decodeDvd);
    return r != kExitDone ? r : RunDecode(decode);
  }
  if (extractCmd->parsed()) {
    // Extract takes several files, so it is handed the resolving step as a function of one file
    // name; the same --track and DVD choice apply whichever file it is called for.
    return RunExtractSources(extract, [&](std::string* file) { return ResolveSourceOrReport(file, extractTrack, extractDvd); });
  }
  // The test is >= 0 rather than non-zero because 0 is the status of a command that ran and
  // succeeded; only -1 passes on to the next group.
  if (const int status = runTool(); status >= 0) return status;
  if (const int status = runScenes(); status >= 0) return status;
  return kExitUsage;
}
