// The decoder object: opening one or two layers, moving them in step from
// picture to picture, and the frame store rotation that follows each move (a
// new I or P picture that starts a frame takes over the store of the older
// reference; B pictures go to their own store).
#include "decoder/input/MpegDecoder.h"

#include <new>

// Keeps up to two layers and one picture decoder in agreement: a move goes to layer 0 first, then
// to layer 1, and the frame stores rotate only once each layer in use has moved. With two layers a
// snapshot is taken before the move, so that the base can be put back when the second layer cannot
// follow. Open sets the layers up before the stores, which are bound to them, and Close undoes it
// from any stage, a half-finished Open included.
CMpegDecoder::~CMpegDecoder() { Close(); }

// The binding points into the layer object, so it holds only until Close deletes that layer.
MpegLayerBinding CMpegDecoder::Binding(int index) const {
  CMpegLayer* l = layers[index];
  return MpegLayerBinding{&l->reader, &l->headers, &l->position.secondField, l->isMpeg2};
}

MpegResult CMpegDecoder::OpenLayer(int index, const char* file, int32_t stream, int32_t bufferSize) {
  // Stored before any check, so that after a failure here the Close in Open finds the layer and
  // deletes it.
  layers[index] = new (std::nothrow) CMpegLayer();
  if (!layers[index]) return MPEG_E_MEMORY;
  if (stream < 0 || stream > 15) return MPEG_E_STATE;
  layers[index]->reader.plainBits = plainPaths;
  const MpegResult r = layers[index]->Open(file, stream, bufferSize);
  if (r != MPEG_OK) return r;
  headers[index] = &layers[index]->headers;
  positions[index] = &layers[index]->position;
  return MPEG_OK;
}

MpegResult CMpegDecoder::Open(const char* baseFile, const char* secondFile, int32_t baseStream, int32_t secondStream,
                              int32_t baseBufferSize, int32_t secondBufferSize) {
  // An open decoder is refused before anything is touched; the later failures go through Close,
  // which returns the state to MPEG_CLOSED.
  if (state != MPEG_CLOSED) return MPEG_E_STATE;
  twoLayers = secondFile != nullptr;
  MpegResult r = OpenLayer(0, baseFile, baseStream, baseBufferSize);
  if (r != MPEG_OK) {
    Close();
    return r;
  }
  if (twoLayers) {
    r = OpenLayer(1, secondFile, secondStream, secondBufferSize);
    if (r != MPEG_OK) {
      Close();
      return r;
    }
    // At least one of the two streams must carry the sequence scalable extension, or the pair is
    // refused.
    if (!layers[0]->headers.hasSequenceScalableExtension && !layers[1]->headers.hasSequenceScalableExtension) {
      Close();
      return MPEG_E_STATE;
    }
  }
  pictureDecoder.UsePlainPaths(plainPaths);
  const MpegLayerBinding base = Binding(0);
  MpegLayerBinding second;
  if (twoLayers) second = Binding(1);
  r = pictureDecoder.SetUpFrameStores(base, twoLayers ? &second : nullptr);
  if (r != MPEG_OK) {
    Close();
    return r;
  }
  pictureDecoder.RotateFrameStores(MpegStoreMove::Open);
  state = MPEG_OK;
  return MPEG_OK;
}

void CMpegDecoder::Close() {
  // The stores go first, while the layers their bindings point into still exist.
  pictureDecoder.ReleaseFrameStores();
  for (int i = 0; i < 2; ++i) {
    if (layers[i]) layers[i]->Close();
    delete layers[i];
    layers[i] = nullptr;
    headers[i] = nullptr;
    positions[i] = nullptr;
  }
  twoLayers = false;
  state = MPEG_CLOSED;
}

MpegResult CMpegDecoder::RestoreLayers(const MpegPictureSnapshot snapshots[2], bool both) {
  bool ok = layers[0]->RestoreSnapshot(snapshots[0]) == MPEG_OK;
  // The restore stands before ok in the condition, so layer 1 is put back even when layer 0
  // failed.
  if (both) ok = layers[1]->RestoreSnapshot(snapshots[1]) == MPEG_OK && ok;
  if (!ok) {
    state = MPEG_E_LAYERS;
    return MPEG_E_NO_PICTURE;
  }
  return MPEG_END;
}

MpegResult CMpegDecoder::NextPicture() {
  if (!layers[0]) return MPEG_E_STATE;
  MpegPictureSnapshot saved[2];
  if (twoLayers) saved[0] = layers[0]->TakeSnapshot();
  MpegResult r = layers[0]->NextPicture();
  if (r != MPEG_OK) return r;
  if (twoLayers) {
    r = layers[1]->NextPicture();
    if (r < 0) return r;
    // Only the base has a snapshot here, so only it is restored; the stores have not been rotated
    // yet.
    if (r == MPEG_END) return RestoreLayers(saved, false);
  }
  pictureDecoder.RotateFrameStores(MpegStoreMove::Advance);
  return MPEG_OK;
}

MpegResult CMpegDecoder::PrevFrame() {
  if (!layers[0]) return MPEG_E_STATE;
  // Read before the move, which can change the headers: the step back needs the type of the
  // picture being left.
  const uint8_t leftType = layers[0]->headers.picture_coding_type;
  MpegPictureSnapshot saved[2];
  if (twoLayers) saved[0] = layers[0]->TakeSnapshot();
  MpegResult r = layers[0]->PrevFrame();
  if (r != MPEG_OK) return r;
  if (twoLayers) {
    r = layers[1]->PrevFrame();
    if (r < 0) return r;
    if (r == MPEG_END) return RestoreLayers(saved, false);
  }
  pictureDecoder.RotateFrameStores(MpegStoreMove::StepBack, leftType);
  return MPEG_OK;
}

MpegResult CMpegDecoder::SeekFrame(int32_t n) {
  if (!layers[0]) return MPEG_E_STATE;
  MpegPictureSnapshot saved[2];
  if (twoLayers) {
    saved[0] = layers[0]->TakeSnapshot();
    saved[1] = layers[1]->TakeSnapshot();
  }
  const MpegResult r = layers[0]->SeekFrame(n);
  if (r < 0) return r;
  if (twoLayers) {
    int32_t target = n;
    if (r == MPEG_END) {
      // The base did not move, so layer 1 and the stores are left as they are.
      if (layers[0]->position == saved[0].position) return MPEG_END;
      // The base landed elsewhere, so layer 1 is sent to the frame reached, not the one asked for:
      // a seek to 500 that ends on frame 480 sets target to 480.
      if (GetFrameIndex(&target) != MPEG_OK) return RestoreLayers(saved, true);
      if (target < 0) {
        layers[0]->state = MPEG_E_STREAM;
        return RestoreLayers(saved, true);
      }
    }
    const MpegResult r2 = layers[1]->SeekFrame(target);
    if (r2 < 0) return r2;
    if (r2 == MPEG_END) return RestoreLayers(saved, true);
  }
  pictureDecoder.RotateFrameStores(MpegStoreMove::Open);
  return r;
}

MpegResult CMpegDecoder::GoToPicture(const MpegPicturePos& position) {
  if (!layers[0] || twoLayers) return MPEG_E_STATE;
  CMpegLayer& base = *layers[0];
  const MpegResult r = base.RestorePicture(position.packet, position.offset, position.secondField);
  if (r != MPEG_OK) return r;
  // RestorePicture is given only packet, offset and field, so the counter is carried over
  // separately.
  base.position.pictureCounter = position.pictureCounter;
  pictureDecoder.RotateFrameStores(MpegStoreMove::Open);
  return MPEG_OK;
}

MpegResult CMpegDecoder::ResizeFrameStores() {
  if (!layers[0] || twoLayers) return MPEG_E_STATE;
  pictureDecoder.ReleaseFrameStores();
  const MpegResult r = pictureDecoder.SetUpFrameStores(Binding(0), nullptr);
  if (r != MPEG_OK) return r;
  pictureDecoder.RotateFrameStores(MpegStoreMove::Open);
  return MPEG_OK;
}

MpegResult CMpegDecoder::ClearFrameStores() {
  if (!layers[0] || twoLayers || state != MPEG_OK) return MPEG_E_STATE;
  const MpegResult r = pictureDecoder.ClearFrameStores();
  if (r != MPEG_OK) return r;
  pictureDecoder.RotateFrameStores(MpegStoreMove::Open);
  layers[0]->state = MPEG_OK;
  return MPEG_OK;
}

void CMpegDecoder::GetPicturePos(int32_t index, MpegPictureInfo* info) const {
  *info = MpegPictureInfo{};
  const CMpegLayer* l = GetLayer(index);
  if (!l) return;
  info->timeCodeValid = l->headers.timeCodeValid;
  info->position = l->position;
  if (info->timeCodeValid) info->timeCode = l->headers.timeCode;
}

// The result is negative for a picture numbered before firstFrame: with firstFrame 100, number 112
// gives 12 and number 98 gives -2. On failure *index keeps its old value.
MpegResult CMpegDecoder::GetFrameIndex(int32_t* index) {
  if (!layers[0]) return MPEG_E_STATE;
  CMpegLayer& base = *layers[0];
  int32_t number = 0;
  const MpegResult r = base.GetFrameNumber(&number);
  if (r != MPEG_OK) return r;
  *index = number - base.firstFrame;
  return MPEG_OK;
}

MpegResult CMpegDecoder::ReadGoverningSequenceHeader() {
  if (!layers[0]) return MPEG_E_STATE;
  return layers[0]->ReadGoverningSequenceHeader();
}
