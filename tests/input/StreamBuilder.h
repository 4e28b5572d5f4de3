// Hand-built video streams for the input tests: sequence, GOP and picture
// headers written field by field after ISO/IEC 13818-2 clause 6.2, slices
// that are only filler bytes (the input layer never looks inside them), and
// ISO/IEC 11172-1 / 13818-1 packet wrappers around such a stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/BitWriter.h"

namespace streams {

struct Sequence {
  int width = 176;
  int height = 144;
  int frameRateCode = 3;
  bool mpeg2 = true;
  int progressiveSequence = 1;
  int lowDelay = 0;
  int frameRateN = 0;
  int frameRateD = 0;
};

struct TimeCode {
  int drop = 0, hours = 0, minutes = 0, seconds = 0, pictures = 0, closed = 1;
};

inline void PutSequenceHeader(BitWriter& w, const Sequence& s) {
  w.StartCode(0xB3);
  w.Put(s.width & 0xFFF, 12);
  w.Put(s.height & 0xFFF, 12);
  w.Put(1, 4);  // aspect_ratio_information
  w.Put(s.frameRateCode, 4);
  w.Put(5000, 18);  // bit_rate_value
  w.Put(1, 1);      // marker
  w.Put(20, 10);    // vbv_buffer_size_value
  w.Put(0, 1);      // constrained_parameters_flag
  w.Put(0, 1);      // load_intra_quantiser_matrix
  w.Put(0, 1);      // load_non_intra_quantiser_matrix
  if (s.mpeg2) {
    w.StartCode(0xB5);
    w.Put(1, 4);     // sequence extension
    w.Put(0x48, 8);  // main profile, main level
    w.Put(s.progressiveSequence, 1);
    w.Put(1, 2);  // 4:2:0
    w.Put((s.width >> 12) & 3, 2);
    w.Put((s.height >> 12) & 3, 2);
    w.Put(0, 12);
    w.Put(1, 1);
    w.Put(0, 8);
    w.Put(s.lowDelay, 1);
    w.Put(s.frameRateN, 2);
    w.Put(s.frameRateD, 5);
  }
}

inline void PutGop(BitWriter& w, const TimeCode& t) {
  w.StartCode(0xB8);
  w.Put(t.drop, 1);
  w.Put(t.hours, 5);
  w.Put(t.minutes, 6);
  w.Put(1, 1);
  w.Put(t.seconds, 6);
  w.Put(t.pictures, 6);
  w.Put(t.closed, 1);
  w.Put(0, 1);  // broken_link
}

// A picture: header, picture coding extension (MPEG-2) and one slice of
// filler. structure 3 frame, 1 top field, 2 bottom field.
inline void PutPicture(BitWriter& w, bool mpeg2, int tr, int type, int structure = 3,
                       int sliceBytes = 40) {
  w.StartCode(0x00);
  w.Put(tr, 10);
  w.Put(type, 3);
  w.Put(0xFFFF, 16);  // vbv_delay
  if (type == 2 || type == 3) w.PutBits(mpeg2 ? "0111" : "0001");
  if (type == 3) w.PutBits(mpeg2 ? "0111" : "0001");
  w.Put(0, 1);  // extra_bit_picture
  if (mpeg2) {
    w.StartCode(0xB5);
    w.Put(8, 4);
    w.Put(type == 1 ? 0xFFFF : 0x1111, 16);  // f_codes
    w.Put(0, 2);                            // intra_dc_precision
    w.Put(structure, 2);
    w.Put(structure == 3 ? 1 : 0, 1);  // top_field_first
    w.Put(structure == 3 ? 1 : 0, 1);  // frame_pred_frame_dct
    w.Put(0, 6);
    w.Put(structure == 3 ? 1 : 0, 1);  // progressive_frame
    w.Put(0, 1);
  }
  w.StartCode(0x01);
  std::vector<uint8_t> filler(static_cast<size_t>(sliceBytes), 0x5A);
  w.PutBytes(filler);
}

inline void PutSequenceEnd(BitWriter& w) { w.StartCode(0xB7); }

// One packet of an ISO/IEC 11172-1 system stream: stuffing bytes, an
// optional STD buffer field and PTS, PTS+DTS or nothing (0x0F).
enum class Stamps { None, Pts, PtsDts };
inline std::vector<uint8_t> Mpeg1Packet(uint8_t id, const std::vector<uint8_t>& payload,
                                        int stuffing = 0, bool std = false,
                                        Stamps stamps = Stamps::None) {
  std::vector<uint8_t> header;
  for (int i = 0; i < stuffing; ++i) header.push_back(0xFF);
  if (std) {
    header.push_back(0x60);
    header.push_back(0x2E);
  }
  if (stamps == Stamps::PtsDts) {
    header.insert(header.end(), {0x31, 0x00, 0x01, 0x00, 0x01, 0x11, 0x00, 0x01, 0x00, 0x01});
  } else if (stamps == Stamps::Pts) {
    header.insert(header.end(), {0x21, 0x00, 0x01, 0x00, 0x01});
  } else {
    header.push_back(0x0F);
  }
  const size_t length = header.size() + payload.size();
  std::vector<uint8_t> p = {0x00, 0x00, 0x01, id, static_cast<uint8_t>(length >> 8),
                            static_cast<uint8_t>(length & 0xFF)};
  p.insert(p.end(), header.begin(), header.end());
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

// An ISO/IEC 13818-1 PES packet with headerDataLength bytes of optional
// header fields (here stuffing 0xFF).
inline std::vector<uint8_t> PesPacket(uint8_t id, const std::vector<uint8_t>& payload,
                                      int headerDataLength = 5) {
  const size_t length = 3 + static_cast<size_t>(headerDataLength) + payload.size();
  std::vector<uint8_t> p = {0x00, 0x00, 0x01, id, static_cast<uint8_t>(length >> 8),
                            static_cast<uint8_t>(length & 0xFF), 0x81, 0x80,
                            static_cast<uint8_t>(headerDataLength)};
  for (int i = 0; i < headerDataLength; ++i) p.push_back(0xFF);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

inline std::vector<uint8_t> Mpeg1PackHeader() {
  return {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01};
}

inline void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// Cuts an elementary stream into video packets of at most chunk bytes, each
// preceded by a pack header and followed by an audio packet whose payload
// holds bytes that look like a video packet start code.
inline std::vector<uint8_t> WrapMpeg1System(const std::vector<uint8_t>& es, size_t chunk) {
  std::vector<uint8_t> out;
  for (size_t at = 0; at < es.size(); at += chunk) {
    const size_t n = std::min(chunk, es.size() - at);
    Append(out, Mpeg1PackHeader());
    Append(out, Mpeg1Packet(0xE0, std::vector<uint8_t>(es.begin() + at, es.begin() + at + n), 1,
                            true, Stamps::Pts));
    Append(out, Mpeg1Packet(0xC0, {0x12, 0x00, 0x00, 0x01, 0xB3, 0x34}));
  }
  Append(out, {0x00, 0x00, 0x01, 0xB9});
  return out;
}

}  // namespace streams
