// The still options on the command line: one set of names and help texts
// for every command that takes them.
#include "cli/StillCliOptions.h"

#include <CLI/CLI.hpp>

#include <map>
#include <string>

// Registers the still options on a command, bound to the caller's StillOptions. CLI11 keeps
// references to these fields and fills them when the command line is parsed, so the object must
// live until then. An option left out does not touch its field, so the defaults named in the help
// texts are the values the object starts with.
void AddStillOptions(CLI::App* cmd, StillOptions& still) {
  // These names also stand in the help text and in option_text; a new mode goes into all three.
  const std::map<std::string, ColourMode> colourNames{
      {"part", ColourMode::Classic}, {"bt601", ColourMode::Bt601}, {"auto", ColourMode::Auto}};
  cmd->add_option("--colours", still.colours,
                  "Colour conversion: part (the program's own, the default), bt601 (studio range to full "
                  "range with the BT.601 matrix, as players show it) or auto (the matrix the stream names, "
                  "else BT.601)")
      ->transform(CLI::CheckedTransformer(colourNames, CLI::ignore_case))
      ->option_text("part|bt601|auto");
  // CheckedTransformer turns a name into its enum value and refuses words outside the map. With
  // ignore_case, "Blend" is taken as "blend".
  const std::map<std::string, DeinterlaceMode> deinterlaceNames{{"off", DeinterlaceMode::Off},
                                                                {"blend", DeinterlaceMode::Blend},
                                                                {"field", DeinterlaceMode::Field},
                                                                {"adaptive", DeinterlaceMode::Adaptive}};
  cmd->add_option("--deinterlace", still.deinterlace,
                  "Interlaced frames: off (the default), blend (mix the fields), field (the first field, the "
                  "other interpolated) or adaptive (both fields where still, interpolated where moving)")
      ->transform(CLI::CheckedTransformer(deinterlaceNames, CLI::ignore_case))
      ->option_text("off|blend|field|adaptive");
  cmd->add_flag("--square-pixels", still.squarePixels,
                "Resample each frame to square pixels from the stream's display aspect ratio");
}

