// Builds small MPEG-1 / MPEG-2 video streams bit by bit for what no encoder
// at hand produces: field pictures, D pictures, data partitioning and SNR
// scalability. Pictures are made of flat blocks whose intra DC values are
// chosen by the test, so the expected samples follow from ISO/IEC 13818-2
// by hand: a DC-only intra block with predictor p reconstructs to 128 + p
// everywhere (coefficient 8p, inverse DCT p, plus the intra offset 128).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/BitWriter.h"

struct StreamBuilder {
  BitWriter w;
  bool mpeg2 = true;

  // dct_dc_size_luminance / chrominance codes (Tables B.12, B.13).
  static const char* DcSizeCode(int size, bool luma) {
    static const char* kLuma[] = {"100", "00", "01", "101", "110", "1110", "11110", "111110"};
    static const char* kChroma[] = {"00", "01", "10", "110", "1110", "11110", "111110", "1111110"};
    return luma ? kLuma[size] : kChroma[size];
  }
  // dct_dc_size and dct_dc_differential for a DC difference d (7.2.1).
  void DcDifferential(int d, bool luma) {
    int size = 0;
    for (int m = d < 0 ? -d : d; m; m >>= 1) ++size;
    w.PutBits(DcSizeCode(size, luma));
    if (size) w.Put(static_cast<uint32_t>(d > 0 ? d : d + (1 << size) - 1), size);
  }

  // scalable: -1 none, else the coded scalable_mode (0 data partitioning, 1
  // spatial, 2 SNR).
  void Sequence(int width, int height, bool progressive, int chroma = 1, int scalable = -1, int layerId = 0) {
    w.StartCode(0xB3);
    w.Put(width, 12);
    w.Put(height, 12);
    w.Put(1, 4);      // aspect_ratio_information: square samples
    w.Put(3, 4);      // frame_rate_code: 25
    w.Put(2000, 18);  // bit_rate_value
    w.Put(1, 1);      // marker
    w.Put(20, 10);    // vbv_buffer_size_value
    w.Put(0, 1);      // constrained_parameters_flag
    w.Put(0, 1);      // load_intra_quantiser_matrix
    w.Put(0, 1);      // load_non_intra_quantiser_matrix
    if (!mpeg2) return;
    w.StartCode(0xB5);
    w.Put(1, 4);  // sequence extension
    w.Put(0x48, 8);
    w.Put(progressive ? 1 : 0, 1);
    w.Put(chroma, 2);
    w.Put(0, 2);
    w.Put(0, 2);
    w.Put(0, 12);
    w.Put(1, 1);
    w.Put(0, 8);
    w.Put(0, 1);  // low_delay
    w.Put(0, 2);
    w.Put(0, 5);
    if (scalable >= 0) {
      w.StartCode(0xB5);
      w.Put(5, 4);  // sequence scalable extension
      w.Put(scalable, 2);
      w.Put(layerId, 4);
    }
  }

  void Gop() {
    w.StartCode(0xB8);
    w.Put(0, 1);   // drop_frame_flag
    w.Put(0, 5);   // hours
    w.Put(0, 6);   // minutes
    w.Put(1, 1);   // marker
    w.Put(0, 6);   // seconds
    w.Put(0, 6);   // pictures
    w.Put(1, 1);   // closed_gop
    w.Put(0, 1);   // broken_link
  }

  // Picture header, and for MPEG-2 the picture coding extension with
  // f_code 1 for the forward vectors.
  void Picture(int temporalReference, int type, int structure = 3, bool topFieldFirst = true,
               bool framePredFrameDct = true) {
    w.StartCode(0x00);
    w.Put(temporalReference, 10);
    w.Put(type, 3);
    w.Put(0xFFFF, 16);  // vbv_delay
    if (type == 2 || type == 3) {
      w.Put(0, 1);                // full_pel_forward_vector
      w.Put(mpeg2 ? 7 : 1, 3);    // forward_f_code
    }
    if (type == 3) {
      w.Put(0, 1);
      w.Put(mpeg2 ? 7 : 1, 3);
    }
    w.Put(0, 1);  // extra_bit_picture
    if (!mpeg2) return;
    w.StartCode(0xB5);
    w.Put(8, 4);  // picture coding extension
    w.Put(1, 4);
    w.Put(1, 4);
    w.Put(type == 3 ? 1 : 15, 4);
    w.Put(type == 3 ? 1 : 15, 4);
    w.Put(0, 2);  // intra_dc_precision
    w.Put(structure, 2);
    w.Put(structure == 3 ? (topFieldFirst ? 1 : 0) : 0, 1);
    w.Put(framePredFrameDct ? 1 : 0, 1);
    w.Put(0, 1);  // concealment_motion_vectors
    w.Put(0, 1);  // q_scale_type
    w.Put(0, 1);  // intra_vlc_format
    w.Put(0, 1);  // alternate_scan
    w.Put(0, 1);  // repeat_first_field
    w.Put(0, 1);  // chroma_420_type
    w.Put(structure == 3 && framePredFrameDct ? 1 : 0, 1);  // progressive_frame
    w.Put(0, 1);  // composite_display_flag
  }

  // Slice header; priorityBreakpoint >= 0 writes the data-partitioning field.
  void Slice(int row, int quantiserScaleCode = 1, int priorityBreakpoint = -1) {
    w.StartCode(static_cast<uint8_t>(row + 1));
    if (priorityBreakpoint >= 0) w.Put(priorityBreakpoint, 7);
    w.Put(quantiserScaleCode, 5);
    w.Put(0, 1);  // extra_bit_slice
  }

  // The blocks of an intra macroblock whose luminance and chrominance DC
  // predictors move by the given differences at their first block.
  void IntraBlocks(int lumaDelta, int cbDelta = 0, int crDelta = 0, bool dPicture = false) {
    for (int b = 0; b < 6; ++b) {
      const int d = b == 0 ? lumaDelta : b == 4 ? cbDelta : b == 5 ? crDelta : 0;
      DcDifferential(d, b < 4);
      if (!dPicture) w.PutBits("10");  // end_of_block (Table B.14)
    }
  }
  // macroblock_address_increment 1, macroblock_type intra (I or D table).
  void IntraMacroblock(int lumaDelta, int cbDelta = 0, int crDelta = 0, bool dPicture = false) {
    w.PutBits("1");
    w.PutBits("1");
    IntraBlocks(lumaDelta, cbDelta, crDelta, dPicture);
    if (dPicture) w.PutBits("1");  // end_of_macroblock
  }

  std::vector<uint8_t> Finish() {
    w.StartCode(0xB7);
    return w.Bytes();
  }
};
