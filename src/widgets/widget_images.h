// What the custom-drawn windows share: their pictures, loaded through the skin engine (or
// drawn directly without it), and where the body lies in the drive pictures.
#pragma once

#include <memory>

#include "skin/skin_engine.h"

namespace kov {

// The body pictures 223 and 225 are drawn at this offset of the 206 x 87 drive picture.
constexpr int kBodyX = 49;
constexpr int kBodyY = 8;

// A new image object loaded from a PNG resource of the program (empty when it fails).
std::unique_ptr<SkinImage> LoadProgramImage(int pngId);
bool IsImageLoaded(const std::unique_ptr<SkinImage>& image);

// Columns [0, split) of the filled body and [split, width) of the empty body, side by side
// at the body's place.
void DrawBodySplit(Canvas& painter, const SkinImage& filled, const SkinImage& empty, int split);

}  // namespace kov
