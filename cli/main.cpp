// framvesta-cli: command-line front end over the core library. Parses the
// arguments with CLI11 and hands each command to its own function.
#include <CLI/CLI.hpp>

#include "CliCommands.h"

int main(int argc, char** argv) {
  CLI::App app{"framvesta-cli: turn MPEG-1 and MPEG-2 video into still pictures"};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Show the help of every command");

  InfoOptions info;
  CLI::App* infoCmd = app.add_subcommand("info", "Show what the video file holds");
  infoCmd->add_option("FILE", info.file, "The video file")->required();
  infoCmd->add_flag("--json", info.json, "Print one JSON object");

  DecodeOptions decode;
  CLI::App* decodeCmd = app.add_subcommand("decode", "Decode every frame, in display order, as raw planes");
  decodeCmd->add_option("FILE", decode.file, "The video file")->required();
  CLI::Option* yuvOpt = decodeCmd->add_option("--yuv", decode.yuv, "Write Y, Cb, Cr planes of each frame here (- for standard output)");
  CLI::Option* nullOpt = decodeCmd->add_flag("--null", decode.null, "Decode and discard the frames");
  yuvOpt->excludes(nullOpt);
  decodeCmd->add_flag("--quiet", decode.quiet, "No progress or summary line");
  decodeCmd->callback([&] {
    if (!decode.null && decode.yuv.empty()) throw CLI::RequiredError("--yuv or --null");
  });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    app.exit(e);  // prints the help or the error
    return e.get_exit_code() == 0 ? kExitDone : kExitUsage;
  }

  if (infoCmd->parsed()) return RunInfo(info);
  if (decodeCmd->parsed()) return RunDecode(decode);
  return kExitUsage;
}
