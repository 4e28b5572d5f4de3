// The flags of macroblock_type (ISO/IEC 13818-2 6.3.17.1, tables B.2 to B.8;
// ISO/IEC 11172-2 2.4.3.6), as the VLC tables give them and the macroblock
// layer tests them.
#pragma once

#include <cstdint>

enum : uint8_t {
  MB_INTRA = 1,                     // macroblock_intra
  MB_PATTERN = 2,                   // macroblock_pattern
  MB_MOTION_BACKWARD = 4,           // macroblock_motion_backward
  MB_MOTION_FORWARD = 8,            // macroblock_motion_forward
  MB_QUANT = 16,                    // macroblock_quant
  MB_WEIGHT_CODE = 32,              // spatial_temporal_weight_code_flag
  MB_PERMITTED_WEIGHT_CLASSES = 64, // permitted_spatial_temporal_weight_classes
};
