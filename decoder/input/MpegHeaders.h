// The header fields above the slice layer of one video stream: sequence
// header and extensions, GOP header, picture header and extensions
// (ISO/IEC 11172-2 clause 2.4.2, ISO/IEC 13818-2 clause 6.2). Field names are
// the standard's syntax element names.
#pragma once

#include <cstdint>

#include "decoder/input/MpegTypes.h"

struct MpegHeaders {
  uint8_t timeCodeValid = 0;

  // Extension-present flags. The first three are cleared by every sequence
  // header, the others by every picture header.
  uint8_t hasSequenceExtension = 0;
  uint8_t hasSequenceDisplayExtension = 0;
  uint8_t hasSequenceScalableExtension = 0;
  uint8_t hasPictureCodingExtension = 0;
  uint8_t hasPictureDisplayExtension = 0;
  uint8_t hasPictureSpatialScalableExtension = 0;
  uint8_t hasCopyrightExtension = 0;
  uint8_t hasQuantMatrixExtension = 0;

  // Sequence header (6.2.2.1) and sequence extension (6.2.2.3).
  uint16_t horizontal_size = 0;
  uint16_t vertical_size = 0;
  uint8_t aspect_ratio_information = 0;
  uint8_t frame_rate_code = 0;
  uint32_t bit_rate = 0;
  uint32_t vbv_buffer_size = 0;
  uint8_t constrained_parameters_flag = 0;
  uint8_t profile_and_level_indication = 0;
  uint8_t progressive_sequence = 0;
  uint8_t chroma_format = 0;
  uint8_t low_delay = 0;
  uint16_t frame_rate_extension_n = 0;
  uint16_t frame_rate_extension_d = 0;

  // Sequence display extension (6.2.2.4).
  uint8_t video_format = 0;
  uint8_t colour_description = 0;
  uint8_t colour_primaries = 0;
  uint8_t transfer_characteristics = 0;
  uint8_t matrix_coefficients = 0;
  uint16_t display_horizontal_size = 0;
  uint16_t display_vertical_size = 0;

  // Sequence scalable extension (6.2.2.5). scalableMode is 0 without the
  // extension, else scalable_mode + 1: 1 data partitioning, 2 spatial,
  // 3 SNR, 4 temporal scalability.
  uint8_t scalableMode = 0;
  uint8_t layer_id = 0;
  uint16_t lower_layer_prediction_horizontal_size = 0;
  uint16_t lower_layer_prediction_vertical_size = 0;
  uint8_t horizontal_subsampling_factor_m = 0;
  uint8_t horizontal_subsampling_factor_n = 0;
  uint8_t vertical_subsampling_factor_m = 0;
  uint8_t vertical_subsampling_factor_n = 0;

  // GOP header (6.2.2.6).
  MpegTimeCode timeCode;

  // Quantiser matrices in raster order (6.2.3.2, 6.3.11).
  uint8_t load_intra_quantiser_matrix = 0;
  uint8_t intra_quantiser_matrix[64] = {};
  uint8_t load_non_intra_quantiser_matrix = 0;
  uint8_t non_intra_quantiser_matrix[64] = {};
  uint8_t load_chroma_intra_quantiser_matrix = 0;
  uint8_t chroma_intra_quantiser_matrix[64] = {};
  uint8_t load_chroma_non_intra_quantiser_matrix = 0;
  uint8_t chroma_non_intra_quantiser_matrix[64] = {};

  // Picture header (6.2.3).
  int16_t temporal_reference = -1;
  uint8_t picture_coding_type = 0;
  uint16_t vbv_delay = 0;
  uint8_t full_pel_forward_vector = 0;
  uint8_t forward_f_code = 0;
  uint8_t full_pel_backward_vector = 0;
  uint8_t backward_f_code = 0;

  // Picture coding extension (6.2.3.1); f_code[s][t]: s 0 forward,
  // 1 backward; t 0 horizontal, 1 vertical.
  uint8_t f_code[2][2] = {{1, 1}, {1, 1}};
  uint8_t intra_dc_precision = 0;
  uint8_t picture_structure = 3;
  uint8_t top_field_first = 0;
  uint8_t frame_pred_frame_dct = 1;
  uint8_t concealment_motion_vectors = 0;
  uint8_t q_scale_type = 0;
  uint8_t intra_vlc_format = 0;
  uint8_t alternate_scan = 0;
  uint8_t repeat_first_field = 0;
  uint8_t chroma_420_type = 0;
  uint8_t progressive_frame = 1;
  uint8_t composite_display_flag = 0;
  uint8_t v_axis = 0;
  uint8_t field_sequence = 0;
  uint8_t sub_carrier = 0;
  uint8_t burst_amplitude = 0;
  uint8_t sub_carrier_phase = 0;

  // Picture display extension (6.2.3.3).
  int32_t frame_centre_horizontal_offset[3] = {};
  int32_t frame_centre_vertical_offset[3] = {};

  // Picture spatial scalable extension (6.2.3.5).
  uint16_t lower_layer_temporal_reference = 0;
  int16_t lower_layer_horizontal_offset = 0;
  int16_t lower_layer_vertical_offset = 0;
  uint8_t spatial_temporal_weight_code_table_index = 0;
  uint8_t lower_layer_progressive_frame = 0;
  uint8_t lower_layer_deinterlaced_field_select = 0;

  // Copyright extension (6.2.3.6).
  uint8_t copyright_flag = 0;
  uint8_t copyright_identifier = 0;
  uint8_t original_or_copy = 0;
  uint32_t copyright_number_1 = 0;
  uint32_t copyright_number_2 = 0;
  uint32_t copyright_number_3 = 0;
};

// picture_coding_type values (ISO/IEC 13818-2 Table 6-12).
enum : uint8_t { PICTURE_I = 1, PICTURE_P = 2, PICTURE_B = 3, PICTURE_D = 4 };
// picture_structure values (Table 6-14).
enum : uint8_t { TOP_FIELD = 1, BOTTOM_FIELD = 2, FRAME_PICTURE = 3 };
