// Image lists: pictures of one size, by index, for tool bars and menus. Each
// image is the bytes of a picture file (PNG, BMP, ...); a form resource
// holds them as one Bitmap strip, cut into Width-wide images by the widget
// set. Relies on Component.h and Graphics.h.
#pragma once

#include <vector>

#include "Component.h"
#include "Graphics.h"

class TCustomImageList : public TComponent {
 public:
  explicit TCustomImageList(TComponent* owner) : TComponent(owner) {}
  int Width() const { return FWidth; }
  void SetWidth(int value) { FWidth = value; }
  int Height() const { return FHeight; }
  void SetHeight(int value) { FHeight = value; }
  // Adds one picture; returns its index.
  int Add(const TBytes& picture);
  int Count() const { return static_cast<int>(FImages.size()); }
  const TBytes& Image(int index) const { return FImages.at(static_cast<std::size_t>(index)); }
  // A strip of images side by side, each Width pixels wide.
  const TBytes& Bitmap() const { return FBitmap; }
  void SetBitmap(const TBytes& value) { FBitmap = value; }
  void Clear() { FImages.clear(); }

 private:
  int FWidth = 16;
  int FHeight = 16;
  std::vector<TBytes> FImages;
  TBytes FBitmap;
};

class TImageList : public TCustomImageList {
 public:
  using TCustomImageList::TCustomImageList;
};
