// Inverse DCT per block (sparse and dense coefficient blocks, with and
// without saturation and mismatch control) and coefficient block parsing
// from an in-memory stream of typical intra and non-intra blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "decoder/picture/BlockParser.h"
#include "decoder/picture/DecoderRoutines.h"
#include "decoder/picture/Idct.h"
#include "decoder/input/MpegBitReader.h"

namespace {

using Block = std::array<int16_t, 64>;

std::vector<Block> MakeBlocks(int nonZero, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Block> blocks(1024);
  for (Block& b : blocks) {
    b.fill(0);
    for (int k = 0; k < nonZero; ++k) {
      // Low frequencies first, as quantised blocks look.
      const int pos = std::min(63, static_cast<int>(rng() % static_cast<uint32_t>(std::max(1, nonZero * 3))));
      b[static_cast<size_t>(pos)] = static_cast<int16_t>(static_cast<int>(rng() % 512) - 256);
    }
  }
  return blocks;
}

void RunIdct(benchmark::State& state, bool clamp, bool fast) {
  const std::vector<Block> blocks = MakeBlocks(static_cast<int>(state.range(0)), 1);
  // The fast routines of the level FRAMVESTA_CPU chooses.
  const DecoderRoutines& routines = fast ? ActiveRoutines() : RoutinesFor(CpuLevel::Plain);
  size_t i = 0;
  for (auto _ : state) {
    Block b = blocks[i++ & 1023];
    if (clamp) routines.clampAndToggle(b.data());
    routines.idct(b.data());
    benchmark::DoNotOptimize(b);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_IntegerIdct(benchmark::State& state) { RunIdct(state, false, false); }
void BM_ClampToggleIdct(benchmark::State& state) { RunIdct(state, true, false); }
void BM_IntegerIdctFast(benchmark::State& state) { RunIdct(state, false, true); }
// Mismatch control leaves most inter blocks with the DC and a +-1 at
// position 63: the sparse case the fast transform meets most.
void BM_ClampToggleIdctFast(benchmark::State& state) { RunIdct(state, true, true); }
BENCHMARK(BM_IntegerIdct)->Arg(1)->Arg(6)->Arg(20)->Arg(64);
BENCHMARK(BM_ClampToggleIdct)->Arg(6);
BENCHMARK(BM_IntegerIdctFast)->Arg(1)->Arg(6)->Arg(20)->Arg(64);
BENCHMARK(BM_ClampToggleIdctFast)->Arg(1)->Arg(3)->Arg(6);

// One coded block from coefficients onto a prediction, as the decoder runs
// it: with the extent the block parser would record (the rows and columns
// of its coefficients), or with none (the whole block).
void RunReconstruct(benchmark::State& state, bool toggle, bool useExtent) {
  const std::vector<Block> blocks = MakeBlocks(static_cast<int>(state.range(0)), 1);
  std::vector<uint16_t> extents(blocks.size(), kWholeBlockExtent);
  if (useExtent) {
    for (size_t k = 0; k < blocks.size(); ++k) {
      uint16_t e = 0;
      for (size_t j = 0; j < 64; ++j)
        if (blocks[k][j] != 0) e = static_cast<uint16_t>(e | kRasterExtent[j]);
      extents[k] = e;
    }
  }
  const DecoderRoutines& routines = ActiveRoutines();
  std::array<uint8_t, 8 * 32> frame;
  frame.fill(100);
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ & 1023;
    Block b = blocks[k];
    routines.reconstructBlock(b.data(), frame.data(), 32, toggle, true, extents[k]);
    benchmark::DoNotOptimize(frame);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ReconstructBlockWhole(benchmark::State& state) { RunReconstruct(state, false, false); }
void BM_ReconstructBlockExtent(benchmark::State& state) { RunReconstruct(state, false, true); }
void BM_ReconstructBlockToggleExtent(benchmark::State& state) { RunReconstruct(state, true, true); }
BENCHMARK(BM_ReconstructBlockWhole)->Arg(1)->Arg(3)->Arg(6)->Arg(20)->Arg(64);
BENCHMARK(BM_ReconstructBlockExtent)->Arg(1)->Arg(3)->Arg(6)->Arg(20)->Arg(64);
BENCHMARK(BM_ReconstructBlockToggleExtent)->Arg(1)->Arg(3)->Arg(6)->Arg(20);

// One 16x16 prediction loop of each half-sample case (argument: hx * 4 +
// hy * 2 + averaging) on a reference held in the first-level cache, so that
// the loop's own work is timed rather than the memory's.
void BM_PredictKernel16(benchmark::State& state) {
  std::vector<uint8_t> ref(64 * 40), dst(64 * 40);
  std::mt19937 rng(3);
  for (auto& x : ref) x = static_cast<uint8_t>(rng());
  const int index = static_cast<int>(state.range(0));
  const PredictKernelFn k = ActiveRoutines().predict[kPredictWidth16][index];
  int shift = 0;
  for (auto _ : state) {
    k(ref.data() + (shift & 15), 64, 64, dst.data() + 8, 64, 16, 16);
    ++shift;
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PredictKernel16)->DenseRange(0, 7);

// A whole-buffer reader: the ring holds the stream, so no refills.
class MemoryReader : public CMpegBitReader {
 public:
  explicit MemoryReader(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {
    data_.resize(data_.size() + 16, 0);
    Alloc(static_cast<int32_t>(data_.size()) + 16);
  }
  ~MemoryReader() override { Free(); }
  void Rewind() { pos = 0; bitPos = 0; }

 protected:
  int32_t FillForward(int32_t, int32_t) override { return 0; }
  int32_t FillBackward(int32_t, int32_t) override { return 0; }
  int32_t Reposition(int64_t, MpegReaderPosition& s) override {
    const int32_t k = static_cast<int32_t>(data_.size());
    std::copy(data_.begin(), data_.end(), buffer);
    s = MpegReaderPosition{0, 0, 0, k, k};
    return k;
  }

 private:
  std::vector<uint8_t> data_;
};

class Bits {
 public:
  void Put(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bit_ == 0) bytes_.push_back(0);
      if ((v >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> bit_);
      bit_ = (bit_ + 1) & 7;
    }
  }
  std::vector<uint8_t> bytes_;

 private:
  int bit_ = 0;
};

// Intra blocks of ISO/IEC 13818-2 table zero: DC size 3, then a mix of short
// codes (run 0 level 1 '11s', run 1 level 1 '011s', run 0 level 2 '0100s',
// run 0 level 3 '0010 1s', an escape), then end_of_block.
constexpr int kBlocks = 512;

std::vector<uint8_t> MakeIntraStream(int coefficients) {
  Bits w;
  std::mt19937 rng(5);
  for (int b = 0; b < kBlocks; ++b) {
    w.Put(0b101, 3);
    w.Put(rng() & 7, 3);
    for (int k = 0; k < coefficients; ++k) {
      switch (rng() % 8) {
        case 0: case 1: case 2: w.Put(0b11, 2); break;
        case 3: case 4: w.Put(0b011, 3); break;
        case 5: w.Put(0b0100, 4); break;
        case 6: w.Put(0b00101, 5); break;
        default: w.Put(0b000001, 6); w.Put(0, 6); w.Put(100, 12); continue;
      }
      w.Put(rng() & 1, 1);
    }
    w.Put(0b10, 2);
  }
  return w.bytes_;
}

// Macroblocks of six such blocks (chrominance DC size 3 is '110'), through
// the macroblock parser the decoder calls, MPEG-2 intra and MPEG-1
// non-intra (the same codes, the first of each block '1s' instead of '11s').
std::vector<uint8_t> MakeMacroblockStream(int coefficients, bool intra) {
  Bits w;
  std::mt19937 rng(6);
  for (int mb = 0; mb < kBlocks / 6; ++mb) {
    for (int b = 0; b < 6; ++b) {
      if (intra) {
        w.Put(b < 4 ? 0b101 : 0b110, 3);
        w.Put(rng() & 7, 3);
      }
      for (int k = 0; k < coefficients; ++k) {
        const bool first = !intra && k == 0;
        switch (rng() % 8) {
          case 0: case 1: case 2: first ? w.Put(0b1, 1) : w.Put(0b11, 2); break;
          case 3: case 4: first ? w.Put(0b1, 1) : w.Put(0b011, 3); break;
          case 5: w.Put(0b0100, 4); break;
          case 6: w.Put(0b00101, 5); break;
          default: w.Put(0b000001, 6); w.Put(0, 6); w.Put(intra ? 100 : 50, intra ? 12 : 8); continue;
        }
        w.Put(rng() & 1, 1);
      }
      w.Put(0b10, 2);
    }
  }
  return w.bytes_;
}

// The parse state of the block benchmarks: flat matrices of 16,
// quantiser scale 4, reading from reader.
struct BenchBlockContext {
  explicit BenchBlockContext(MemoryReader& reader) {
    matrix.fill(16);
    ctx.readers[0] = &reader;
    ctx.intraMatrix = ctx.nonIntraMatrix = ctx.chromaIntraMatrix = ctx.chromaNonIntraMatrix = matrix.data();
    ctx.dcDctPred = pred;
    ctx.quantiserScale = 4;
  }
  BenchBlockContext(const BenchBlockContext&) = delete;
  BenchBlockContext& operator=(const BenchBlockContext&) = delete;
  std::array<uint8_t, 64> matrix{};
  int16_t pred[3] = {};
  MpegBlockContext ctx;
};

void RunParseMacroblocks(benchmark::State& state, bool mpeg2, bool intra) {
  MemoryReader reader(MakeMacroblockStream(static_cast<int>(state.range(0)), intra));
  BenchBlockContext bench(reader);
  MpegBlockContext& ctx = bench.ctx;
  const DecoderRoutines& routines = ActiveRoutines();
  alignas(16) int16_t blocks[6][64];
  uint16_t extents[6];
  for (auto _ : state) {
    reader.Rewind();
    for (int k = 0; k < kBlocks / 6; ++k) {
      uint16_t mask = 0;
      ctx.error = false;
      routines.parseBlocks(ctx, mpeg2, intra, 0x3F, 6, blocks, mask, extents);
      benchmark::DoNotOptimize(blocks);
    }
    if (ctx.error) state.SkipWithError("stream broken");
  }
  state.SetItemsProcessed(state.iterations() * (kBlocks / 6) * 6);
}

void BM_ParseMacroblocksIntraV2(benchmark::State& state) { RunParseMacroblocks(state, true, true); }
void BM_ParseMacroblocksInterV1(benchmark::State& state) { RunParseMacroblocks(state, false, false); }
BENCHMARK(BM_ParseMacroblocksIntraV2)->Arg(4)->Arg(20);
BENCHMARK(BM_ParseMacroblocksInterV1)->Arg(2)->Arg(6)->Arg(20);

void BM_ParseIntraBlockV2(benchmark::State& state) {
  // Runs of 0 and 1 keep 20 coefficients within the block.
  MemoryReader reader(MakeIntraStream(static_cast<int>(state.range(0))));
  BenchBlockContext bench(reader);
  MpegBlockContext& ctx = bench.ctx;
  Block b;
  for (auto _ : state) {
    reader.Rewind();
    for (int k = 0; k < kBlocks; ++k) {
      b.fill(0);
      ctx.error = false;
      ParseIntraBlockV2(ctx, b.data());
      benchmark::DoNotOptimize(b);
    }
    if (ctx.error) state.SkipWithError("stream broken");
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_ParseIntraBlockV2)->Arg(4)->Arg(20);

}  // namespace
