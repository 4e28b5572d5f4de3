// Reconstruction of a parsed picture on several threads. The slice and
// macroblock layers run as always, in stream order, but each macroblock's
// reconstruction (ISO/IEC 13818-2 7.6: prediction, inverse DCT, the store
// of its samples) is kept as a record instead of being done at once. The
// records are then shared out by macroblock row. Two records of the same
// address (slices that overlap in a damaged stream) fall to the same thread
// and keep their order; records of different addresses write different
// samples; and every prediction reads reference pictures only (the second
// field of a frame reads the opposite field, finished before). So the order
// across threads does not show in the planes.
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "CMpegPictureDecoder.h"

class MpegReconstructionPool {
 public:
  explicit MpegReconstructionPool(int32_t threads) {
    for (int32_t i = 0; i < threads; ++i) {
      helpers_.push_back(std::make_unique<CMpegPictureDecoder>());
    }
    for (int32_t i = 1; i < threads; ++i) {
      try {
        threads_.emplace_back([this, i] { Loop(i); });
      } catch (const std::exception&) {
        break;
      }
    }
    shares_ = static_cast<int32_t>(threads_.size()) + 1;
  }
  ~MpegReconstructionPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
    for (auto& h : helpers_) h->ForgetStores();
  }

  // Reconstructs every record of source, this thread taking share 0.
  void Run(const CMpegPictureDecoder& source) {
    for (int32_t i = 0; i < shares_; ++i) helpers_[static_cast<size_t>(i)]->AdoptStores(source);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      source_ = &source;
      pending_ = shares_ - 1;
      ++generation_;
    }
    start_.notify_all();
    helpers_[0]->ReconstructShare(source, 0, shares_);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
    source_ = nullptr;
  }

 private:
  void Loop(int32_t share) {
    uint64_t seen = 0;
    for (;;) {
      const CMpegPictureDecoder* source;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        source = source_;
      }
      helpers_[static_cast<size_t>(share)]->ReconstructShare(*source, share, shares_);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        --pending_;
      }
      done_.notify_one();
    }
  }

  std::vector<std::unique_ptr<CMpegPictureDecoder>> helpers_;
  std::vector<std::thread> threads_;
  int32_t shares_ = 1;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  const CMpegPictureDecoder* source_ = nullptr;
  uint64_t generation_ = 0;
  int32_t pending_ = 0;
  bool stopping_ = false;
};

void MpegReconstructionPoolDeleter::operator()(MpegReconstructionPool* pool) const { delete pool; }

void CMpegPictureDecoder::SetReconstructionThreads(int32_t n) {
  pool_.reset();
  if (n <= 1) return;
  try {
    pool_.reset(new MpegReconstructionPool(n));
  } catch (const std::exception&) {
    pool_.reset();
  }
}

// The values BuildMacroblock reads, and the blocks it will transform: every
// block of an intra macroblock, the coded ones of any other.
void CMpegPictureDecoder::RecordMacroblock(uint32_t address) {
  const int l = currentLayer;
  const size_t keptBefore = recordBlocks_.size();
  try {
    MpegMacroblockRecord r;
    r.address = address;
    r.type = macroblock_type[l];
    std::memcpy(r.pmv, PMV, sizeof r.pmv);
    r.codedMask = codedMask[l];
    r.predictionType = prediction_type;
    std::memcpy(r.fieldSelect, motion_vertical_field_select, sizeof r.fieldSelect);
    std::memcpy(r.dmvector, dmvector, sizeof r.dmvector);
    r.weightPair = weight_pair;
    r.dctType = dct_type;
    r.firstBlock = static_cast<uint32_t>(recordBlocks_.size() / 64);
    const bool intra = (r.type & MB_INTRA) != 0;
    for (int b = 0; b < blockCount; ++b) {
      if (intra || ((r.codedMask >> b) & 1))
        recordBlocks_.insert(recordBlocks_.end(), block[l][b], block[l][b] + 64);
    }
    records_.push_back(r);
  } catch (const std::bad_alloc&) {
    // No room to keep it: what was kept is built now, in order, and the
    // rest of the picture the plain way.
    recordBlocks_.resize(keptBefore);
    ReconstructRecords();
    recording_ = false;
    BuildMacroblock(address, prediction_type, motion_vertical_field_select, dmvector, weight_pair, dct_type);
  }
}

void CMpegPictureDecoder::ReconstructRecords() {
  if (!records_.empty()) pool_->Run(*this);
  records_.clear();
  recordBlocks_.clear();
}

void CMpegPictureDecoder::AdoptStores(const CMpegPictureDecoder& s) {
  for (int p = 0; p < 3; ++p) {
    newerRef[p] = s.newerRef[p];
    olderRef[p] = s.olderRef[p];
    bStore[p] = s.bStore[p];
    current[p] = s.current[p];
  }
  coded_width = s.coded_width;
  coded_height = s.coded_height;
  chroma_width = s.chroma_width;
  chroma_height = s.chroma_height;
  mb_width = s.mb_width;
  mb_height = s.mb_height;
  macroblockCount = s.macroblockCount;
  blockCount = s.blockCount;
  setupWidth = s.setupWidth;
  setupHeight = s.setupHeight;
  twoLayers = false;
  layer[0] = s.layer[0];
  layer[1] = MpegLayerBinding{};
  lastError = s.lastError;
  plainPaths = s.plainPaths;
  chromaFormat = s.chromaFormat;
  currentLayer = 0;
}

// The stores belong to the decoder they were adopted from.
void CMpegPictureDecoder::ForgetStores() {
  for (int p = 0; p < 3; ++p) newerRef[p] = olderRef[p] = bStore[p] = current[p] = nullptr;
}

void CMpegPictureDecoder::ReconstructShare(const CMpegPictureDecoder& s, int32_t share, int32_t shares) {
  const uint32_t width = mb_width ? mb_width : 1;
  for (const MpegMacroblockRecord& r : s.records_) {
    if (static_cast<int32_t>((r.address / width) % static_cast<uint32_t>(shares)) != share) continue;
    macroblock_type[0] = r.type;
    std::memcpy(PMV, r.pmv, sizeof PMV);
    codedMask[0] = r.codedMask;
    const bool intra = (r.type & MB_INTRA) != 0;
    const int16_t* kept = s.recordBlocks_.data() + static_cast<size_t>(r.firstBlock) * 64;
    for (int b = 0; b < blockCount; ++b) {
      if (intra || ((r.codedMask >> b) & 1)) {
        std::memcpy(block[0][b], kept, sizeof block[0][b]);
        kept += 64;
      }
    }
    currentLayer = 0;
    BuildMacroblock(r.address, r.predictionType, r.fieldSelect, r.dmvector, r.weightPair, r.dctType);
  }
}
