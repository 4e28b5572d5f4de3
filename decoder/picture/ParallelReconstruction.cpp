// Decoding a picture of one layer on several threads. The slices are copied
// out of the layer's reader in stream order; the threads then parse them,
// each taking the next slice not yet taken. A slice parses on its own: its
// header gives quantiser_scale and its first macroblock address, and the
// DC and motion vector predictors are reset at its start (ISO/IEC 13818-2
// 7.2.1, 7.6.3.4; ISO/IEC 11172-2 2.4.3.5); every other value a macroblock
// carries over is set by the coded macroblock a slice opens with before it
// is used. Each macroblock's reconstruction (7.6: prediction, inverse DCT,
// the store of its samples) is kept as a record of its slice instead of
// being done at once. As the slices parsed so far reach further from the
// first, the slice loop is followed over them in stream order, and each
// slice it would decode is reconstructed by the next free thread, as long
// as no slice shares a macroblock with one before it: records of different
// addresses write different samples, and every prediction reads reference
// pictures only (the second field of a frame reads the opposite field,
// finished before), so the order across threads does not show in the
// planes. Slices after one that overlaps those before it (a damaged
// stream) are reconstructed once all are parsed, shared out by macroblock
// row: two records of the same address fall to the same thread and keep
// their order. Finally the outcome of the slice loop (the last error, the
// damage flag, the reader's status) is taken over slice by slice.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "decoder/picture/CMpegPictureDecoder.h"
#include "decoder/input/StartCodes.h"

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
  }

  // Parses every slice source collected, keeping at most recordLimit
  // macroblock records in all, and meanwhile reconstructs the slices the
  // slice loop would decode, in stream order, as far as no two of them share
  // a macroblock. *built: how many slices were reconstructed. False when
  // there was no room to follow the slices.
  bool Decode(CMpegPictureDecoder& source, uint32_t addressLimit, int64_t recordLimit, size_t* built) {
    // Each thread may hold back part of a share it took.
    recordsLeft_.store(recordLimit + shares_ * CMpegPictureDecoder::kRecordShare, std::memory_order_relaxed);
    addressLimit_ = addressLimit;
    try {
      parsed_.assign(source.slices_.size(), 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    nextParse_ = nextBuild_ = confirmed_ = parsedCount_ = 0;
    prefixStopped_ = anyAddress_ = false;
    lastAddress_ = 0;
    decodeSource_ = &source;
    Run(source, Task::Decode, 0, 0);
    decodeSource_ = nullptr;
    *built = confirmed_;
    return true;
  }
  // Reconstructs the records of slices [from, to) that source collected,
  // each thread its macroblock rows.
  void ReconstructRows(CMpegPictureDecoder& source, size_t from, size_t to) {
    Run(source, Task::ReconstructRows, from, to);
  }

 private:
  enum class Task { Decode, ReconstructRows };

  // This thread takes share 0.
  void Run(CMpegPictureDecoder& source, Task task, size_t from, size_t to) {
    for (int32_t i = 0; i < shares_; ++i) helpers_[static_cast<size_t>(i)]->TakeSetUpFrom(source);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      source_ = &source;
      task_ = task;
      from_ = from;
      to_ = to;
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
      helper.ReconstructShare(*source_, from_, to_, share, shares_);
      return;
    }
    helper.recordAllowance_ = 0;
    // Each entry and its records are written by the one thread that took
    // the slice, and read by others only once the slice is marked parsed.
    std::vector<MpegSliceEntry>& entries = decodeSource_->slices_;
    const size_t count = entries.size();
    std::unique_lock<std::mutex> lock(prefixMutex_);
    for (;;) {
      if (nextBuild_ < confirmed_) {
        const size_t i = nextBuild_++;
        lock.unlock();
        helper.ReconstructShare(*source_, i, i + 1, 0, 1);
        lock.lock();
        continue;
      }
      if (nextParse_ < count) {
        const size_t i = nextParse_++;
        lock.unlock();
        if (entries[i].kind == MpegSliceEntry::Slice)
          helper.ParseCollectedSlice(*source_, entries[i], decodeSource_->sliceRecords_[i], addressLimit_);
        lock.lock();
        parsed_[i] = 1;
        ++parsedCount_;
        const size_t before = confirmed_;
        AdvancePrefix(entries);
        if (confirmed_ != before || parsedCount_ == count) ready_.notify_all();
        continue;
      }
      if (parsedCount_ == count) return;
      ready_.wait(lock);
    }
  }

  // Under prefixMutex_: follows the slice loop over the slices parsed in an
  // unbroken run from the first, up to where the loop would end or to a
  // slice that shares a macroblock with one before it (the addresses rise
  // within a slice, so it suffices that each begins after the last
  // macroblock of those before it).
  void AdvancePrefix(const std::vector<MpegSliceEntry>& entries) {
    while (!prefixStopped_ && confirmed_ < entries.size() && parsed_[confirmed_]) {
      const MpegSliceEntry& e = entries[confirmed_];
      if (e.kind != MpegSliceEntry::Slice || e.recordFailed) {
        prefixStopped_ = true;
        return;
      }
      const std::vector<MpegMacroblockRecord>& records = decodeSource_->sliceRecords_[confirmed_].records;
      if (!records.empty()) {
        if (anyAddress_ && records.front().address <= lastAddress_) {
          prefixStopped_ = true;
          return;
        }
        lastAddress_ = records.back().address;
        anyAddress_ = true;
      }
      ++confirmed_;
      if (e.result == CMpegPictureDecoder::kSliceComplete || e.result == CMpegPictureDecoder::kSliceLast)
        prefixStopped_ = true;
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
  // Set under mutex_ before a task starts, read by the threads after.
  CMpegPictureDecoder* source_ = nullptr;
  CMpegPictureDecoder* decodeSource_ = nullptr;
  Task task_ = Task::Decode;
  size_t from_ = 0;
  size_t to_ = 0;
  uint32_t addressLimit_ = 0;
  uint64_t generation_ = 0;
  int32_t pending_ = 0;
  bool stopping_ = false;
  std::atomic<int64_t> recordsLeft_{0};
  // The slices of a Decode task, under prefixMutex_.
  std::mutex prefixMutex_;
  std::condition_variable ready_;
  std::vector<uint8_t> parsed_;
  size_t nextParse_ = 0;
  size_t parsedCount_ = 0;
  size_t confirmed_ = 0;  // slices that may be reconstructed
  size_t nextBuild_ = 0;
  bool prefixStopped_ = false;
  bool anyAddress_ = false;
  uint32_t lastAddress_ = 0;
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
    size_t built = 0;
    if (!pool_->Decode(*this, addressLimit, kRecordPictures * std::max<int64_t>(addressLimit, 1), &built)) {
      // As if none of them could be kept.
      for (MpegSliceEntry& e : slices_) e.recordFailed = true;
    }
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
    // The threads stop short of the slices taken where two of them share a
    // macroblock: the rest by rows, which keeps their order.
    if (built < taken) pool_->ReconstructRows(*this, built, taken);
    ReleaseLargeRecords(addressLimit);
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
        const MpegResult kept = lastError;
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

// The record lists keep their room for the next picture, unless a damaged
// picture made them far larger than a picture needs.
void CMpegPictureDecoder::ReleaseLargeRecords(uint32_t addressLimit) {
  size_t bytes = 0;
  for (const MpegSliceRecords& r : sliceRecords_)
    bytes += r.records.capacity() * sizeof(MpegMacroblockRecord) + r.blocks.capacity() * sizeof(int16_t);
  const size_t perMacroblock = sizeof(MpegMacroblockRecord) + size_t{blockCount} * 64 * sizeof(int16_t);
  if (bytes > 2 * static_cast<size_t>(kRecordPictures) * std::max<size_t>(addressLimit, 1) * perMacroblock)
    std::vector<MpegSliceRecords>().swap(sliceRecords_);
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
      pictureSliceBroken = true;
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
    if (ok == 1 && IsSliceStartCode(code)) {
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
    if (sliceRecords_.size() < slices_.size()) {
      try {
        sliceRecords_.resize(slices_.size());
      } catch (const std::bad_alloc&) {
        slices_.back().kind = MpegSliceEntry::NoSlice;  // as a slice that could not be copied
        return Batch::End;
      }
    }
    if (e.kind != MpegSliceEntry::Slice) return Batch::End;
    if (sliceBytes_.size() >= kBatchBytes) return Batch::Full;
  }
}

// A worker's parse of one collected slice into the slice's records.
void CMpegPictureDecoder::ParseCollectedSlice(const CMpegPictureDecoder& source, MpegSliceEntry& e,
                                              MpegSliceRecords& into, uint32_t addressLimit) {
  into.records.clear();
  into.blocks.clear();
  recordFailed_ = false;
  if (sliceReader[0].LoadBytes(source.sliceBytes_.data() + e.offset, e.length) != MPEG_OK) {
    e.recordFailed = true;  // the copying thread tries again
    return;
  }
  lastError = MPEG_OK;
  recordsInto_ = &into;
  recording_ = true;
  e.result = RunLoadedSlice(e.code, addressLimit);
  recording_ = false;
  recordsInto_ = nullptr;
  e.error = lastError;
  e.recordFailed = recordFailed_;
  if (recordFailed_) {
    into.records.clear();
    into.blocks.clear();
  }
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
    std::vector<int16_t>& blocks = recordsInto_->blocks;
    r.firstBlock = static_cast<uint32_t>(blocks.size() / 64);
    const bool intra = (r.type & MB_INTRA) != 0;
    for (int b = 0; b < blockCount; ++b) {
      if (intra || ((r.codedMask >> b) & 1))
        blocks.insert(blocks.end(), block[l][b], block[l][b] + 64);
    }
    recordsInto_->records.push_back(r);
  } catch (const std::bad_alloc&) {
    // No room to keep it: the copying thread decodes the slice itself.
    recordFailed_ = true;
  }
}

void CMpegPictureDecoder::TakeSetUpFrom(const CMpegPictureDecoder& s) {
  static_cast<MpegPictureSetUp&>(*this) = s;
  sliceReader[0].plainBits = sliceReader[1].plainBits = plainPaths;
  twoLayers = false;
  layer[0] = s.layer[0];
  layer[0].reader = nullptr;
  layer[1] = MpegLayerBinding{};
  currentLayer = 0;
  covered_ = s.covered_;
  coveredCount_ = s.coveredCount_;
}

// The records of slices [from, to) in the macroblock rows r with r % shares
// equal to share.
void CMpegPictureDecoder::ReconstructShare(CMpegPictureDecoder& s, size_t from, size_t to, int32_t share,
                                           int32_t shares) {
  const uint32_t width = mb_width ? mb_width : 1;
  for (size_t i = from; i < to; ++i) {
    if (s.slices_[i].kind != MpegSliceEntry::Slice) continue;
    MpegSliceRecords& kept = s.sliceRecords_[i];
    for (const MpegMacroblockRecord& r : kept.records) {
      if (shares > 1 && static_cast<int32_t>((r.address / width) % static_cast<uint32_t>(shares)) != share) continue;
      macroblock_type[0] = r.type;
      std::memcpy(PMV, r.pmv, sizeof PMV);
      codedMask[0] = r.codedMask;
      int16_t(*blocks)[64] = reinterpret_cast<int16_t(*)[64]>(kept.blocks.data()) + r.firstBlock;
      currentLayer = 0;
      BuildMacroblock(r.address, r.predictionType, r.fieldSelect, r.dmvector, r.weightPair, r.dctType, blocks);
    }
  }
}
