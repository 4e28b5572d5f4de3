// Names of the decoder's result codes.
#include "decoder/input/MpegTypes.h"

// Maps a result code to a string literal through one switch, so the returned pointer stays valid
// for the whole run and must not be freed.
const char* MpegResultName(int32_t code) {
  switch (code) {
    case MPEG_OK: return "ok";
    case MPEG_END: return "end of data";
    case MPEG_E_NO_PICTURE: return "no picture";
    case MPEG_E_STATE: return "operation not allowed in this state";
    case MPEG_E_FILE: return "file cannot be opened or positioned";
    case MPEG_E_MEMORY: return "out of memory";
    case MPEG_E_STREAM: return "not a usable MPEG video stream";
    case MPEG_E_POSITION: return "position cannot be re-entered";
    case MPEG_E_READ: return "read error";
    case MPEG_E_UNSUPPORTED: return "unsupported stream";
    case MPEG_E_PAST_END: return "past the last frame";
    case MPEG_E_LAYERS: return "layers out of step";
    case MPEG_RETRYING: return "retrying";
    case MPEG_CLOSED: return "closed";
    // The parameter is a plain int32_t, so a value outside MpegResult, such as -1, lands here and
    // the caller never gets null.
    default: return "unknown result";
  }
}
