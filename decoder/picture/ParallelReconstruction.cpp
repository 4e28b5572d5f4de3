// Decoding a picture of one layer on several threads. The slices are copied
// out of the layer's reader in stream order; the threads then parse them,
// each taking the next slice not yet taken. A slice parses on its own: its
// header gives quantiser_scale and its first macroblock address, and the
// DC and motion vector predictors are reset at its start (ISO/IEC 13818-2
// 7.2.1, 7.6.3.4; ISO/IEC 11172-2 2.4.3.5); every other value a macroblock
// carries over is set by the coded macroblock a slice opens with before it
// is used. Each macroblock's reconstruction (7.6: prediction, inverse DCT,
// the store of its samples) is kept as a record instead of being done at
// once. What the slice loop would have made of the slices is then worked
// out in stream order, and the records of the slices it would have decoded
// are shared out by macroblock row. Two records of the same address (slices
// that overlap in a damaged stream) fall to the same thread and keep their
// order; records of different addresses write different samples; and every
// prediction reads reference pictures only (the second field of a frame
// reads the opposite field, finished before). So the order across threads
// does not show in the planes.
#include <algorithm>
#include <atomic>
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
      helpers_.back()->recordsLeft_ = &recordsLeft_;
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

  // Parses every slice source collected, keeping at most recordLimit
  // macroblock records in all.
  void Parse(const CMpegPictureDecoder& source, uint32_t addressLimit, int64_t recordLimit) {
    // Each thread may hold back part of a share it took.
    recordsLeft_.store(recordLimit + shares_ * CMpegPictureDecoder::kRecordShare, std::memory_order_relaxed);
    nextSlice_.store(0, std::memory_order_relaxed);
    addressLimit_ = addressLimit;
    Run(source, Task::Parse, 0);
  }
  // Reconstructs the records of the first `slices` slices source collected:
  // with disjoint true (no two of them share a macroblock) each thread takes
  // the next slice not yet taken, otherwise each its macroblock rows.
  void Reconstruct(const CMpegPictureDecoder& source, size_t slices, bool disjoint) {
    nextSlice_.store(0, std::memory_order_relaxed);
    Run(source, disjoint ? Task::ReconstructSlices : Task::ReconstructRows, slices);
  }
  // The decoder of thread i, with the records of the slices it parsed.
  const CMpegPictureDecoder& Worker(int32_t i) const { return *helpers_[static_cast<size_t>(i)]; }

 private:
  enum class Task { Parse, ReconstructSlices, ReconstructRows };

  // This thread takes share 0.
  void Run(const CMpegPictureDecoder& source, Task task, size_t slices) {
    for (int32_t i = 0; i < shares_; ++i) helpers_[static_cast<size_t>(i)]->AdoptStores(source);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      source_ = &source;
      task_ = task;
      slices_ = slices;
      pending_ = shares_ - 1;
      ++generation_;
    }
    start_.notify_all();
    Work(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
    source_ = nullptr;
  }

  void Work(int32_t share) {
    CMpegPictureDecoder& helper = *helpers_[static_cast<size_t>(share)];
    if (task_ == Task::ReconstructRows) {
      helper.ReconstructShare(*source_, 0, slices_, helpers_, share, shares_);
      return;
    }
    if (task_ == Task::ReconstructSlices) {
      for (;;) {
        const size_t i = nextSlice_.fetch_add(1, std::memory_order_relaxed);
        if (i >= slices_) break;
        helper.ReconstructShare(*source_, i, i + 1, helpers_, 0, 1);
      }
      return;
    }
    helper.records_.clear();
    helper.recordBlocks_.clear();
    helper.recordAllowance_ = 0;
    // The collected slices are read only, each entry is written by the one
    // thread that took it.
    std::vector<MpegSliceEntry>& entries = const_cast<CMpegPictureDecoder*>(source_)->slices_;
    for (;;) {
      const size_t i = nextSlice_.fetch_add(1, std::memory_order_relaxed);
      if (i >= entries.size()) break;
      if (entries[i].kind != MpegSliceEntry::Slice) continue;
      helper.ParseCollectedSlice(*source_, entries[i], share, addressLimit_);
    }
  }

  void Loop(int32_t share) {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
      }
      Work(share);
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
  // Set under the mutex before a task starts, read by the threads after.
  const CMpegPictureDecoder* source_ = nullptr;
  Task task_ = Task::Parse;
  size_t slices_ = 0;
  uint32_t addressLimit_ = 0;
  uint64_t generation_ = 0;
  int32_t pending_ = 0;
  bool stopping_ = false;
  std::atomic<size_t> nextSlice_{0};
  std::atomic<int64_t> recordsLeft_{0};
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

namespace {
// A batch of slice copies is parsed once it holds this many bytes (beyond
// any coded picture of the levels), so a picture whose slices run on does
// not pile up in memory.
constexpr size_t kBatchBytes = size_t{4} << 20;
// Records a batch may keep, in pictures' worth of macroblocks: a stream
// sends each macroblock once; slices that overlap over and over are decoded
// the plain way past this.
constexpr int64_t kRecordPictures = 3;
}  // namespace

const int64_t CMpegPictureDecoder::kRecordShare;

// The slice loop of RunSlices, batch by batch: copy, parse on the threads,
// take the outcomes in stream order, reconstruct on the threads.
void CMpegPictureDecoder::RunSlicesInParallel(uint32_t addressLimit) {
  bool broken = false;
  for (;;) {
    const Batch batch = CollectSlices();
    pool_->Parse(*this, addressLimit, kRecordPictures * std::max<int64_t>(addressLimit, 1));
    size_t taken = 0;
    bool finished = false;
    bool serial = batch == Batch::NoRoom;
    for (const MpegSliceEntry& e : slices_) {
      if (e.kind == MpegSliceEntry::Slice && e.recordFailed) {
        serial = true;
        break;
      }
      if (e.kind == MpegSliceEntry::Slice) ++taken;
      if (TakeSliceOutcome(e, &broken)) {
        finished = true;
        break;
      }
    }
    pool_->Reconstruct(*this, taken, SlicesDisjoint(taken));
    if (finished) return;
    if (!serial) {
      if (batch == Batch::End) return;  // (not reached: the last entry finishes)
      continue;
    }
    // The rest the plain way, from the first slice not reconstructed: first
    // the copies, then what the layer's reader still holds.
    for (size_t i = taken; i < slices_.size(); ++i) {
      MpegSliceEntry& e = slices_[i];
      if (e.kind == MpegSliceEntry::Slice) {
        if (sliceReader[0].LoadBytes(sliceBytes_.data() + e.offset, e.length) != MPEG_OK) {
          // As a slice that could not be copied.
          lastError = MPEG_E_STREAM;
          return;
        }
        const int32_t kept = lastError;
        lastError = MPEG_OK;
        e.result = RunLoadedSlice(e.code, addressLimit);
        e.error = lastError;
        lastError = kept;
      }
      if (TakeSliceOutcome(e, &broken)) return;
    }
    if (batch == Batch::End) return;
    RunSlices(broken);
    return;
  }
}

// True when no two of the first n collected slices reconstruct the same
// macroblock: the addresses rise within each slice, so it suffices that each
// slice begins after the last macroblock of those before it.
bool CMpegPictureDecoder::SlicesDisjoint(size_t n) const {
  bool any = false;
  uint32_t last = 0;
  for (size_t i = 0; i < n; ++i) {
    const MpegSliceEntry& e = slices_[i];
    if (e.kind != MpegSliceEntry::Slice || e.firstRecord == e.endRecord) continue;
    const auto& records = pool_->Worker(e.worker).records_;
    if (any && records[e.firstRecord].address <= last) return false;
    last = records[e.endRecord - 1].address;
    any = true;
  }
  return true;
}

// What the slice loop does with one slice's outcome: true when the loop
// ends there.
bool CMpegPictureDecoder::TakeSliceOutcome(const MpegSliceEntry& e, bool* broken) {
  if (e.kind == MpegSliceEntry::NoSlice) {
    // NextSlice found no slice, or could not copy it.
    lastError = MPEG_E_STREAM;
    return true;
  }
  if (e.kind == MpegSliceEntry::ReadFailed) {
    // ParseSliceHeader reports the layer's read error.
    lastError = MPEG_E_READ;
    return true;
  }
  if (e.error != MPEG_OK) lastError = e.error;
  switch (e.result) {
    case kSliceComplete:
      pictureDamaged = *broken;
      break;
    case kSliceLast:
      break;
    case kSliceBroken:
      *broken = true;
      return false;
    default:
      return false;
  }
  // The loop would have read no further: the reader's status is the one
  // it had after this slice (the slices copied beyond it are skipped like
  // every slice after a picture's end).
  layer[0].reader->status = e.readerStatus;
  return true;
}

// Copies the slices that follow the layer's read position, up to the first
// start code that is no slice's or a full batch.
CMpegPictureDecoder::Batch CMpegPictureDecoder::CollectSlices() {
  slices_.clear();
  sliceBytes_.clear();
  CMpegBitReader& r = *layer[0].reader;
  for (;;) {
    if (slices_.size() == slices_.capacity()) {
      try {
        slices_.reserve(2 * slices_.size() + 64);
      } catch (const std::bad_alloc&) {
        return Batch::NoRoom;
      }
    }
    MpegSliceEntry e;
    e.kind = MpegSliceEntry::NoSlice;
    // As NextSlice does.
    r.NextStartCode();
    int32_t ok;
    const uint32_t code = r.Peek32(&ok);
    if (ok == 1 && code >= 0x101 && code <= 0x1AF) {
      r.Read32();
      e.offset = sliceBytes_.size();
      if (sliceReader[0].AppendSlice(r, sliceBytes_) == MPEG_OK) {
        e.kind = r.status < 0 ? MpegSliceEntry::ReadFailed : MpegSliceEntry::Slice;
        e.length = sliceBytes_.size() - e.offset;
        e.code = code;
        e.readerStatus = r.status;
      }
    }
    slices_.push_back(e);
    if (e.kind != MpegSliceEntry::Slice) return Batch::End;
    if (sliceBytes_.size() >= kBatchBytes) return Batch::Full;
  }
}

// A worker's parse of one collected slice into its own records.
void CMpegPictureDecoder::ParseCollectedSlice(const CMpegPictureDecoder& source, MpegSliceEntry& e,
                                              int32_t worker, uint32_t addressLimit) {
  e.worker = worker;
  e.firstRecord = records_.size();
  const size_t firstBlocks = recordBlocks_.size();
  recordFailed_ = false;
  if (sliceReader[0].LoadBytes(source.sliceBytes_.data() + e.offset, e.length) != MPEG_OK) {
    e.recordFailed = true;  // the copying thread tries again
    return;
  }
  lastError = MPEG_OK;
  recording_ = true;
  e.result = RunLoadedSlice(e.code, addressLimit);
  recording_ = false;
  e.error = lastError;
  e.recordFailed = recordFailed_;
  if (recordFailed_) {
    records_.resize(e.firstRecord);
    recordBlocks_.resize(firstBlocks);
  }
  e.endRecord = records_.size();
}

// The values BuildMacroblock reads, and the blocks it will transform: every
// block of an intra macroblock, the coded ones of any other.
void CMpegPictureDecoder::RecordMacroblock(uint32_t address) {
  if (recordFailed_) return;
  if (recordAllowance_ == 0 && recordsLeft_) {
    // From the shared budget a share at a time: one counter written by every
    // thread for every macroblock would be passed between their caches.
    if (recordsLeft_->fetch_sub(kRecordShare, std::memory_order_relaxed) < kRecordShare) {
      recordFailed_ = true;
      return;
    }
    recordAllowance_ = kRecordShare;
  }
  --recordAllowance_;
  const int l = currentLayer;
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
    // No room to keep it: the copying thread decodes the slice itself.
    recordFailed_ = true;
  }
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
  mbWidthReciprocal = s.mbWidthReciprocal;
  blockCount = s.blockCount;
  setupWidth = s.setupWidth;
  setupHeight = s.setupHeight;
  twoLayers = false;
  layer[0] = s.layer[0];
  layer[0].reader = nullptr;  // the slices come as copies
  layer[1] = MpegLayerBinding{};
  lastError = s.lastError;
  plainPaths = s.plainPaths;
  sliceReader[0].plainBits = sliceReader[1].plainBits = s.plainPaths;
  chromaFormat = s.chromaFormat;
  currentLayer = 0;
}

// The stores belong to the decoder they were adopted from.
void CMpegPictureDecoder::ForgetStores() {
  for (int p = 0; p < 3; ++p) newerRef[p] = olderRef[p] = bStore[p] = current[p] = nullptr;
}

// The records of slices [from, to) in the macroblock rows r with r % shares
// equal to share.
void CMpegPictureDecoder::ReconstructShare(const CMpegPictureDecoder& s, size_t from, size_t to,
                                           const std::vector<std::unique_ptr<CMpegPictureDecoder>>& workers,
                                           int32_t share, int32_t shares) {
  const uint32_t width = mb_width ? mb_width : 1;
  for (size_t i = from; i < to; ++i) {
    const MpegSliceEntry& e = s.slices_[i];
    if (e.kind != MpegSliceEntry::Slice) continue;
    const CMpegPictureDecoder& w = *workers[static_cast<size_t>(e.worker)];
    for (size_t k = e.firstRecord; k < e.endRecord; ++k) {
      const MpegMacroblockRecord& r = w.records_[k];
      if (shares > 1 && static_cast<int32_t>((r.address / width) % static_cast<uint32_t>(shares)) != share) continue;
      macroblock_type[0] = r.type;
      std::memcpy(PMV, r.pmv, sizeof PMV);
      codedMask[0] = r.codedMask;
      const bool intra = (r.type & MB_INTRA) != 0;
      const int16_t* kept = w.recordBlocks_.data() + static_cast<size_t>(r.firstBlock) * 64;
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
}
