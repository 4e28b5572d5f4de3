// framvesta-cli: command-line front end over the core library. Parses the
// arguments with CLI11 and hands each command to its own function.
#include <CLI/CLI.hpp>

#include <climits>
#include <iostream>
#include <map>
#include <string>

#include "cli/CliCommands.h"
#include "extract/FrameNumberText.h"
#include "extract/PicturePrefix.h"
#include "cli/SceneCommands.h"
#include "cli/StillCliOptions.h"
#include "cli/ThreadsOption.h"
#include "cli/ToolCommands.h"
#include "drives/VideoCd.h"

namespace {

void AddTrackOption(CLI::App* command, int* track) {
  command->add_option("--track", *track,
                      "Of an optical drive or a Video CD image: the N-th MPEG track, counted from 1 "
                      "(default: the largest)")
      ->check(CLI::PositiveNumber);
}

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

// --start and --end: a frame index or a time, nothing else. The frame rate
// is not known yet; only the form is checked here.
const CLI::Validator kFrameArgument(
    [](std::string& text) -> std::string {
      int64_t frame = 0;
      if (ParseFrameArgument(text, 1.0, &frame) != FrameText::Invalid) return {};
      return "\"" + text + "\" is neither a frame index nor a time (m:s or h:m:s)";
    },
    "INDEX|TIME");

const CLI::Validator kWholeNumber(
    [](std::string& text) -> std::string {
      int64_t n = 0;
      if (ParseFrameArgument(text, 0, &n) == FrameText::Index && n <= INT_MAX) return {};
      return "\"" + text + "\" is not 0 or a positive whole number";
    },
    "N");

const CLI::Validator kPrefix(
    [](std::string& text) -> std::string {
      const std::string problem = PrefixProblem(text);
      return problem.empty() ? std::string() : "\"" + text + "\" " + problem +
                                                   "; the pictures go into --out, the prefix only begins their names";
    },
    "P");

}  // namespace

int main(int argc, char** argv) {
  InstallVideoCdSources();
  CLI::App app{"framvesta-cli: turn MPEG-1 and MPEG-2 video into still pictures"};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Show the help of every command");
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

  DecodeOptions decode;
  CLI::App* decodeCmd = app.add_subcommand("decode", "Decode every frame, in display order, as raw planes");
  decodeCmd->add_option("FILE", decode.file, "The video file")->required();
  CLI::Option* yuvOpt = decodeCmd->add_option("--yuv", decode.yuv, "Write Y, Cb, Cr planes of each frame here (- for standard output)");
  CLI::Option* nullOpt = decodeCmd->add_flag("--null", decode.null, "Decode and discard the frames");
  yuvOpt->excludes(nullOpt);
  decodeCmd->add_option("--start", decode.start, "First frame: an index, or a time m:s or h:m:s")->check(kFrameArgument);
  decodeCmd->add_option("--end", decode.end, "Last frame: an index, or a time m:s or h:m:s (clamped to the last frame)")->check(kFrameArgument);
  decodeCmd->add_flag("--quiet", decode.quiet, "No progress or summary line");
  decodeCmd->add_flag("--verbose", decode.verbose,
                      "Name the instruction set the decoder's fast routines were built for (FRAMVESTA_CPU "
                      "chooses another)");
  decodeCmd->add_option("--report", decode.report,
                        "Write the damage report here: the damaged pictures per frame index and why (JSON)");
  int decodeTrack = 0;
  AddTrackOption(decodeCmd, &decodeTrack);
  decodeCmd->callback([&] {
    if (!decode.null && decode.yuv.empty()) throw CLI::RequiredError("--yuv or --null");
  });

  ExtractOptions extract;
  CLI::App* extractCmd =
      app.add_subcommand("extract", "Write a range of frames as numbered JPEG, BMP or PNG files");
  extractCmd->add_option("FILE", extract.file, "The video file")->required();
  extractCmd->add_option("--out", extract.out, "Target folder (created when missing)")->required();
  extractCmd->add_option("--prefix", extract.prefix, "File-name prefix (no '/')")->check(kPrefix);
  CLI::Option* startOpt =
      extractCmd->add_option("--start", extract.start, "First frame: an index, or a time m:s or h:m:s")
          ->check(kFrameArgument);
  CLI::Option* endOpt =
      extractCmd
          ->add_option("--end", extract.end,
                       "Last frame: an index, or a time m:s or h:m:s (clamped to the last frame)")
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
  every->excludes(intra);
  CLI::Option* bmp = extractCmd->add_flag("--bmp", extract.bmp, "Write BMP files instead of JPEG");
  CLI::Option* png = extractCmd->add_flag("--png", extract.png, "Write lossless PNG files instead of JPEG");
  png->excludes(bmp);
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
  extractCmd->add_option("--smooth", extract.smoothing, "Smoothing: none, weak, normal or strong")
      ->transform(CLI::CheckedTransformer(smoothNames, CLI::ignore_case));
  AddStillOptions(extractCmd, extract.still);
  extractCmd->add_option("--report", extract.report,
                         "Write the damage report here: the damaged pictures per frame index and why (JSON)");
  AddThreadsOption(extractCmd, extract.threads, "Threads to decode and write with (default: the CPUs available)");
  extractCmd->add_flag("--quiet", extract.quiet, "No progress line");
  int extractTrack = 0;
  AddTrackOption(extractCmd, &extractTrack);

  const std::function<int()> runTool = AddToolCommands(app);
  const std::function<int()> runScenes = AddSceneCommands(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (app.get_subcommands().empty() && e.get_exit_code() != 0) {
      // No command was recognised: say which ones there are, plainly.
      std::string names;
      for (const CLI::App* sub : app.get_subcommands({})) names += (names.empty() ? "" : ", ") + sub->get_name();
      if (argc > 1 && argv[1][0] != '-') {
        std::cerr << "framvesta-cli: unknown command \"" << argv[1] << "\"; the commands are " << names
                  << " (see --help)\n";
      } else {
        std::cerr << "framvesta-cli: a command is needed: " << names << " (see --help)\n";
      }
      return kExitUsage;
    }
    app.exit(e);  // prints the help or the error
    return e.get_exit_code() == 0 ? kExitDone : kExitUsage;
  }

  // A drive or a disc image stands for one of its tracks from here on.
  if (infoCmd->parsed()) {
    const int r = ResolveSourceOrReport(&info.file, infoTrack);
    return r != kExitDone ? r : RunInfo(info);
  }
  if (decodeCmd->parsed()) {
    const int r = ResolveSourceOrReport(&decode.file, decodeTrack);
    return r != kExitDone ? r : RunDecode(decode);
  }
  if (extractCmd->parsed()) {
    const int r = ResolveSourceOrReport(&extract.file, extractTrack);
    return r != kExitDone ? r : RunExtract(extract);
  }
  if (const int status = runTool(); status >= 0) return status;
  if (const int status = runScenes(); status >= 0) return status;
  return kExitUsage;
}
