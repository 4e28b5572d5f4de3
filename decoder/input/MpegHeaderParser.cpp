// Header parsing above the slice layer: sequence header, GOP header and
// picture header (ISO/IEC 11172-2 clause 2.4.2, ISO/IEC 13818-2 clause 6.2.2
// and 6.2.3) and the extensions of ISO/IEC 13818-2 clause 6.2.2.3 to 6.2.3.6.
// Every field is peeked and then consumed; a field that cannot be read is 0
// and the reader status, checked at the end of each header, tells why.
#include <cmath>

#include "decoder/input/MpegLayer.h"
#include "decoder/input/StartCodes.h"
#include "decoder/picture/VlcTables.h"

namespace {

// Turns a two's-complement field of the given width into a signed value: flipping the sign bit and
// subtracting its weight moves the upper half of the range below zero. With 16 bits, 0xFFFF
// becomes 0x7FFF, and 0x7FFF - 0x8000 is -1; 5 stays 5. v must have no bits set above that width,
// which holds for the values ReadField delivers here.
int32_t SignExtend(uint32_t v, int bits) {
  const uint32_t sign = 1u << (bits - 1);
  return static_cast<int32_t>((v ^ sign) - sign);
}

}  // namespace

// Consumes n bits and returns them, or returns 0 without advancing when the peek fails. Since 0 is
// also a legal field value, a caller learns of a failure only from the reader status. This is why
// the parsers read straight through their fields and check once at the end.
uint32_t CMpegLayer::ReadField(int32_t n) {
  int32_t ok;
  // The choice depends on the bits already used as well as on the width: 3 bits at bitPos 5 reach
  // bit 8 and take the short peek, while 12 bits at bitPos 5 reach bit 17 and need the longer one.
  const uint32_t v = n + reader.bitPos <= 16 ? reader.PeekBitsShort(n, &ok) : reader.PeekBits(n, &ok);
  if (ok != 1) return 0;
  reader.AdvanceBits(n);
  return v;
}

// Fills all 64 entries whatever happens: after a failed read the remaining entries become 0, so
// the matrix is usable only if the status is still good. The callers drop the result and depend on
// that later status check.
MpegResult CMpegLayer::ReadMatrix(uint8_t* matrix) {
  // The matrix comes in zigzag scan order (ISO/IEC 13818-2 6.3.11).
  for (int i = 0; i < 64; ++i) matrix[kZigZagScan[i]] = static_cast<uint8_t>(ReadField(8));
  return reader.status;
}

// Turns the reader status into the layer state at the end of a header. Data that ends inside a
// header marks the stream as bad but returns MPEG_END; another failure marks a read error and
// passes the reader's own code on. On success the state keeps its earlier value.
MpegResult CMpegLayer::EndCheck() {
  const MpegResult s = reader.status;
  if (s == MPEG_OK) return MPEG_OK;
  if (s == MPEG_END) {
    state = MPEG_E_STREAM;
    return MPEG_END;
  }
  state = MPEG_E_READ;
  return s;
}

// The extension loops stop at a foreign start code with a good status, which gives MPEG_OK here.
// If the data ends during the search for the next start code, the result is not MPEG_OK even
// though the fields of the header before it have been stored.
MpegResult CMpegLayer::ExtensionLoopEnd() { return EndCheck(); }

// 6.2.2.1 sequence_header.
MpegResult CMpegLayer::ParseSequenceHeader() {
  MpegHeaders& h = headers;
  // These flags tell whether an extension followed this sequence header. The extension fields
  // themselves keep the values of an earlier header, so a reader of those fields has to look at
  // the flag first.
  h.hasSequenceExtension = h.hasSequenceDisplayExtension = h.hasSequenceScalableExtension = 0;
  h.horizontal_size = static_cast<uint16_t>(ReadField(12));
  h.vertical_size = static_cast<uint16_t>(ReadField(12));
  h.aspect_ratio_information = static_cast<uint8_t>(ReadField(4));
  h.frame_rate_code = static_cast<uint8_t>(ReadField(4));
  h.bit_rate = ReadField(18);
  ReadField(1);  // marker_bit
  h.vbv_buffer_size = ReadField(10);
  h.constrained_parameters_flag = static_cast<uint8_t>(ReadField(1));
  h.load_intra_quantiser_matrix = static_cast<uint8_t>(ReadField(1));
  if (h.load_intra_quantiser_matrix) {
    ReadMatrix(h.intra_quantiser_matrix);
  } else {
    // Without a matrix in the header the default comes back, so a matrix loaded by an earlier
    // sequence or picture does not outlive a new sequence header.
    for (int i = 0; i < 64; ++i) h.intra_quantiser_matrix[i] = kDefaultIntraQuantiserMatrix[i];
  }
  h.load_non_intra_quantiser_matrix = static_cast<uint8_t>(ReadField(1));
  if (h.load_non_intra_quantiser_matrix) {
    ReadMatrix(h.non_intra_quantiser_matrix);
  } else {
    for (int i = 0; i < 64; ++i) h.non_intra_quantiser_matrix[i] = 16;
  }
  h.load_chroma_intra_quantiser_matrix = 0;
  h.load_chroma_non_intra_quantiser_matrix = 0;
  // A sequence header has no chroma matrices of its own, so chroma follows luma until a quant
  // matrix extension changes it. This copy has to come after both luma matrices are final.
  for (int i = 0; i < 64; ++i) {
    h.chroma_intra_quantiser_matrix[i] = h.intra_quantiser_matrix[i];
    h.chroma_non_intra_quantiser_matrix[i] = h.non_intra_quantiser_matrix[i];
  }
  // This rate stands for a stream without a sequence extension; ParseSequenceExtension replaces it
  // when one follows.
  frameRate = MpegFrameRate(h.frame_rate_code);
  const MpegResult r = EndCheck();
  if (r != MPEG_OK) return r;
  return ParseSequenceExtensions();
}

// Extension and user data after a sequence header or a GOP header
// (6.2.2.2 extension_and_user_data(0) and (1)).
MpegResult CMpegLayer::ParseSequenceExtensions() {
  // Skips whatever is left before the next start code, such as the 5 bits that remain in the last
  // byte after the 27 bits of a GOP header.
  reader.NextStartCode();
  while (reader.status == MPEG_OK) {
    int32_t ok;
    // The code is only peeked, so the one that ends the loop stays unread for whoever continues
    // from here.
    const uint32_t code = reader.Peek32(&ok);
    if (ok != 1) break;
    if (code == kExtensionStartCode) {
      reader.Read32();
      const uint32_t id = ReadField(4);
      // A failed read would give id 0, so the status is tested before the id is used.
      if (reader.status != MPEG_OK) break;
      if (id == 1) {
        ParseSequenceExtension();
      } else if (id == 2) {
        ParseSequenceDisplayExtension();
      } else if (id == 5) {
        // Only this result is looked at: an unsupported mode leaves the reader status good, so the
        // loop would otherwise carry on. Read failures in the other parsers show in the status
        // that the loop tests.
        if (ParseSequenceScalableExtension() == MPEG_E_UNSUPPORTED) return MPEG_E_UNSUPPORTED;
      }
    } else if (code == kUserDataStartCode) {
      // Consuming the code lets the next search start behind it; the user data itself is skipped.
      reader.Read32();
    } else {
      break;
    }
    reader.NextStartCode();
  }
  return ExtensionLoopEnd();
}

// 6.2.2.3 sequence_extension.
MpegResult CMpegLayer::ParseSequenceExtension() {
  MpegHeaders& h = headers;
  h.hasSequenceExtension = 1;
  isMpeg2 = true;
  // 0 means no scalability. A scalable extension later in the same loop stores 1 to 4 instead.
  h.scalableMode = 0;
  h.layer_id = 0;
  h.profile_and_level_indication = static_cast<uint8_t>(ReadField(8));
  h.progressive_sequence = static_cast<uint8_t>(ReadField(1));
  h.chroma_format = static_cast<uint8_t>(ReadField(2));
  const uint32_t hExt = ReadField(2);
  const uint32_t vExt = ReadField(2);
  // The extension supplies bits 12 and 13 of each size. A width of 5000 arrives as 904 in the
  // header and 1 here: 904 + 4096. Masking the old value first keeps a repeated extension from
  // mixing in upper bits set before.
  h.horizontal_size = static_cast<uint16_t>((h.horizontal_size & 0x0FFF) | (hExt << 12));
  h.vertical_size = static_cast<uint16_t>((h.vertical_size & 0x0FFF) | (vExt << 12));
  const uint32_t bitRateExt = ReadField(12);
  ReadField(1);  // marker_bit
  const uint32_t vbvExt = ReadField(8);
  h.low_delay = static_cast<uint8_t>(ReadField(1));
  h.frame_rate_extension_n = static_cast<uint16_t>(ReadField(2));
  h.frame_rate_extension_d = static_cast<uint16_t>(ReadField(5));
  // The same joining for the bit rate, with 18 low bits and 12 high ones: 50000 in the header and
  // 1 here give 50000 + 262144 = 312144.
  h.bit_rate = (h.bit_rate & 0x3FFFF) + (bitRateExt << 18);
  h.vbv_buffer_size = (h.vbv_buffer_size & 0x3FF) + (vbvExt << 10);
  // Computed afresh from the code rather than by scaling frameRate, so a repeated extension does
  // not apply the factor twice. Both fields are stored less one: n = 1 and d = 2 turn 30 into 20,
  // and n = d = 0 leaves the rate alone. The divisor is at least 1.
  frameRate = MpegFrameRate(h.frame_rate_code) * (h.frame_rate_extension_n + 1.0) /
              (h.frame_rate_extension_d + 1.0);
  return reader.status;
}

// 6.2.2.4 sequence_display_extension.
MpegResult CMpegLayer::ParseSequenceDisplayExtension() {
  MpegHeaders& h = headers;
  h.hasSequenceDisplayExtension = 1;
  h.video_format = static_cast<uint8_t>(ReadField(3));
  h.colour_description = static_cast<uint8_t>(ReadField(1));
  // When the flag is 0 the three colour fields keep what an earlier extension stored.
  if (h.colour_description) {
    h.colour_primaries = static_cast<uint8_t>(ReadField(8));
    h.transfer_characteristics = static_cast<uint8_t>(ReadField(8));
    h.matrix_coefficients = static_cast<uint8_t>(ReadField(8));
  }
  h.display_horizontal_size = static_cast<uint16_t>(ReadField(14));
  ReadField(1);  // marker_bit
  h.display_vertical_size = static_cast<uint16_t>(ReadField(14));
  return reader.status;
}

// 6.2.2.5 sequence_scalable_extension.
MpegResult CMpegLayer::ParseSequenceScalableExtension() {
  MpegHeaders& h = headers;
  h.hasSequenceScalableExtension = 1;
  // The coded values 0 to 3 are stored as 1 to 4, which leaves 0 for a stream without this
  // extension.
  h.scalableMode = static_cast<uint8_t>(ReadField(2) + 1);
  h.layer_id = static_cast<uint8_t>(ReadField(4));
  // Mode 2 is spatial scalability, the only one that carries the lower layer's size and
  // subsampling factors.
  if (h.scalableMode == 2) {
    h.lower_layer_prediction_horizontal_size = static_cast<uint16_t>(ReadField(14));
    ReadField(1);  // marker_bit
    h.lower_layer_prediction_vertical_size = static_cast<uint16_t>(ReadField(14));
    h.horizontal_subsampling_factor_m = static_cast<uint8_t>(ReadField(5));
    h.horizontal_subsampling_factor_n = static_cast<uint8_t>(ReadField(5));
    h.vertical_subsampling_factor_m = static_cast<uint8_t>(ReadField(5));
    h.vertical_subsampling_factor_n = static_cast<uint8_t>(ReadField(5));
  } else if (h.scalableMode == 4) {
    // Temporal scalability ends the header parse: ParseSequenceExtensions hands this code on to
    // its caller.
    state = MPEG_E_UNSUPPORTED;
    return MPEG_E_UNSUPPORTED;
  }
  return reader.status;
}

// 6.2.2.6 group_of_pictures_header.
MpegResult CMpegLayer::ParseGopHeader() {
  // The reader must stand just behind the group start code. The fields go straight into the
  // layer's time code, so a failed parse leaves it partly overwritten; RecoverGopContext clears
  // timeCodeValid in that case. Setting that flag after a good parse is left to the caller.
  MpegTimeCode& tc = headers.timeCode;
  tc.drop_frame_flag = static_cast<uint8_t>(ReadField(1));
  tc.time_code_hours = static_cast<uint8_t>(ReadField(5));
  tc.time_code_minutes = static_cast<uint8_t>(ReadField(6));
  ReadField(1);  // marker_bit
  tc.time_code_seconds = static_cast<uint8_t>(ReadField(6));
  tc.time_code_pictures = static_cast<uint8_t>(ReadField(6));
  tc.closed_gop = static_cast<uint8_t>(ReadField(1));
  tc.broken_link = static_cast<uint8_t>(ReadField(1));
  const MpegResult r = EndCheck();
  if (r != MPEG_OK) return r;
  return ParseSequenceExtensions();
}

// 6.2.3 picture_header.
MpegResult CMpegLayer::ParsePictureHeader() {
  MpegHeaders& h = headers;
  h.hasPictureCodingExtension = h.hasPictureDisplayExtension = 0;
  h.hasPictureSpatialScalableExtension = h.hasCopyrightExtension = 0;
  h.hasQuantMatrixExtension = 0;
  // Taken before the first field is read, so it marks the byte after the picture start code.
  // RecoverGopContext steps back 4 bytes from here to reach the start code, and the frame index
  // uses this place as its key.
  position.offset = reader.GetPosition(&position.packet);
  h.temporal_reference = static_cast<int16_t>(ReadField(10));
  h.picture_coding_type = static_cast<uint8_t>(ReadField(3));
  h.vbv_delay = static_cast<uint16_t>(ReadField(16));
  if (h.picture_coding_type == PICTURE_P || h.picture_coding_type == PICTURE_B) {
    h.full_pel_forward_vector = static_cast<uint8_t>(ReadField(1));
    h.forward_f_code = static_cast<uint8_t>(ReadField(3));
  }
  if (h.picture_coding_type == PICTURE_B) {
    h.full_pel_backward_vector = static_cast<uint8_t>(ReadField(1));
    h.backward_f_code = static_cast<uint8_t>(ReadField(3));
  }
  const MpegResult r = EndCheck();
  if (r != MPEG_OK) return r;
  // extra_bit_picture / extra_information_picture; each round consumes 9
  // bits, so the loop ends at the latest with the data.
  while (reader.status == MPEG_OK) {
    int32_t ok;
    const uint32_t extra = reader.PeekBitsShort(1, &ok);
    // A 0 bit ends the extra information and is left unread; the search for the next start code
    // passes over it.
    if (ok != 1 || extra == 0) break;
    reader.AdvanceBits(1);
    ReadField(8);
  }
  return ParsePictureExtensions();
}

// Extension and user data after a picture header (6.2.2.2
// extension_and_user_data(2)).
MpegResult CMpegLayer::ParsePictureExtensions() {
  reader.NextStartCode();
  while (reader.status == MPEG_OK) {
    int32_t ok;
    const uint32_t code = reader.Peek32(&ok);
    if (ok != 1) break;
    if (code == kExtensionStartCode) {
      reader.Read32();
      const uint32_t id = ReadField(4);
      if (reader.status != MPEG_OK) break;
      // The parsers' results are dropped because the loop condition tests the reader status. An
      // unknown id needs no handling: the next start code search skips its contents.
      switch (id) {
        case 3: ParseQuantMatrixExtension(); break;
        case 4: ParseCopyrightExtension(); break;
        case 7: ParsePictureDisplayExtension(); break;
        case 8: ParsePictureCodingExtension(); break;
        case 9: ParsePictureSpatialScalableExtension(); break;
        case 10: return MPEG_E_UNSUPPORTED;  // picture temporal scalable extension
        default: break;
      }
    } else if (code == kUserDataStartCode) {
      reader.Read32();
    } else {
      break;
    }
    reader.NextStartCode();
  }
  return ExtensionLoopEnd();
}

// 6.2.3.1 picture_coding_extension.
MpegResult CMpegLayer::ParsePictureCodingExtension() {
  MpegHeaders& h = headers;
  h.hasPictureCodingExtension = 1;
  // The first index is the direction, forward then backward; the second is the component,
  // horizontal then vertical.
  h.f_code[0][0] = static_cast<uint8_t>(ReadField(4));
  h.f_code[0][1] = static_cast<uint8_t>(ReadField(4));
  h.f_code[1][0] = static_cast<uint8_t>(ReadField(4));
  h.f_code[1][1] = static_cast<uint8_t>(ReadField(4));
  h.intra_dc_precision = static_cast<uint8_t>(ReadField(2));
  h.picture_structure = static_cast<uint8_t>(ReadField(2));
  h.top_field_first = static_cast<uint8_t>(ReadField(1));
  h.frame_pred_frame_dct = static_cast<uint8_t>(ReadField(1));
  h.concealment_motion_vectors = static_cast<uint8_t>(ReadField(1));
  h.q_scale_type = static_cast<uint8_t>(ReadField(1));
  h.intra_vlc_format = static_cast<uint8_t>(ReadField(1));
  h.alternate_scan = static_cast<uint8_t>(ReadField(1));
  h.repeat_first_field = static_cast<uint8_t>(ReadField(1));
  h.chroma_420_type = static_cast<uint8_t>(ReadField(1));
  h.progressive_frame = static_cast<uint8_t>(ReadField(1));
  h.composite_display_flag = static_cast<uint8_t>(ReadField(1));
  if (h.composite_display_flag) {
    h.v_axis = static_cast<uint8_t>(ReadField(1));
    h.field_sequence = static_cast<uint8_t>(ReadField(3));
    h.sub_carrier = static_cast<uint8_t>(ReadField(1));
    h.burst_amplitude = static_cast<uint8_t>(ReadField(7));
    h.sub_carrier_phase = static_cast<uint8_t>(ReadField(8));
  }
  return reader.status;
}

// 6.2.3.2 quant_matrix_extension.
MpegResult CMpegLayer::ParseQuantMatrixExtension() {
  MpegHeaders& h = headers;
  h.hasQuantMatrixExtension = 1;
  // The flag is stored and tested in one step. A 0, which is also what a failed read gives, leaves
  // the current matrix in force.
  if ((h.load_intra_quantiser_matrix = static_cast<uint8_t>(ReadField(1)))) {
    ReadMatrix(h.intra_quantiser_matrix);
    // A new luma matrix replaces the chroma one too. The chroma matrices are read further down, so
    // one sent in the same extension overrides this copy.
    for (int i = 0; i < 64; ++i) h.chroma_intra_quantiser_matrix[i] = h.intra_quantiser_matrix[i];
  }
  if ((h.load_non_intra_quantiser_matrix = static_cast<uint8_t>(ReadField(1)))) {
    ReadMatrix(h.non_intra_quantiser_matrix);
    for (int i = 0; i < 64; ++i) {
      h.chroma_non_intra_quantiser_matrix[i] = h.non_intra_quantiser_matrix[i];
    }
  }
  if ((h.load_chroma_intra_quantiser_matrix = static_cast<uint8_t>(ReadField(1)))) {
    ReadMatrix(h.chroma_intra_quantiser_matrix);
  }
  if ((h.load_chroma_non_intra_quantiser_matrix = static_cast<uint8_t>(ReadField(1)))) {
    ReadMatrix(h.chroma_non_intra_quantiser_matrix);
  }
  return reader.status;
}

// 6.2.3.3 picture_display_extension; the number of offsets follows 6.3.12.
MpegResult CMpegLayer::ParsePictureDisplayExtension() {
  MpegHeaders& h = headers;
  h.hasPictureDisplayExtension = 1;
  int count;
  // The count is the number of frames or fields the picture is displayed for, at most 3. It uses
  // fields of the picture coding extension, so that extension must have been parsed before this
  // one. An interlaced frame picture with repeat_first_field set has 3 offset pairs of 34 bits
  // each, markers included.
  if (h.progressive_sequence) {
    count = h.repeat_first_field ? (h.top_field_first ? 3 : 2) : 1;
  } else if (h.picture_structure != FRAME_PICTURE) {
    count = 1;
  } else {
    count = h.repeat_first_field ? 3 : 2;
  }
  for (int i = 0; i < count; ++i) {
    h.frame_centre_horizontal_offset[i] = SignExtend(ReadField(16), 16);
    ReadField(1);  // marker_bit
    h.frame_centre_vertical_offset[i] = SignExtend(ReadField(16), 16);
    ReadField(1);  // marker_bit
  }
  return reader.status;
}

// 6.2.3.5 picture_spatial_scalable_extension.
MpegResult CMpegLayer::ParsePictureSpatialScalableExtension() {
  MpegHeaders& h = headers;
  h.hasPictureSpatialScalableExtension = 1;
  h.lower_layer_temporal_reference = static_cast<uint16_t>(ReadField(10));
  ReadField(1);  // marker_bit
  // Fifteen signed bits span -16384 to 16383, so the cast to 16 bits loses nothing; 0x7FFF becomes
  // -1.
  h.lower_layer_horizontal_offset = static_cast<int16_t>(SignExtend(ReadField(15), 15));
  ReadField(1);  // marker_bit
  h.lower_layer_vertical_offset = static_cast<int16_t>(SignExtend(ReadField(15), 15));
  h.spatial_temporal_weight_code_table_index = static_cast<uint8_t>(ReadField(2));
  h.lower_layer_progressive_frame = static_cast<uint8_t>(ReadField(1));
  h.lower_layer_deinterlaced_field_select = static_cast<uint8_t>(ReadField(1));
  return reader.status;
}

// 6.2.3.6 copyright_extension.
MpegResult CMpegLayer::ParseCopyrightExtension() {
  MpegHeaders& h = headers;
  h.hasCopyrightExtension = 1;
  h.copyright_flag = static_cast<uint8_t>(ReadField(1));
  h.copyright_identifier = static_cast<uint8_t>(ReadField(8));
  h.original_or_copy = static_cast<uint8_t>(ReadField(1));
  ReadField(7);  // reserved
  ReadField(1);  // marker_bit
  h.copyright_number_1 = ReadField(20);
  ReadField(1);  // marker_bit
  h.copyright_number_2 = ReadField(22);
  ReadField(1);  // marker_bit
  h.copyright_number_3 = ReadField(22);
  return reader.status;
}

// An estimate of the smallest coded picture: the picture header plus a third
// of a byte per macroblock (a sixth for interlaced MPEG-2). It is only a
// guide; the backward searches visit every picture header and do not rely on
// pictures being at least this large.
int32_t CMpegLayer::ComputeMinPictureBytes() const {
  const int32_t mbWidth = (headers.horizontal_size + 15) / 16;
  int32_t mbHeight = (headers.vertical_size + 15) / 16;
  // The extension flag is tested as well because progressive_sequence may be left over from an
  // earlier sequence header.
  const bool interlaced = headers.hasSequenceExtension && !headers.progressive_sequence;
  // Interlaced heights round up to whole pairs of macroblock rows, one row for each field: 720
  // lines give 46 rows here but 45 by the plain rounding.
  if (isMpeg2 && interlaced) mbHeight = 2 * ((headers.vertical_size + 31) / 32);
  const int64_t m = static_cast<int64_t>(mbWidth) * mbHeight;
  if (!isMpeg2) return static_cast<int32_t>(12 + m / 3);
  if (!interlaced) return static_cast<int32_t>(20 + m / 3);
  // For 720 x 576 interlaced, 45 x 36 = 1620 macroblocks give 20 + 270 = 290 bytes; the
  // progressive formula gives 560. A size of 0 leaves just the constant.
  return static_cast<int32_t>(20 + m / 6);
}
