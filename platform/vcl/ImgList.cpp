// TImageList and its published properties.
#include "ImgList.h"

#include "Published.h"

// Add appends at the end, so the index it returns is the old count: a list that holds 3 pictures
// gives the new one index 3. Bitmap is not changed.
int TCustomImageList::Add(const TBytes& picture) {
  FImages.push_back(picture);
  return Count() - 1;
}

namespace {
// This runs once during static initialisation. The Width and Height defaults of 16 match the field
// initialisers, so a form resource leaves out sizes that were never changed. Only TImageList is
// registered by name, so only it can be created by name.
[[maybe_unused]] const bool kRegistered = [] {
  PublishedProperties<TCustomImageList, TComponent>()
      .Prop("Width", &TCustomImageList::Width, &TCustomImageList::SetWidth).Default(16)
      .Prop("Height", &TCustomImageList::Height, &TCustomImageList::SetHeight).Default(16)
      .Prop("Bitmap", &TCustomImageList::Bitmap, &TCustomImageList::SetBitmap);
  RegisterClass<TImageList, TCustomImageList>("TImageList");
  return true;
}();
}  // namespace
